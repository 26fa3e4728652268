#pragma once
// Modal dialog that shows an EODBC: a headline, and on request the records one at a time
// with Prev and Next.
#include <QDialog>
#include <optional>
#include <string>

#include <quorvel/odbc/EODBC.h>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace quorvel {

class TOEErrorDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TOEErrorDialog(QWidget* parent = nullptr);
  ~TOEErrorDialog() override;

  const std::string& ErrorText() const { return errorText_; }
  void SetErrorText(std::string text) { errorText_ = std::move(text); }
  // The error shown (the dialog pages through its own copy; the caller's index stays).
  EODBC* ErrorObject() { return errorObject_ ? &*errorObject_ : nullptr; }
  void SetErrorObject(const EODBC& e) { errorObject_.emplace(e); }
  bool DetailsShown() const { return details_; }

  // Runs when the dialog is shown.
  void FormShow();
  void HideDetails();
  void ShowDetails();
  void ShowCurrentError();
  void Button1Click();  // OK
  void Button2Click();  // Details
  void Button3Click();  // Prev
  void Button4Click();  // Next

  QLabel* Image1;
  QLabel* Label1;
  QPushButton* Button1;
  QPushButton* Button2;
  QFrame* Bevel1;
  QPlainTextEdit* Memo1;
  QLabel* Label2;
  QLineEdit* Edit1;
  QLabel* Label3;
  QLineEdit* Edit2;
  QPushButton* Button3;
  QPushButton* Button4;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  bool details_ = false;
  std::string errorText_;
  std::optional<EODBC> errorObject_;
};

// Shows the dialog modally for `e` under the headline `text`.
void ShowOEErrorDialog(const EODBC& e, const std::string& text);

}  // namespace quorvel
