#pragma once
// The tool's one window: the data-source box, server and database edits, the company table,
// the status group with progress, the log, and the components that do the work.
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <quorvel/framework/TComponent.h>

#include "app/ColumnOutcome.h"
#include "app/RunObserver.h"
#include "app/StandardErrorObserver.h"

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
class EODBC;
class THbase;
class THdbc;
class THstmt;
class TOEAdministrator;
class TOECatalog;
class TStrings;
class TwwOEDataSet;
}  // namespace quorvel

namespace selvar {
using namespace quorvel;

class TCorrectionRun;
class TUndoRun;
class TwwTable;
class TRegistry;
class TSettings;

// The browse dialog for the company table: title, filter and starting directory.
struct TOpenDialog {
  QString Title;
  QString Filter;
  QString InitialDir;
};

class TMain : public QMainWindow, public TComponent, public TRunObserver {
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
  // A run over the targets the window chooses: every company of the company table when
  // lVsaPod is ticked, else AzurirajTabele. With "/UNDO=", the undo of that journal instead.
  void bKreirajClick();
  // Corrects the one database of the edits (both filled) or of the data-source box.
  void AzurirajTabele();
  void fsPotDoPodjetijClick();
  void DatabaseBeforeConnect();
  void FillError(const std::string& text);
  // Appends a line of UTF-8 text to the log (and standard error).
  void AppendLog(const std::string& utf8);

  // Runs a handler; an escaping exception goes to the default error display. Returns true
  // when the handler ended normally.
  bool Guarded(const std::function<void()>& handler);

  bool AutoRun() const { return autoRun_; }
  // The run that the window drives; its options come from the command line and the window.
  TCorrectionRun& Run() { return *run_; }

  // The outcome of every column the last run visited, in order.
  const std::vector<TColumnOutcome>& Outcomes() const;
  // Whether the last run left values inside the range that it should have moved.
  bool LeftValuesBehind() const;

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
  QCheckBox* lPredogled;  // "Samo predogled": count what a run would move, change nothing
  QLabel* Label9;
  QLineEdit* eDnevnik;    // the journal of the run: a new file, or empty for none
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
  THstmt* hCount;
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
  // How the run reaches the window.
  void CompanyStarted(const TCompanyProgress& company) override;
  // Told on standard error in the automatic mode.
  void CompanyEnded(const TCompanyProgress& company) override;
  void TableStarted(const std::string& table) override;
  void ProgressChanged(int position) override;
  // A log line goes to standard error at once and to the log memo at the next flush: one
  // block per database (per company when several run at once).
  void LogLine(const std::string& utf8) override;
  void LogFlush() override;

  std::vector<std::string> arguments_;
  bool autoRun_ = false;
  std::unique_ptr<TCorrectionRun> run_;
  // "/UNDO=": the journal whose rows the button puts back instead of a run.
  std::unique_ptr<TUndoRun> undo_;
  std::string undoPath_;
  std::string pendingLog_;
  // Standard error: every log line, and in the automatic mode each company's start and end.
  TStandardErrorObserver errorLog_;
};

}  // namespace selvar
