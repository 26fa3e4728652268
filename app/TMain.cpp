#include "app/TMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <cstdio>
#include <sqlext.h>

#include "app/CommandLine.h"
#include "app/CompanyTablePath.h"
#include "app/CorrectionStatement.h"
#include "app/Progress.h"
#include "app/TSettings.h"
#include "companytable/TwwTable.h"
#include <quorvel/framework/TStringField.h>
#include <quorvel/framework/Application.h>
#include <quorvel/framework/Exception.h>
#include <quorvel/framework/Text.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TOEAdministrator.h>
#include <quorvel/odbc/TOECatalog.h>
#include <quorvel/odbc/TwwOEDataSet.h>
#include "platform/CodePage.h"
#include "app/RunReport.h"

namespace selvar {
using namespace quorvel;

namespace {

QString Q(const std::string& s) { return QString::fromUtf8(s.c_str(), static_cast<int>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// An automatic run starts at most once in the process.
bool automaticRunStarted = false;

template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(name);
  widget->setGeometry(left, top, width, height);
  return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top,
                  int width, int height) {
  return Place(new QLabel(caption, parent), name, left, top, width, height);
}

// A label that sizes itself to its caption, growing to the left when right-aligned.
QLabel* MakeAutoSizeLabel(QWidget* parent, const char* name, const QString& caption, int left,
                          int top, int width, int height, bool alignRight = false) {
  QLabel* label = MakeLabel(parent, name, caption, left, top, width, height);
  if (alignRight) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  const int fitted = label->sizeHint().width();
  label->setGeometry(alignRight ? left + width - fitted : left, top, fitted, height);
  return label;
}

// The time limit cancelled the statement.
bool TimedOut(const EODBC& e) {
  for (const TErrorRec& r : e.Errors())
    if (r.SqlState == "HYT00" || r.SqlState == "HYT01" || r.SqlState == "57014") return true;
  return false;
}

// The server refuses to compare the column with a date at all (a time of day, ...).
bool ComparisonRefused(const EODBC& e) {
  for (const TErrorRec& r : e.Errors())
    if (r.SqlState.starts_with("22") || r.SqlState == "42883" || r.SqlState == "42804") return true;
  return false;
}

void MakeBold(QLabel* label) {
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
}

}  // namespace

TMain::TMain(std::vector<std::string> arguments, TRegistry* registry, QWidget* parent)
    : QMainWindow(parent), TComponent(nullptr), arguments_(std::move(arguments)) {
  TComponent::SetName("Main");
  setObjectName("Main");
  CreateControls();
  CreateComponents(registry);
}

TMain::~TMain() = default;

void TMain::CreateControls() {
  setWindowTitle(QApplication::applicationDisplayName());
  // MS Sans Serif 8 points at 96 dots per inch; elsewhere the closest sans-serif face.
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  setFont(font);
  move(192, 107);
  resize(899, 306);

  auto* client = new QWidget(this);
  setCentralWidget(client);

  Panel1 = Place(new QWidget(client), "Panel1", 0, 0, 353, 306);
  mLog = Place(new QPlainTextEdit(client), "mLog", 353, 0, 546, 306);
  mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  Label4 = MakeLabel(Panel1, "Label4", QStringLiteral("Podatki Selvar"), 8, 5, 161, 13);
  Selvar = Place(new QComboBox(Panel1), "Selvar", 8, 21, 161, 21);
  Selvar->setEditable(true);
  Selvar->setInsertPolicy(QComboBox::InsertAlphabetically);
  Selvar->setEditText(QStringLiteral("VHXnyzqtq"));
  Label7 = MakeAutoSizeLabel(Panel1, "Label7", QStringLiteral("Ime strežnika:"), 184, 6, 65, 13);
  fServerName = Place(new QLineEdit(Panel1), "fServerName", 184, 22, 161, 21);
  fServerName->setFocusPolicy(Qt::ClickFocus);
  Label8 = MakeAutoSizeLabel(Panel1, "Label8", QStringLiteral("Ime baze podatkov:"), 184, 46, 94, 13);
  fDatabaseName = Place(new QLineEdit(Panel1), "fDatabaseName", 184, 62, 161, 21);
  fDatabaseName->setFocusPolicy(Qt::ClickFocus);
  ePotDoPodjetij = Place(new QLineEdit(QStringLiteral("ePotDoPodjetij"), Panel1), "ePotDoPodjetij",
                         8, 136, 313, 21);
  fsPotDoPodjetij = Place(new QToolButton(Panel1), "fsPotDoPodjetij", 323, 136, 23, 21);
  fsPotDoPodjetij->setFocusPolicy(Qt::NoFocus);
  fsPotDoPodjetij->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  lVsaPod = Place(new QCheckBox(QStringLiteral("Ažuriranje vseh podjetij"), Panel1), "lVsaPod", 8,
                  161, 337, 17);
  lVsaPod->setVisible(false);
  lPredogled = Place(new QCheckBox(QStringLiteral("Samo predogled"), Panel1), "lPredogled", 184, 161,
                     161, 17);

  gStatus = Place(new QGroupBox(QStringLiteral("Status"), Panel1), "gStatus", 8, 181, 337, 76);
  lPodjetje = MakeAutoSizeLabel(gStatus, "lPodjetje", QStringLiteral("Podjetje:"), 16, 14, 41, 13, true);
  lPodjetje->setVisible(false);
  fPodjetje = MakeLabel(gStatus, "fPodjetje", QStringLiteral("fPodjetje"), 64, 14, 265, 13);
  MakeBold(fPodjetje);
  fPodjetje->setVisible(false);
  Label1 = MakeAutoSizeLabel(gStatus, "Label1", QStringLiteral("Tabela:"), 21, 30, 36, 13, true);
  lTabela = MakeLabel(gStatus, "lTabela", QStringLiteral("lTabela"), 64, 30, 265, 13);
  MakeBold(lTabela);
  Label5 = MakeAutoSizeLabel(gStatus, "Label5", QStringLiteral("Tabele:"), 21, 48, 36, 13, true);
  ProgressBar = Place(new QProgressBar(gStatus), "ProgressBar", 64, 48, 265, 16);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);

  bKreiraj = Place(new QPushButton(QStringLiteral("Popravi"), Panel1), "bKreiraj", 16, 272, 75, 25);
  bKonec = Place(new QPushButton(QStringLiteral("Konec"), Panel1), "bKonec", 256, 272, 75, 25);

  // Tab order: the edits of server and database are skipped by the Tab key.
  QWidget::setTabOrder(Selvar, lVsaPod);
  QWidget::setTabOrder(lVsaPod, lPredogled);
  QWidget::setTabOrder(lPredogled, ePotDoPodjetij);
  QWidget::setTabOrder(ePotDoPodjetij, bKreiraj);
  QWidget::setTabOrder(bKreiraj, bKonec);

  connect(bKreiraj, &QPushButton::clicked, this, [this] { Guarded([this] { bKreirajClick(); }); });
  connect(bKonec, &QPushButton::clicked, this, [this] { Guarded([this] { bKonecClick(); }); });
  connect(fsPotDoPodjetij, &QToolButton::clicked, this,
          [this] { Guarded([this] { fsPotDoPodjetijClick(); }); });
}

void TMain::CreateComponents(TRegistry* registry) {
  odPodjetja.Title = QStringLiteral("Tabela podjetij");
  odPodjetja.Filter = QStringLiteral("Podjetje.db (Podjetje.db);;Vse (*.*) (*)");

  Database = new THdbc(this);
  Database->SetName("Database");
  Database->SetUserName("sa");
  Database->BeforeConnect = [this](TComponent*) { DatabaseBeforeConnect(); };
  // A server that accepts and never answers must not hold an unattended run for ever.
  Database->SetLoginTimeout(15);

  oeAdministrator = new TOEAdministrator(this);
  oeAdministrator->SetName("oeAdministrator");
  oeAdministrator->SetDriver("SQL Server");
  oeAdministrator->SetUserName("sa");

  oeCatalog = new TOECatalog(this);
  oeCatalog->SetName("oeCatalog");
  oeCatalog->SetHdbc(Database);
  oeCatalog->SetTableName("%");
  oeCatalog->SetTableType(TTableTypeSet{ttTable});
  oeCatalog->SetProcedureName("%");

  hQuery = new THstmt(this);
  hQuery->SetName("hQuery");
  hQuery->SetHdbc(Database);
  hQuery->SetConcurrencyType(4);
  hQuery->OnInit = [this](TComponent* sender) { ApplyQueryTimeout(static_cast<THbase*>(sender)); };

  // The counts of a preview and of a failed column: read-only, forward-only.
  hCount = new THstmt(this);
  hCount->SetName("hCount");
  hCount->SetHdbc(Database);
  hCount->OnInit = hQuery->OnInit;

  qQuery = new TwwOEDataSet(this);
  qQuery->SetName("qQuery");
  qQuery->SetHdbc(Database);
  qQuery->hStmt().SetConcurrencyType(4);
  qQuery->hStmt().SetBlobPlacement(bpByExec);
  qQuery->SetRequestLive(true);
  qQuery->SetEditable(true);
  qQuery->SetDatabaseName("Database");
  qQuery->Statement().OnInit = [this](TComponent* sender) { ApplyQueryTimeout(static_cast<THbase*>(sender)); };

  tbPodjetje = new TwwTable(this);
  tbPodjetje->SetName("tbPodjetje");
  for (const char* name : {"Podjetje", "ServerName", "DatabaseName"}) {
    auto* field = new TStringField(this);
    field->SetName(std::string("tbPodjetje") + name);
    field->SetFieldName(name);
    field->SetSize(30);
    field->SetDataSet(tbPodjetje);
  }

  auto log = [this](const std::string& line) { FillError(line); };
  Settings = registry ? new TSettings(this, log, *registry) : new TSettings(this, log);
}

void TMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  const QSize client = centralWidget() ? centralWidget()->size() : event->size();
  Panel1->setGeometry(0, 0, 353, client.height());
  mLog->setGeometry(353, 0, std::max(0, client.width() - 353), client.height());
}

bool TMain::Guarded(const std::function<void()>& handler) {
  try {
    handler();
    return true;
  } catch (...) {
    HandleException(this);
    return false;
  }
}

void TMain::Start() { Guarded([this] { FormCreate(); }); }

void TMain::FormCreate() {
  // 1. The data-source box: the data sources whose driver is SQL Server.
  oeAdministrator->Refresh();
  const TStrings& sources = oeAdministrator->DataSources();
  for (int i = 0; i < sources.Count(); ++i) {
    const std::string& name = sources[i];
    if (UpperCase(oeAdministrator->DataSourceDriver(name)) != "SQL SERVER") continue;
    // Adding an item leaves the box's text as it is; the items stay sorted, ignoring case.
    const QString text = Selvar->currentText();
    int at = 0;
    while (at < Selvar->count() && Selvar->itemText(at).compare(Q(name), Qt::CaseInsensitive) <= 0) ++at;
    Selvar->insertItem(at, Q(name));
    Selvar->setEditText(UpperCase(name) == "VHXNYZQTQ" ? Q(name) : text);
  }
  if (Selvar->currentText().isEmpty() && Selvar->count() > 0) Selvar->setEditText(Selvar->itemText(0));

  // 2.
  lTabela->clear();
  fPodjetje->clear();
  ePotDoPodjetij->clear();

  // 3. The company table's path, from the current user's settings.
  // Registry text is in code page 1250.
  ePotDoPodjetij->setText(Q(platform::ToUtf8(
      Settings->ReadRegistryString("SOFTWARE\\Norvent\\Upgrade", "PotDoPodjetij", "c:\\Podjetje.db"),
      1250)));
  ePotDoPodjetij->setEnabled(false);
  lVsaPod->setChecked(false);

  // 4. Open it when it is there; any failure is silent in the window. Unattended, it is
  // said on standard error, since the run then falls back to the other targets.
  const TCommandLine line = ParseCommandLine(arguments_);
  if (QFileInfo(ePotDoPodjetij->text()).isFile()) {
    try {
      OpenCompanyTable(S(ePotDoPodjetij->text()));
      lPodjetje->setVisible(true);
      fPodjetje->setVisible(true);
      lVsaPod->setVisible(true);
      lVsaPod->setChecked(true);
      ePotDoPodjetij->setEnabled(true);
    } catch (const std::exception& e) {
      if (line.AutoRun)
        std::fprintf(stderr, "Company table %s cannot be read: %s\n", S(ePotDoPodjetij->text()).c_str(),
                     e.what());
    }
  }

  // 5. The command line.
  autoRun_ = false;
  autoRun_ = line.AutoRun;
  if (line.InvalidTimeout)
    throw Exception("/TIMEOUT= needs a whole number of seconds up to 86400, not \"" + *line.InvalidTimeout + "\".");
  queryTimeout_ = line.Timeout;
  if (line.Preview) lPredogled->setChecked(true);
  if (line.Report) reportPath_ = *line.Report;
  if (line.DataSource) Selvar->setEditText(Q(*line.DataSource));
  if (line.ServerName) fServerName->setText(Q(*line.ServerName));
  if (line.DatabaseName) fDatabaseName->setText(Q(*line.DatabaseName));
}

void TMain::OpenCompanyTable(const std::string& path) {
  if (tbPodjetje->Active()) tbPodjetje->Close();
  tbPodjetje->SetDatabaseName("");
  tbPodjetje->SetTableName(path);
  tbPodjetje->Open();
}

void TMain::paintEvent(QPaintEvent* event) {
  QMainWindow::paintEvent(event);
  FormPaint();
}

void TMain::FormPaint() {
  if (!autoRun_ || automaticRunStarted) return;
  automaticRunStarted = true;
  // Qt refuses repaints inside a paint event: the run starts right after this one.
  QMetaObject::invokeMethod(this, [this] { RunAutomatic(); }, Qt::QueuedConnection);
}

void TMain::RunAutomatic() {
  if (Guarded([this] { bKreirajClick(); })) close();
}

void TMain::bKonecClick() { close(); }

void TMain::bKreirajClick() {
  mLog->clear();
  outcomes_.clear();
  company_.clear();
  server_.clear();
  database_.clear();
  try {
    Database->Disconnect();
    if (lVsaPod->isChecked()) {
      tbPodjetje->First();
      for (int row = 1; !tbPodjetje->Eof(); ++row) {
        fPodjetje->setText(Q(tbPodjetje->FieldByName("Podjetje")->AsString()));
        fPodjetje->repaint();
        repaint();
        RunCompany(row);
        tbPodjetje->Next();
      }
    } else {
      Database->SetConnected(false);
      if (!fServerName->text().isEmpty() && !fDatabaseName->text().isEmpty()) {
        SetTarget(S(fServerName->text()), S(fDatabaseName->text()));
      } else {
        Database->Attributes().Clear();
        Database->SetDataSource(platform::Utf8ToLocale(S(Selvar->currentText())));
        Database->SetDriver("");
      }
      AzurirajTabele();
    }
  } catch (const std::exception& e) {
    FlushLog();
    if (!reportPath_.empty()) {
      const std::string message = e.what();
      try {
        WriteReport(&message);
      } catch (const std::exception& failed) {
        AppendLog(failed.what());
      }
    }
    throw;
  }
  if (lPredogled->isChecked()) AppendLog(PreviewTotalLine(outcomes_));
  if (!reportPath_.empty()) WriteReport(nullptr);
}

void TMain::RunCompany(int row) {
  company_ = tbPodjetje->FieldByName("Podjetje")->AsString();
  server_ = tbPodjetje->FieldByName("ServerName")->AsString();
  database_ = tbPodjetje->FieldByName("DatabaseName")->AsString();
  try {
    // Never the login's default database, nor a server the driver would guess.
    if (Trim(server_).empty()) throw Exception("ServerName is empty.");
    if (Trim(database_).empty()) throw Exception("DatabaseName is empty.");
    Database->SetConnected(false);
    SetTarget(server_, database_);
    AzurirajTabele();
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    throw Exception("Podjetje \"" + company_ + "\" (row " + std::to_string(row) + ", ServerName \"" + server_ +
                    "\", DatabaseName \"" + database_ + "\"): " + e.what());
  }
}

void TMain::SetTarget(const std::string& server, const std::string& database) {
  Database->Attributes().Clear();
  Database->Attributes().Add("SERVER=" + platform::Utf8ToLocale(server));
  Database->Attributes().Add("DATABASE=" + platform::Utf8ToLocale(database));
  Database->SetDataSource("");
  Database->SetDriver("SQL Server");
}

void TMain::ApplyQueryTimeout(THbase* statement) {
  if (queryTimeout_ == 0) return;
  auto* stmt = static_cast<THstmt*>(statement);
  SQLSetStmtAttr(stmt->RawHandle(), SQL_ATTR_QUERY_TIMEOUT,
                 reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(queryTimeout_)), 0);
}

bool TMain::LeftValuesBehind() const {
  for (const TColumnOutcome& o : outcomes_)
    if (o.Outcome == TOutcome::NotCorrected) return true;
  return false;
}

std::string TMain::IdentifierQuote() { return Database->GetInfoString(SQL_IDENTIFIER_QUOTE_CHAR); }

void TMain::AzurirajTabele() {
  Database->Connect();
  if (database_.empty()) database_ = Database->GetInfoString(SQL_DATABASE_NAME);
  if (server_.empty()) server_ = Database->GetInfoString(SQL_SERVER_NAME);
  const bool preview = lPredogled->isChecked();
  const size_t firstOutcome = outcomes_.size();
  TStringList tables;
  TStringList columns;
  oeCatalog->Refresh();
  tables.Assign(oeCatalog->TableNames());
  oeCatalog->Terminate();
  const std::string quote = IdentifierQuote();

  const int n = tables.Count();
  for (int i = 0; i < n; ++i) {
    const std::string& table = tables[i];
    lTabela->setText(Q(table));
    lTabela->repaint();
    columns.Clear();
    qQuery->Close();
    qQuery->SQL().Clear();
    qQuery->SQL().Add(ProbeStatement(table, quote));
    try {
      qQuery->Open();
      for (int j = 0; j < qQuery->FieldCount(); ++j) {
        TField* field = qQuery->Fields(j);
        const TFieldType type = field->DataType();
        if (!field->FieldName().empty() && (type == ftDate || type == ftTime || type == ftDateTime))
          columns.Add(field->FieldName());
      }
    } catch (const EODBC& e) {
      // A probe cancelled by the time limit leaves the table's values as they are; any
      // other failure stops the run.
      if (!TimedOut(e) || ConnectionGone(e)) throw;
      Record(Outcome(table, "", TOutcome::NotCorrected, -1, e.Message()));
    }
    qQuery->Close();
    // Columns whose UPDATE failed are looked at once the table's other columns are done, so
    // that a generated column sees its base column corrected.
    std::vector<TColumnOutcome> failed;
    if (preview && columns.Count() > 1)
      PreviewTable(table, columns, quote);
    else
      for (int c = 0; c < columns.Count(); ++c) CorrectColumn(table, columns[c], quote, preview, failed);
    for (TColumnOutcome& f : failed) {
      CheckFailedColumn(f, quote);
      Record(std::move(f));
    }
    ProgressBar->setValue(ProgressPosition(i, n));
  }
  AppendLog(SummaryLine(database_, n,
                                std::vector<TColumnOutcome>(outcomes_.begin() + firstOutcome, outcomes_.end()),
                                preview));
  Database->SetConnected(false);
  ProgressBar->setValue(100);
  lTabela->clear();
  lTabela->repaint();
}

TColumnOutcome TMain::Outcome(const std::string& table, const std::string& column, TOutcome outcome,
                              int64_t rows, std::string message) const {
  return TColumnOutcome{company_, server_, database_, table, column, outcome, rows, std::move(message)};
}

void TMain::Record(TColumnOutcome outcome) {
  const bool logged = outcome.Outcome == TOutcome::WouldCorrect ? outcome.Rows > 0
                                                                : outcome.Outcome != TOutcome::Corrected;
  if (logged) LogColumn(OutcomeLogLine(outcome));
  outcomes_.push_back(std::move(outcome));
}

void TMain::CorrectColumn(const std::string& table, const std::string& column, const std::string& quote,
                          bool preview, std::vector<TColumnOutcome>& failed) {
  hQuery->Close();
  try {
    if (preview) {
      Record(Outcome(table, column, TOutcome::WouldCorrect, CountOf(RangeCountStatement(table, column, quote)), ""));
      return;
    }
    hQuery->SetSQL(CorrectionStatement(table, column, quote));
    hQuery->Execute();
    const int64_t rows = hQuery->NumRowsAffected();
    hQuery->Close();
    Record(Outcome(table, column, TOutcome::Corrected, rows, ""));
  } catch (const EODBC& e) {
    // A lost connection stops the run: the next statement would silently reconnect.
    if (ConnectionGone(e)) throw;
    if (preview && !TimedOut(e) && ComparisonRefused(e))
      Record(Outcome(table, column, TOutcome::NotApplicable, 0, e.Message()));
    else if (preview || TimedOut(e))
      Record(Outcome(table, column, TOutcome::NotCorrected, -1, e.Message()));
    else
      failed.push_back(Outcome(table, column, TOutcome::NotCorrected, -1, e.Message()));
  } catch (const Exception& e) {
    failed.push_back(Outcome(table, column, TOutcome::NotCorrected, -1, e.Message()));
  }
}

void TMain::PreviewTable(const std::string& table, const TStrings& columns, const std::string& quote) {
  hCount->Close();
  try {
    hCount->SetSQL(RangeCountsStatement(table, columns.Lines(), quote));
    hCount->Execute();
    const bool row = hCount->FetchNext();
    std::vector<int64_t> counts;
    for (int c = 0; c < columns.Count(); ++c) counts.push_back(row ? hCount->ColInt64(c + 1) : -1);
    hCount->Close();
    for (int c = 0; c < columns.Count(); ++c) Record(Outcome(table, columns[c], TOutcome::WouldCorrect, counts[c], ""));
  } catch (const EODBC& e) {
    if (ConnectionGone(e)) throw;
    if (TimedOut(e)) {
      for (int c = 0; c < columns.Count(); ++c) Record(Outcome(table, columns[c], TOutcome::NotCorrected, -1, e.Message()));
      return;
    }
    // A column the server cannot compare spoils the table's statement: each on its own.
    std::vector<TColumnOutcome> unused;
    for (int c = 0; c < columns.Count(); ++c) CorrectColumn(table, columns[c], quote, true, unused);
  }
}

void TMain::CheckFailedColumn(TColumnOutcome& outcome, const std::string& quote) {
  hQuery->Close();
  try {
    const int64_t remaining = CountOf(RangeCountStatement(outcome.Table, outcome.Column, quote));
    if (remaining == 0) outcome.Outcome = TOutcome::NothingToCorrect;
    outcome.Rows = remaining;
  } catch (const EODBC& e) {
    if (ConnectionGone(e)) throw;
    if (!TimedOut(e) && ComparisonRefused(e)) outcome.Outcome = TOutcome::NotApplicable;
  }
  if (outcome.Outcome != TOutcome::NotCorrected) outcome.Rows = 0;
}

int64_t TMain::CountOf(const std::string& sql) {
  hCount->Close();
  hCount->SetSQL(sql);
  hCount->Execute();
  const int64_t count = hCount->FetchNext() ? hCount->ColInt64(1) : -1;
  hCount->Close();
  return count;
}

bool TMain::ConnectionGone(const EODBC& e) {
  if (e.ConnectionLost()) return true;
  for (const TErrorRec& r : e.Errors())
    if (r.SqlState.starts_with("57P")) return true;  // the server ended the session
  SQLUINTEGER dead = SQL_CD_FALSE;
  return Database->RawHandle() &&
         SQL_SUCCEEDED(SQLGetConnectAttr(Database->RawHandle(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
         dead == SQL_CD_TRUE;
}

void TMain::WriteReport(const std::string* stoppedBy) {
  std::vector<TColumnOutcome> lines = outcomes_;
  if (stoppedBy)
    lines.push_back(Outcome(S(lTabela->text()), "", TOutcome::Stopped, 0, *stoppedBy));
  WriteRunReport(reportPath_, lines);
}

void TMain::fsPotDoPodjetijClick() {
  odPodjetja.InitialDir = Q(InitialDirectoryOf(S(ePotDoPodjetij->text())));
  QString chosen;
  if (ChooseFile) {
    chosen = ChooseFile(odPodjetja);
  } else {
    QFileDialog dialog(this, odPodjetja.Title, odPodjetja.InitialDir, odPodjetja.Filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().first();
  }
  if (chosen.isEmpty()) return;
  ePotDoPodjetij->setText(QFileInfo(chosen).absoluteFilePath());
  try {
    OpenCompanyTable(S(ePotDoPodjetij->text()));
    ePotDoPodjetij->setEnabled(true);
    lVsaPod->setVisible(true);
    lVsaPod->setChecked(true);
  } catch (const Exception& e) {
    lVsaPod->setChecked(false);
    ePotDoPodjetij->setEnabled(false);
    const QString text = QStringLiteral("Tabela podjetij '") + ePotDoPodjetij->text() +
                         QStringLiteral("' ne obstaja ali pa nima prave oblike!") +
                         QStringLiteral("\r\n") + QStringLiteral("(") + Q(e.Message()) +
                         QStringLiteral(")");
    std::fprintf(stderr, "%s\n", S(text).c_str());
    if (WarningBox) {
      WarningBox(QStringLiteral("Opozorilo"), text);
    } else {
      QMessageBox box(QMessageBox::Warning, QStringLiteral("Opozorilo"), text, QMessageBox::NoButton);
      box.addButton(QStringLiteral("V redu"), QMessageBox::AcceptRole);
      box.exec();
    }
  }
}

void TMain::DatabaseBeforeConnect() { Settings->DatabaseBeforeConnect(*Database); }

void TMain::FillError(const std::string& text) {
  // Log lines are built from registry text, in code page 1250.
  AppendLog(platform::ToUtf8(text, 1250));
}

void TMain::AppendLog(const std::string& utf8) {
  LogColumn(utf8);
  FlushLog();
}

void TMain::LogColumn(const std::string& utf8) {
  std::fprintf(stderr, "%s\n", utf8.c_str());
  pendingLog_ += pendingLog_.empty() ? utf8 : "\n" + utf8;
}

void TMain::FlushLog() {
  // One block per database: appending line by line costs a layout each (a preview of 600
  // columns spent a fifth of its time there).
  if (pendingLog_.empty()) return;
  mLog->appendPlainText(Q(pendingLog_));
  pendingLog_.clear();
}

}  // namespace selvar
