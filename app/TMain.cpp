/*
 * Builds the main window by hand with fixed pixel geometry and routes every button through
 * Guarded, so an exception reaches the default error display instead of Qt's event loop. It also
 * creates the non-visual parts: the run components shared by the correction and undo runs, the
 * data-source administrator, the company table and the settings. Start runs FormCreate, which
 * fills the data-source box, opens the company table from the stored path and applies the command
 * line. In the automatic mode the first paint queues RunAutomatic, which presses the correction
 * button and then closes the window. The window also observes the runs: it shows company, table
 * and progress, and it gathers log lines in pendingLog_ until LogFlush appends them to mLog as one
 * block.
 */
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

#include "app/CommandLine.h"
#include "app/CompanyTablePath.h"
#include "app/CorrectionRun.h"
#include "app/RunComponents.h"
#include "app/TSettings.h"
#include "app/UndoRun.h"
#include "companytable/TwwTable.h"
#include <quorvel/framework/Application.h>
#include <quorvel/framework/Exception.h>
#include <quorvel/framework/TStringField.h>
#include <quorvel/framework/Text.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/TOEAdministrator.h>
#include "platform/CodePage.h"

namespace selvar {
using namespace quorvel;

namespace {

// Q and S convert between std::string holding UTF-8 and QString; passing the size explicitly keeps
// embedded NULs and avoids a length scan.
QString Q(const std::string& s) { return QString::fromUtf8(s.c_str(), static_cast<int>(s.size())); }
std::string S(const QString& s) { return s.toUtf8().toStdString(); }

// An automatic run starts at most once in the process.
bool automaticRunStarted = false;

// Gives a widget its object name and absolute geometry; no layout manager is used, so resizeEvent
// moves Panel1 and mLog by hand.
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
  // Example: right-aligned with left 16 and width 41, a caption whose size hint is 45 wide gets
  // left 16 + 41 - 45 = 12, so its right edge stays at 57.
  QLabel* label = MakeLabel(parent, name, caption, left, top, width, height);
  if (alignRight) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  const int fitted = label->sizeHint().width();
  label->setGeometry(alignRight ? left + width - fitted : left, top, fitted, height);
  return label;
}

// Bold text in forced black, even when the style's palette would give the label another colour.
void MakeBold(QLabel* label) {
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::black);
  label->setPalette(palette);
}

}  // namespace

// Nothing from the registry or the command line is read here; that waits for Start.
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

  // Panel1 keeps a fixed width of 353 and mLog takes the rest; resizeEvent keeps that split.
  Panel1 = Place(new QWidget(client), "Panel1", 0, 0, 353, 306);
  mLog = Place(new QPlainTextEdit(client), "mLog", 353, 0, 546, 306);
  mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  Label4 = MakeLabel(Panel1, "Label4", QStringLiteral("Podatki Selvar"), 8, 5, 161, 13);
  Selvar = Place(new QComboBox(Panel1), "Selvar", 8, 21, 161, 21);
  Selvar->setEditable(true);
  Selvar->setInsertPolicy(QComboBox::InsertAlphabetically);
  // FormCreate keeps this text unless a SQL Server source of the same name, ignoring case,
  // replaces it with its own spelling, or the command line names another source.
  Selvar->setEditText(QStringLiteral("VHXnyzqtq"));
  Label7 = MakeAutoSizeLabel(Panel1, "Label7", QStringLiteral("Ime strežnika:"), 184, 6, 65, 13);
  fServerName = Place(new QLineEdit(Panel1), "fServerName", 184, 22, 161, 21);
  fServerName->setFocusPolicy(Qt::ClickFocus);
  Label8 = MakeAutoSizeLabel(Panel1, "Label8", QStringLiteral("Ime baze podatkov:"), 184, 46, 94, 13);
  fDatabaseName = Place(new QLineEdit(Panel1), "fDatabaseName", 184, 62, 161, 21);
  fDatabaseName->setFocusPolicy(Qt::ClickFocus);
  Label9 = MakeAutoSizeLabel(Panel1, "Label9", QStringLiteral("Dnevnik sprememb:"), 184, 86, 94, 13);
  eDnevnik = Place(new QLineEdit(Panel1), "eDnevnik", 184, 102, 161, 21);
  // The placeholder text is cleared in FormCreate and replaced by the stored path.
  ePotDoPodjetij = Place(new QLineEdit(QStringLiteral("ePotDoPodjetij"), Panel1), "ePotDoPodjetij",
                         8, 136, 313, 21);
  fsPotDoPodjetij = Place(new QToolButton(Panel1), "fsPotDoPodjetij", 323, 136, 23, 21);
  fsPotDoPodjetij->setFocusPolicy(Qt::NoFocus);
  fsPotDoPodjetij->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  lVsaPod = Place(new QCheckBox(QStringLiteral("Ažuriranje vseh podjetij"), Panel1), "lVsaPod", 8,
                  161, 337, 17);
  // Hidden until a company table opens; FormCreate and fsPotDoPodjetijClick then show it and tick
  // it.
  lVsaPod->setVisible(false);
  lPredogled = Place(new QCheckBox(QStringLiteral("Samo predogled"), Panel1), "lPredogled", 184, 161,
                     161, 17);

  gStatus = Place(new QGroupBox(QStringLiteral("Status"), Panel1), "gStatus", 8, 181, 337, 76);
  lPodjetje = MakeAutoSizeLabel(gStatus, "lPodjetje", QStringLiteral("Podjetje:"), 16, 14, 41, 13, true);
  // Only FormCreate shows this row, after the company table opens there.
  lPodjetje->setVisible(false);
  fPodjetje = MakeLabel(gStatus, "fPodjetje", QStringLiteral("fPodjetje"), 64, 14, 265, 13);
  MakeBold(fPodjetje);
  fPodjetje->setVisible(false);
  Label1 = MakeAutoSizeLabel(gStatus, "Label1", QStringLiteral("Tabela:"), 21, 30, 36, 13, true);
  lTabela = MakeLabel(gStatus, "lTabela", QStringLiteral("lTabela"), 64, 30, 265, 13);
  MakeBold(lTabela);
  Label5 = MakeAutoSizeLabel(gStatus, "Label5", QStringLiteral("Tabele:"), 21, 48, 36, 13, true);
  ProgressBar = Place(new QProgressBar(gStatus), "ProgressBar", 64, 48, 265, 16);
  // ProgressChanged passes positions straight to setValue; QProgressBar ignores a value outside
  // 0..100.
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);

  bKreiraj = Place(new QPushButton(QStringLiteral("Popravi"), Panel1), "bKreiraj", 16, 272, 75, 25);
  bKonec = Place(new QPushButton(QStringLiteral("Konec"), Panel1), "bKonec", 256, 272, 75, 25);

  // Tab order: the edits of server and database are skipped by the Tab key.
  QWidget::setTabOrder(Selvar, lVsaPod);
  QWidget::setTabOrder(lVsaPod, lPredogled);
  QWidget::setTabOrder(lPredogled, eDnevnik);
  QWidget::setTabOrder(eDnevnik, ePotDoPodjetij);
  QWidget::setTabOrder(ePotDoPodjetij, bKreiraj);
  QWidget::setTabOrder(bKreiraj, bKonec);

  // Each click handler runs inside Guarded, so an exception shows the default error display
  // instead of escaping into Qt.
  connect(bKreiraj, &QPushButton::clicked, this, [this] { Guarded([this] { bKreirajClick(); }); });
  connect(bKonec, &QPushButton::clicked, this, [this] { Guarded([this] { bKonecClick(); }); });
  connect(fsPotDoPodjetij, &QToolButton::clicked, this,
          [this] { Guarded([this] { fsPotDoPodjetijClick(); }); });
}

void TMain::CreateComponents(TRegistry* registry) {
  odPodjetja.Title = QStringLiteral("Tabela podjetij");
  odPodjetja.Filter = QStringLiteral("Podjetje.db (Podjetje.db);;Vse (*.*) (*)");

  // The correction run and the undo run both receive this same TRunComponents value, so they share
  // the connection, catalog, statements and dataset.
  const TRunComponents run = CreateRunComponents(this);
  Database = run.Database;
  oeCatalog = run.oeCatalog;
  hQuery = run.hQuery;
  hCount = run.hCount;
  qQuery = run.qQuery;
  // The handler uses Settings, which is created only at the end of this method, so no connection
  // may be attempted before then.
  Database->BeforeConnect = [this](TComponent*) { DatabaseBeforeConnect(); };
  run_ = std::make_unique<TCorrectionRun>(run, *this);
  undo_ = std::make_unique<TUndoRun>(run, *this);

  oeAdministrator = new TOEAdministrator(this);
  oeAdministrator->SetName("oeAdministrator");
  oeAdministrator->SetDriver("SQL Server");
  oeAdministrator->SetUserName("sa");

  tbPodjetje = new TwwTable(this);
  tbPodjetje->SetName("tbPodjetje");
  // Three 30-character string fields on the company table; bKreirajClick reads each row's
  // Podjetje, ServerName and DatabaseName through FieldByName.
  for (const char* name : {"Podjetje", "ServerName", "DatabaseName"}) {
    auto* field = new TStringField(this);
    field->SetName(std::string("tbPodjetje") + name);
    field->SetFieldName(name);
    field->SetSize(30);
    field->SetDataSet(tbPodjetje);
  }

  // Settings' lines are in code page 1250, so they pass through FillError, which converts them
  // before they reach the log.
  auto log = [this](const std::string& line) { FillError(line); };
  Settings = registry ? new TSettings(this, log, *registry) : new TSettings(this, log);
}

void TMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // Uses the central widget's size when there is one, else the event's size.
  const QSize client = centralWidget() ? centralWidget()->size() : event->size();
  Panel1->setGeometry(0, 0, 353, client.height());
  // std::max keeps the log's width from going negative when the window is narrower than Panel1.
  mLog->setGeometry(353, 0, std::max(0, client.width() - 353), client.height());
}

bool TMain::Guarded(const std::function<void()>& handler) {
  // catch (...) also catches exceptions that do not derive from std::exception. The returned bool
  // lets RunAutomatic close the window only after a normal end.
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
    // Upper-casing matches the driver name whatever its case.
    if (UpperCase(oeAdministrator->DataSourceDriver(name)) != "SQL SERVER") continue;
    // Adding an item leaves the box's text as it is; the items stay sorted, ignoring case.
    const QString text = Selvar->currentText();
    // A linear search for the first item that sorts after the name, ignoring case; equal names go
    // after the existing ones. Example: items A and c, name B, gives at = 1, so the order becomes
    // A, B, c.
    int at = 0;
    while (at < Selvar->count() && Selvar->itemText(at).compare(Q(name), Qt::CaseInsensitive) <= 0) ++at;
    Selvar->insertItem(at, Q(name));
    // Inserting into an empty editable box makes that item current and its text the edit text;
    // putting back the saved text undoes that.
    Selvar->setEditText(UpperCase(name) == "VHXNYZQTQ" ? Q(name) : text);
  }
  // When the text ends up empty and there are sources, the first one in sorted order is taken.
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
  // The edit stays disabled, and the all-companies box unticked, unless the open below succeeds.
  ePotDoPodjetij->setEnabled(false);
  lVsaPod->setChecked(false);

  // 4. Open it when it is there; any failure is silent in the window. Unattended, it is
  // said on standard error, since the run then falls back to the other targets.
  const TCommandLine line = ParseCommandLine(arguments_);
  // Only an existing regular file is tried; a missing path or a directory leaves the all-companies
  // mode off without a message.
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
  // Timeout, Jobs and Continue go straight into the run's options. Preview, Report, Journal, Undo
  // and the targets change anything only when they are given.
  run_->Options().QueryTimeout = line.Timeout;
  // The window corrects one company at a time.
  run_->Options().Jobs = autoRun_ ? line.Jobs : 1;
  run_->Options().Continue = line.Continue;
  // This only ticks the box; bKreirajClick reads the box at each press, so the user can still
  // untick it.
  if (line.Preview) lPredogled->setChecked(true);
  if (line.Report) run_->Options().ReportPath = *line.Report;
  if (line.Journal) eDnevnik->setText(Q(*line.Journal));
  // A non-empty undoPath_ makes the Popravi button undo that journal instead of running a
  // correction.
  if (line.Undo) undoPath_ = *line.Undo;
  // These come last, so command-line targets override the initial text and the source chosen
  // above.
  if (line.DataSource) Selvar->setEditText(Q(*line.DataSource));
  if (line.ServerName) fServerName->setText(Q(*line.ServerName));
  if (line.DatabaseName) fDatabaseName->setText(Q(*line.DatabaseName));
}

void TMain::OpenCompanyTable(const std::string& path) {
  // Closing first lets the browse button reopen the table from another path.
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
  // Acts only in the automatic mode and only on the first paint, so the window is already showing
  // when the run starts.
  if (!autoRun_ || automaticRunStarted) return;
  automaticRunStarted = true;
  // Qt refuses repaints inside a paint event: the run starts right after this one.
  QMetaObject::invokeMethod(this, [this] { RunAutomatic(); }, Qt::QueuedConnection);
}

void TMain::RunAutomatic() {
  // An interrupted run has written its report; the program ends.
  const bool ended = Guarded([this] {
    try {
      bKreirajClick();
    } catch (const ERunInterrupted& e) {
      AppendLog(e.what());
    }
  });
  if (ended) close();
}

void TMain::bKonecClick() { close(); }

void TMain::bKreirajClick() {
  // Each press starts with an empty log.
  mLog->clear();
  // Undo comes before preview, journal and the choice of targets; its report goes to the run's
  // ReportPath.
  if (!undoPath_.empty()) {
    undo_->SetReportPath(run_->Options().ReportPath);
    undo_->Run(undoPath_);
    return;
  }
  // Preview and journal are read from the window at every press, so changes made after start-up
  // apply.
  run_->Options().Preview = lPredogled->isChecked();
  run_->Options().JournalPath = S(eDnevnik->text());
  if (!lVsaPod->isChecked()) {
    AzurirajTabele();
    return;
  }
  // The company table's rows, in table order.
  std::vector<TRunTarget> targets;
  try {
    tbPodjetje->First();
    for (int row = 1; !tbPodjetje->Eof(); ++row) {
      targets.push_back(TRunTarget{row, tbPodjetje->FieldByName("Podjetje")->AsString(),
                                   tbPodjetje->FieldByName("ServerName")->AsString(),
                                   tbPodjetje->FieldByName("DatabaseName")->AsString(), ""});
      tbPodjetje->Next();
    }
  } catch (const std::exception& e) {
    run_->StoppedBeforeStart(e.what());
    throw;
  }
  run_->Run(targets);
}

void TMain::AzurirajTabele() {
  // The server and database of the edits when both are filled, else the data source.
  TRunTarget target;
  // Both edits must be filled. Example: a filled server with an empty database still falls back to
  // the data-source box's text.
  if (!fServerName->text().isEmpty() && !fDatabaseName->text().isEmpty()) {
    target.Server = S(fServerName->text());
    target.Database = S(fDatabaseName->text());
  } else {
    target.DataSource = S(Selvar->currentText());
  }
  // Row stays 0, which marks a target outside the all-companies mode.
  run_->Run({target});
}

void TMain::CompanyStarted(const TCompanyProgress& company) {
  // Company start and end reach standard error only when unattended; log lines reach it in every
  // mode through LogLine.
  if (autoRun_) errorLog_.CompanyStarted(company);
  fPodjetje->setText(Q(company.Target.Company));
  // repaint draws at once instead of waiting for the event loop.
  fPodjetje->repaint();
  repaint();
}

void TMain::CompanyEnded(const TCompanyProgress& company) {
  if (autoRun_) errorLog_.CompanyEnded(company);
}

void TMain::TableStarted(const std::string& table) {
  lTabela->setText(Q(table));
  lTabela->repaint();
}

void TMain::ProgressChanged(int position) { ProgressBar->setValue(position); }

// With an undo journal the undo's outcomes are returned, otherwise the correction run's.
const std::vector<TColumnOutcome>& TMain::Outcomes() const {
  return undoPath_.empty() ? run_->Outcomes() : undo_->Outcomes();
}

// In the undo mode, the undo's LeftRows answers this question.
bool TMain::LeftValuesBehind() const { return undoPath_.empty() ? run_->LeftValuesBehind() : undo_->LeftRows(); }

void TMain::fsPotDoPodjetijClick() {
  odPodjetja.InitialDir = Q(InitialDirectoryOf(S(ePotDoPodjetij->text())));
  QString chosen;
  if (ChooseFile) {
    chosen = ChooseFile(odPodjetja);
  } else {
    QFileDialog dialog(this, odPodjetja.Title, odPodjetja.InitialDir, odPodjetja.Filter);
    // ExistingFile allows only an existing file to be chosen.
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      chosen = dialog.selectedFiles().first();
  }
  // Cancelling leaves the path, the table and the mode as they were.
  if (chosen.isEmpty()) return;
  // The path is stored in absolute form, independent of the working directory.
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
    // The warning also goes to standard error, before the modal box blocks.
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

// Set as the connection's BeforeConnect in CreateComponents, so it runs at every connection
// attempt.
void TMain::DatabaseBeforeConnect() { Settings->DatabaseBeforeConnect(*Database); }

void TMain::FillError(const std::string& text) {
  // Log lines are built from registry text, in code page 1250.
  AppendLog(platform::ToUtf8(text, 1250));
}

void TMain::AppendLog(const std::string& utf8) {
  // LogLine only stages the line; the flush right after makes a direct AppendLog appear in mLog at
  // once.
  LogLine(utf8);
  LogFlush();
}

void TMain::LogLine(const std::string& utf8) {
  errorLog_.LogLine(utf8);
  // Example: lines a then b leave pendingLog_ as "a\nb", which the next flush appends to mLog in
  // one call.
  pendingLog_ += pendingLog_.empty() ? utf8 : "\n" + utf8;
}

void TMain::LogFlush() {
  // One block per database: appending line by line costs a layout each (a preview of 600
  // columns spent a fifth of its time there).
  if (pendingLog_.empty()) return;
  mLog->appendPlainText(Q(pendingLog_));
  pendingLog_.clear();
}

}  // namespace selvar
