#pragma once
// The tool's answers to the libraries' application hooks: its main window, title and message
// pump, and the default error display. Where nobody can answer a modal box (Qt's offscreen
// platform in unattended mode) errors go to standard error and the program ends with status 1.
#include <QString>
#include <functional>
#include <string>

#include <quorvel/framework/Application.h>

class QWidget;

namespace selvar {
using namespace quorvel;

// The message the default error display shows: a full stop is appended when the code of the
// message's last character is greater than that of the full stop.
std::string ErrorDisplayText(const std::string& message);

class TToolApplication : public TApplicationHooks {
 public:
  explicit TToolApplication(bool unattended);
  ~TToolApplication() override;

  void SetMainWindow(QWidget* window) { mainWindow_ = window; }
  void* MainWindowHandle() override;
  std::string Title() override;
  void ProcessMessages() override;
  void ShowException(const std::exception& e) override;
  void ShowErrorDialog(const std::exception& e, const std::string& headline) override;

  // True on platforms where a modal box cannot be answered by anyone.
  static bool Headless();
  bool Unattended() const { return unattended_; }
  // How many errors the default error display has shown.
  int ErrorCount() const { return errorCount_; }
  // Replaces the modal box (tests); receives caption and text.
  std::function<void(const QString& caption, const QString& text)> MessageBox;

 private:
  bool unattended_;
  int errorCount_ = 0;
  QWidget* mainWindow_ = nullptr;
};

}  // namespace selvar
