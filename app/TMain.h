#pragma once
// The tool's one window: the data-source box, server and database edits, the company table,
// the status group with progress, the log, and the components that do the work.
#include <QMainWindow>
#include <functional>
#include <string>
#include <vector>

#include <quorvel/framework/TComponent.h>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace quorvel {
class THdbc;
class THstmt;
class TOEAdministrator;
class TOECatalog;
class TwwOEDataSet;
}  // namespace quorvel

namespace selvar {
using namespace quorvel;

class TwwTable;
class TRegistry;
class TSettings;

// The browse dialog for the company table: title, filter and starting directory.
struct TOpenDialog {
  QString Title;
  QString Filter;
  QString InitialDir;
};

class TMain : public QMainWindow, public TComponent {
  Q_OBJECT

 public:
  // Works on the process's registry object, or on `registry` (tests), which must outlive it.
  explicit TMain(std::vector<std::string> arguments, TRegistry* registry = nullptr,
                 QWidget* parent = nullptr);
  ~TMain() override;

  // Start-up: runs FormCreate inside the default error display.
  void Start();

  // Handlers; each runs inside Guarded when reached from the window.
  void FormCreate();
  void FormPaint();
  void bKonecClick();
  void bKreirajClick();
  void AzurirajTabele();
  void fsPotDoPodjetijClick();
  void DatabaseBeforeConnect();
  void FillError(const std::string& text);

  // Runs a handler; an escaping exception goes to the default error display. Returns true
  // when the handler ended normally.
  bool Guarded(const std::function<void()>& handler);

  bool AutoRun() const { return autoRun_; }

  // Dialog stand-ins for tests: the file chooser returns the chosen path or an empty text
  // on cancel; the warning box receives caption and text.
  std::function<QString(const TOpenDialog& dialog)> ChooseFile;
  std::function<void(const QString& caption, const QString& text)> WarningBox;

  // Controls, named as the window's description names them.
  QWidget* Panel1;
  QPlainTextEdit* mLog;
  QLabel* Label4;
  QComboBox* Selvar;
  QLabel* Label7;
  QLineEdit* fServerName;
  QLabel* Label8;
  QLineEdit* fDatabaseName;
  QLineEdit* ePotDoPodjetij;
  QToolButton* fsPotDoPodjetij;
  QCheckBox* lVsaPod;
  QGroupBox* gStatus;
  QLabel* lPodjetje;
  QLabel* fPodjetje;
  QLabel* Label1;
  QLabel* lTabela;
  QLabel* Label5;
  QProgressBar* ProgressBar;
  QPushButton* bKreiraj;
  QPushButton* bKonec;

  // Non-visual components, owned by the window.
  TOpenDialog odPodjetja;
  THdbc* Database;
  TOEAdministrator* oeAdministrator;
  TOECatalog* oeCatalog;
  THstmt* hQuery;
  TwwOEDataSet* qQuery;
  TwwTable* tbPodjetje;
  TSettings* Settings;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void CreateControls();
  void CreateComponents(TRegistry* registry);
  void RunAutomatic();
  void OpenCompanyTable(const std::string& path);
  std::string IdentifierQuote();

  std::vector<std::string> arguments_;
  bool autoRun_ = false;
};

}  // namespace selvar
