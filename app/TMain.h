#pragma once
// The tool's one window: the data-source box, server and database edits, the company table,
// the status group with progress, the log, and the components that do the work.
#include <QMainWindow>
#include <functional>
#include <string>
#include <vector>

#include <quorvel/framework/TComponent.h>

#include "app/ColumnOutcome.h"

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
  // Appends a line of UTF-8 text to the log (and standard error).
  void AppendLog(const std::string& utf8);

  // Runs a handler; an escaping exception goes to the default error display. Returns true
  // when the handler ended normally.
  bool Guarded(const std::function<void()>& handler);

  bool AutoRun() const { return autoRun_; }
  // Time limit of each probe, count and UPDATE in seconds ("/TIMEOUT="); 0 is none.
  unsigned QueryTimeout() const { return queryTimeout_; }
  void SetQueryTimeout(unsigned seconds) { queryTimeout_ = seconds; }
  // "/REPORT=": where each run writes its CSV report; empty for none.
  const std::string& ReportPath() const { return reportPath_; }
  void SetReportPath(std::string path) { reportPath_ = std::move(path); }

  // The outcome of every column the last run visited, in order.
  const std::vector<TColumnOutcome>& Outcomes() const { return outcomes_; }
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
  std::string IdentifierQuote();
  void ApplyQueryTimeout(THbase* statement);
  void SetTarget(const std::string& server, const std::string& database);
  void RunCompany(int row);
  // One column: its UPDATE (or, in a preview, its count); a failure other than a lost
  // connection is kept in `failed` for CheckFailedColumn.
  void CorrectColumn(const std::string& table, const std::string& column, const std::string& quote,
                     bool preview, std::vector<TColumnOutcome>& failed);
  // A preview of a table's date columns, counted in one statement.
  void PreviewTable(const std::string& table, const TStrings& columns, const std::string& quote);
  // Asks how many values of a column whose UPDATE failed are still inside the range.
  void CheckFailedColumn(TColumnOutcome& outcome, const std::string& quote);
  // The outcome of the current target's table and column.
  TColumnOutcome Outcome(const std::string& table, const std::string& column,
                                 TOutcome outcome, int64_t rows, std::string message) const;
  void Record(TColumnOutcome outcome);
  // A log line kept back until FlushLog (standard error gets it at once).
  void LogColumn(const std::string& utf8);
  void FlushLog();
  // Runs a statement that gives one number; -1 when its result has no row.
  int64_t CountOf(const std::string& sql);
  bool ConnectionGone(const EODBC& e);
  void WriteReport(const std::string* stoppedBy);

  std::vector<std::string> arguments_;
  bool autoRun_ = false;
  unsigned queryTimeout_ = 0;
  std::string reportPath_;
  std::vector<TColumnOutcome> outcomes_;
  std::string pendingLog_;
  // The target of the database being corrected, for its outcomes.
  std::string company_, server_, database_;
};

}  // namespace selvar
