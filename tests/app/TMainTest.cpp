// The tool's window driven in process on Qt's offscreen platform, against the test server.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/TMain.h"
#include "app/TRegistry.h"
#include "app/ToolApplication.h"
#include "companytable/ParadoxWriter.h"
#include "companytable/TwwTable.h"
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include "tests/app/ToolTestSupport.h"

using namespace quorvel;
using namespace selvar;

using namespace tooltest;

namespace {

// Tables that show every kind of column the run meets.
const char* kSampleTables = R"SQL(
CREATE TABLE racuni (id integer PRIMARY KEY, datum date, izdano timestamp, zig timestamptz,
                     ura time, besedilo varchar(20));
INSERT INTO racuni VALUES
  (1, '1999-05-01', '2009-12-31 23:59:59', '2009-12-31 23:59:59+00', '10:00', '2050-01-01'),
  (2, '2010-01-01', '2010-01-01 00:00:00', '2010-01-01 00:00:00+00', '11:00', '2050-01-01'),
  (3, '2010-01-02', '2010-01-01 12:00:00', '2010-01-01 12:00:00+00', '12:00', '2050-01-01'),
  (4, '2050-06-15', '2050-06-15 08:30:00', '2050-06-15 08:30:00+00', '13:00', '2050-06-15'),
  (5, '2100-03-01', '2100-03-01 00:00:00', '2100-03-01 00:00:00+00', '14:00', '2100-03-01'),
  (6, '2109-12-31', '2109-12-31 00:00:00', '2109-12-31 00:00:00+00', '15:00', '2109-12-31'),
  (7, '2110-01-01', '2110-01-01 00:00:00', '2110-01-01 00:00:00+00', '16:00', '2110-01-01'),
  (8, NULL, NULL, NULL, NULL, NULL);
CREATE VIEW pogled AS SELECT id, datum AS d FROM racuni;
CREATE TABLE prazna (id integer, datum date);
CREATE TABLE brez_datumov (id integer, ime varchar(10));
INSERT INTO brez_datumov VALUES (1, '2050-01-01');
)SQL";

// zig is shown at UTC so the text does not depend on the session's time zone, and ORDER BY id
// lines the rows up with kExpectedRacuni.
const char* kDumpRacuni =
    "SELECT id, datum, izdano, zig AT TIME ZONE 'UTC', ura, besedilo FROM racuni ORDER BY id";

// Only values strictly between 2010-01-01 and 2110-01-01 move back 36525 days. Row 1 is before the
// range. Row 2 sits exactly on the lower bound and row 7 exactly on the upper, so neither passes
// the strict comparisons. Rows 3 to 6 move, for example 2050-06-15 to 1950-06-15 and 2100-03-01 to
// 2000-02-29. ura and besedilo keep their values, and row 8 stays NULL.
const char* kExpectedRacuni =
    "1|1999-05-01|2009-12-31 23:59:59|2009-12-31 23:59:59|10:00:00|2050-01-01\n"
    "2|2010-01-01|2010-01-01 00:00:00|2010-01-01 00:00:00|11:00:00|2050-01-01\n"
    "3|1910-01-02|1910-01-01 12:00:00|1910-01-01 12:00:00|12:00:00|2050-01-01\n"
    "4|1950-06-15|1950-06-15 08:30:00|1950-06-15 08:30:00|13:00:00|2050-06-15\n"
    "5|2000-02-29|2000-02-29 00:00:00|2000-02-29 00:00:00|14:00:00|2100-03-01\n"
    "6|2009-12-30|2009-12-30 00:00:00|2009-12-30 00:00:00|15:00:00|2109-12-31\n"
    "7|2110-01-01|2110-01-01 00:00:00|2110-01-01 00:00:00|16:00:00|2110-01-01\n"
    "8|||||";

// Each test needs the test server, and message boxes from the application hooks go into errors_ so
// a test can check them without a dialog.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TOOL_REQUIRE_SERVER();
    EnsureApplication();
    hooks_ = std::make_unique<TToolApplication>(false);
    hooks_->MessageBox = [this](const QString&, const QString& text) { errors_.push_back(text.toStdString()); };
    dir_ = std::make_unique<TempDir>();
  }
  // The window is released first and the hooks after it, the reverse of the order in which SetUp
  // and Open create them.
  void TearDown() override {
    window_.reset();
    hooks_.reset();
  }

  // A window whose company-table path in the registry is `companyTable` (none when empty).
  // Each window gets a registry object of its own: the process's one switches to the
  // machine's hive at the first connection and stays there.
  TMain& Open(std::vector<std::string> arguments = {}, const std::string& companyTable = "") {
    // The hives are written before the new TRegistry exists, so both the registry and the window's
    // start-up read this call's company-table path.
    WriteHives(*dir_, companyTable);
    // The old window is destroyed before registry_ is replaced because the window holds a raw
    // pointer to the old registry object.
    window_.reset();
    registry_ = std::make_unique<TRegistry>();
    window_ = std::make_unique<TMain>(std::move(arguments), registry_.get());
    // The callback is installed before Start, so warnings raised during start-up are recorded too.
    window_->WarningBox = [this](const QString& caption, const QString& text) {
      warnings_.push_back(caption.toStdString() + ": " + text.toStdString());
    };
    window_->Start();
    return *window_;
  }

  void PointAt(TMain& w, const ScratchDatabase& db) {
    w.fServerName->setText("127.0.0.1");
    w.fDatabaseName->setText(QString::fromStdString(db.Name()));
  }

  // The click runs the whole correction before it returns, so the tests check the results right
  // after it.
  void Press(TMain& w) { w.bKreiraj->click(); }

  std::unique_ptr<TToolApplication> hooks_;
  std::unique_ptr<TempDir> dir_;
  std::unique_ptr<TRegistry> registry_;
  std::unique_ptr<TMain> window_;
  std::vector<std::string> errors_;
  std::vector<std::string> warnings_;
};

TEST_F(ToolTest, CorrectsEveryDateColumnOnceAndASecondRunChangesNothing) {
  ScratchDatabase db("tool_run");
  db.Run(kSampleTables);
  TMain& w = Open();
  PointAt(w, db);
  Press(w);
  // The streamed errors_.front() is only evaluated when the expectation fails, which means errors_
  // is not empty at that point.
  EXPECT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(db.Run(kDumpRacuni), kExpectedRacuni);
  // brez_datumov has no date-typed column, so its text that looks like a date is left alone.
  EXPECT_EQ(db.Run("SELECT * FROM brez_datumov"), "1|2050-01-01");
  EXPECT_EQ(w.ProgressBar->value(), 100);
  EXPECT_EQ(w.lTabela->text(), "");
  EXPECT_FALSE(w.Database->Connected());
  // The time column cannot be compared with a date, in either form of the statement; every
  // other date column is corrected.
  const std::string refusal = "ERROR: invalid input syntax for type time: \"2010/01/01\"; Error while executing the query";
  const std::string ura = "database " + db.Name() + ", table racuni, column ura: not applicable (" + refusal +
                          "; the escape form {fn TIMESTAMPADD} was refused too: " + refusal + ")\n";
  EXPECT_EQ(w.mLog->toPlainText().toStdString(),
            ura + "database " + db.Name() + ": 3 tables visited, 4 columns corrected, 12 rows changed, 0 columns not corrected");
  EXPECT_FALSE(w.LeftValuesBehind());

  // The second run visits the same columns but changes nothing. Every moved value now lies before
  // 2010, and the rest were outside the range from the start.
  Press(w);
  EXPECT_EQ(db.Run(kDumpRacuni), kExpectedRacuni);
  EXPECT_EQ(w.mLog->toPlainText().toStdString(),
            ura + "database " + db.Name() + ": 3 tables visited, 4 columns corrected, 0 rows changed, 0 columns not corrected");
}

TEST_F(ToolTest, StatementsProgressAndFailingColumns) {
  ScratchDatabase db("tool_steps");
  // Eight tables, in the driver's order: a0 has two date columns (d2 before d1 in column
  // order), a1 a computed date column whose UPDATE fails, the rest one date column each.
  std::string sql = "CREATE TABLE a0 (d2 date, x integer, d1 timestamp);"
                    "INSERT INTO a0 VALUES ('2020-01-01', 1, '2020-01-01');"
                    "CREATE TABLE a1 (d date, g date GENERATED ALWAYS AS (d) STORED, e date);"
                    "INSERT INTO a1 (d, e) VALUES ('2020-01-01', '2030-01-01');";
  for (int i = 2; i < 8; ++i) sql += "CREATE TABLE a" + std::to_string(i) + " (d date);";
  db.Run(sql);
  TMain& w = Open();
  PointAt(w, db);
  std::vector<std::string> statements;
  // Both query handles report into one list, so it keeps the order in which statements ran across
  // the two handles.
  w.hQuery->BeforeExecute = [&](TComponent*) { statements.push_back(w.hQuery->SQL()); };
  w.hCount->BeforeExecute = [&](TComponent*) { statements.push_back(w.hCount->SQL()); };
  std::vector<int> progress;
  // The bar starts at 99 so that the reset to 0 is a change and valueChanged reports it; starting
  // at 0 would lose the first value.
  w.ProgressBar->setValue(99);
  QObject::connect(w.ProgressBar, &QProgressBar::valueChanged, [&](int v) { progress.push_back(v); });
  Press(w);
  ASSERT_TRUE(errors_.empty()) << errors_.front();

  // After table k of 8 the bar shows k·100/8, with halves going to the even neighbour: 12.5 gives
  // 12, 37.5 gives 38, 62.5 gives 62 and 87.5 gives 88.
  EXPECT_EQ(progress, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88, 100}));
  auto update = [](const std::string& t, const std::string& c) {
    // Schema, table and column names are all double-quoted, and the bounds are written with
    // slashes.
    return "UPDATE \"public\".\"" + t + "\" SET \"" + c + "\" = \"" + c + "\" - 36525 WHERE \"" + c +
           "\" > '2010/01/01' AND \"" + c + "\" < '2110/01/01'";
  };
  // The schema is queried first. After that each table's date columns are updated in column order,
  // and a refused update is retried in the escape form before the next column.
  std::vector<std::string> expected = {"SELECT current_schema()", update("a0", "d2"), update("a0", "d1"),
                                       update("a1", "d"), update("a1", "g"),
                                       // the refused statement once more in the driver's escape form
                                       "UPDATE \"public\".\"a1\" SET \"g\" = {fn TIMESTAMPADD(SQL_TSI_DAY, -36525, \"g\")} "
                                       "WHERE \"g\" > '2010/01/01' AND \"g\" < '2110/01/01'",
                                       update("a1", "e")};
  for (int i = 2; i < 8; ++i) expected.push_back(update("a" + std::to_string(i), "d"));
  // The extra statement is the single counting query that runs after all tables, checked on its
  // own below.
  ASSERT_EQ(statements.size(), expected.size() + 1);
  EXPECT_EQ(std::vector<std::string>(statements.begin(), statements.end() - 1), expected);
  // Once every table is done, what is left in every column is counted in one statement.
  EXPECT_TRUE(statements.back().starts_with("SELECT 0, COUNT(CASE WHEN \"d2\"")) << statements.back();
  EXPECT_TRUE(statements.back().ends_with("UNION ALL SELECT 7, COUNT(CASE WHEN \"d\" > '2010/01/01' AND \"d\" < "
                                          "'2110/01/01' THEN 1 END), NULL, NULL FROM \"public\".\"a7\""))
      << statements.back();
  // The computed column's failure does not stop the run, and it followed its base column.
  EXPECT_EQ(db.Run("SELECT d, g, e FROM a1"), "1920-01-01|1920-01-01|1930-01-01");
  const std::string refusal =
      "ERROR: column \"g\" can only be updated to DEFAULT DETAIL: Column \"g\" is a generated column.; Error while "
      "executing the query";
  // 10 columns are corrected: d2 and d1 in a0, d and e in a1, and one in each of a2 to a7. Only
  // the four columns with a row changed a value, which gives 4 rows. g is reported as nothing to
  // correct and is not counted as not corrected.
  EXPECT_EQ(w.mLog->toPlainText().toStdString(),
            "database " + db.Name() + ", table a1, column g: nothing to correct (" + refusal +
                "; the escape form {fn TIMESTAMPADD} was refused too: " + refusal + ")\n"
                "database " + db.Name() + ": 8 tables visited, 10 columns corrected, 4 rows changed, 0 columns not corrected");
}

TEST_F(ToolTest, NamesThatNeedQuotingAreCorrectedAndNothingElseIsTouched) {
  ScratchDatabase db("tool_names");
  // A space and a semicolon inside names only work when every identifier is quoted. Table x sits
  // beside "x;y" to show that the quoted name is not taken for x.
  db.Run(R"(CREATE TABLE "two words" ("when it was" date);
            INSERT INTO "two words" VALUES ('2044-04-04');
            CREATE TABLE "x;y" (d date);
            INSERT INTO "x;y" VALUES ('2033-03-03');
            CREATE TABLE x (d date);
            INSERT INTO x VALUES ('2033-03-03');)");
  TMain& w = Open();
  PointAt(w, db);
  Press(w);
  ASSERT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(db.Run(R"(SELECT "when it was" FROM "two words")"), "1944-04-04");
  EXPECT_EQ(db.Run(R"(SELECT d FROM "x;y")"), "1933-03-03");
  EXPECT_EQ(db.Run("SELECT d FROM x"), "1933-03-03");  // corrected once, as its own table
}

// "Samo predogled": the log lists what would change and a total; nothing changes.
TEST_F(ToolTest, PreviewFromTheWindow) {
  ScratchDatabase db("tool_preview");
  db.Run(kSampleTables);
  TMain& w = Open();
  PointAt(w, db);
  w.lPredogled->setChecked(true);
  Press(w);
  EXPECT_TRUE(errors_.empty());
  // Only row 1 has a date before 2010, so the four dates a run would move are still in place.
  EXPECT_EQ(db.Run("SELECT count(*) FROM racuni WHERE datum < '2010-01-01'"), "1");
  const std::string d = "database " + db.Name();
  // Each of datum, izdano and zig would move 4 values, which gives 12. prazna's column has nothing
  // to move and gets no line. ura's refusal shows no retry in the escape form, unlike a real run.
  EXPECT_EQ(w.mLog->toPlainText().toStdString(),
            d + ", table racuni, column datum: would correct: 4 values\n" +
            d + ", table racuni, column izdano: would correct: 4 values\n" +
            d + ", table racuni, column zig: would correct: 4 values\n" +
            d + ", table racuni, column ura: not applicable (ERROR: invalid input syntax for type time: "
                "\"2010/01/01\"; Error while executing the query)\n" +
            d + ": 3 tables visited, preview: 3 columns would change, 12 values to correct\n"
                "total: 12 values in 3 columns would be corrected");
}

// The window's journal field: the run journals what it moves before it moves it, and a journal
// that exists already is refused before anything changes.
TEST_F(ToolTest, JournalFromTheWindow) {
  ScratchDatabase db("tool_journal");
  db.Run(kSampleTables);
  const std::string before = db.Run(kDumpRacuni);
  TMain& w = Open();
  PointAt(w, db);
  const std::string journal = dir_->File("dnevnik.txt");
  // The journal path is taken from the edit field when the button is pressed.
  w.eDnevnik->setText(QString::fromStdString(journal));
  Press(w);
  ASSERT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(db.Run(kDumpRacuni), kExpectedRacuni);
  std::ifstream in(journal);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Each moved value gets a tab-separated line with the key column, the key, the old value and the
  // new value; here that is row 4's datum.
  EXPECT_NE(text.find("\tid\ts:4\ts:2050-06-15\ts:1950-06-15\n"), std::string::npos) << text;

  // A second press with the same journal is refused before anything changes.
  db.Run("UPDATE racuni SET datum = '2060-01-01' WHERE id = 8");
  Press(w);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_.front().find(journal), std::string::npos) << errors_.front();
  // Row 8 was given a date inside the range, so a run that went ahead would have moved it; it
  // still holds the value set before the press.
  EXPECT_EQ(db.Run("SELECT datum FROM racuni WHERE id = 8"), "2060-01-01");
}

// A database that plays today's SQL Server (date as date, timestamptz as datetimeoffset,
// timestamp as datetime, time as time): the window corrects the same values, and its log
// names the form that corrected each column whose minus was refused.
TEST_F(ToolTest, TodaysSqlServerFromTheWindow) {
  ScratchDatabase db("tool_sql2008");
  db.PlaySqlServer2008();
  db.Run(kSampleTables);
  TMain& w = Open();
  PointAt(w, db);
  Press(w);
  ASSERT_TRUE(errors_.empty()) << errors_.front();
  EXPECT_EQ(db.Run(kDumpRacuni), kExpectedRacuni);
  const std::string d = "database " + db.Name();
  const auto escaped = [&](const std::string& column, int rows, const std::string& type) {
    return d + ", table " + column + ": corrected: " + std::to_string(rows) +
           " rows changed (the escape form {fn TIMESTAMPADD} used; the minus form was refused: ERROR: Operand type "
           "clash: " + type + " is incompatible with int; Error while executing the query)\n";
  };
  const std::string time = "ERROR: invalid input syntax for type time: \"2010/01/01\"; Error while executing the query";
  // izdano plays datetime, which takes the minus form, so it gets no line. Only the columns whose
  // minus form was refused are logged, with the type named in the refusal. The totals match the
  // plain run.
  EXPECT_EQ(w.mLog->toPlainText().toStdString(),
            // an empty table's date column is refused too: the server plans before it reads
            escaped("prazna, column datum", 0, "date") + escaped("racuni, column datum", 4, "date") +
                escaped("racuni, column zig", 4, "datetimeoffset") + d + ", table racuni, column ura: not applicable (" +
                time + "; the escape form {fn TIMESTAMPADD} was refused too: " + time + ")\n" + d +
                ": 3 tables visited, 4 columns corrected, 12 rows changed, 0 columns not corrected");
}

// With no tables the run still ends with the bar at 100 and the connection closed.
TEST_F(ToolTest, ADatabaseWithoutTablesOnlyMovesTheProgressBar) {
  ScratchDatabase db("tool_empty");
  TMain& w = Open();
  PointAt(w, db);
  Press(w);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(w.ProgressBar->value(), 100);
  EXPECT_FALSE(w.Database->Connected());
}

TEST_F(ToolTest, ModePrecedence) {
  const std::string table = dir_->File("Podjetje.db");
  WriteCompanyTable(table, {{"Podjetje A", "127.0.0.1", "no_such_company_db"}});
  struct Case {
    const char* name;
    bool tick;
    const char* server;
    const char* database;
    const char* dataSource;
    const char* driver;
    const char* attributes;
  } cases[] = {
      {"box wins", true, "srv", "db", "", "SQL Server", "SERVER=127.0.0.1\nDATABASE=no_such_company_db\n"},
      {"both edits", false, "127.0.0.1", "no_such_db_2", "", "SQL Server",
       "SERVER=127.0.0.1\nDATABASE=no_such_db_2\n"},
      {"server only", false, "srv", "", "no_such_dsn", "", ""},
      {"database only", false, "", "db", "no_such_dsn", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    errors_.clear();
    // Every case has the command-line data source and a company table that ticks the box, so each
    // way of choosing a target is present at once.
    TMain& w = Open({"/DSN=no_such_dsn"}, table);
    ASSERT_TRUE(w.lVsaPod->isChecked());
    w.lVsaPod->setChecked(c.tick);
    w.fServerName->setText(c.server);
    w.fDatabaseName->setText(c.database);
    Press(w);
    EXPECT_EQ(errors_.size(), 1u);  // nothing at those places: the run stops with the error
    // A ticked box or two filled edits connect through the driver with SERVER and DATABASE
    // attributes and no data source. With only one edit filled, the command-line data source is
    // used and the driver stays empty.
    EXPECT_EQ(w.Database->DataSource(), c.dataSource);
    EXPECT_EQ(w.Database->Driver(), c.driver);
    EXPECT_EQ(w.Database->Attributes().Text(), c.attributes);
  }
}

TEST_F(ToolTest, AllCompaniesStopAtTheFirstUnreachableOne) {
  ScratchDatabase first("tool_co1");
  ScratchDatabase third("tool_co3");
  for (const ScratchDatabase* db : {&first, &third})
    db->Run("CREATE TABLE t (d date); INSERT INTO t VALUES ('2077-07-07');");
  const std::string table = dir_->File("Podjetje.db");
  WriteCompanyTable(table, {{"Prvo", "127.0.0.1", first.Name()},
                            {"Družba Šuštar Žužek d.o.o.", "127.0.0.1", "no_such_company_db"},
                            {"Tretje", "127.0.0.1", third.Name()}});
  TMain& w = Open({}, table);
  ASSERT_TRUE(w.lVsaPod->isChecked());
  // The companies are taken in table order, and the unreachable second one stops the run with one
  // error.
  Press(w);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("no_such_company_db"), std::string::npos) << errors_[0];
  // The first company was corrected before the failure, and the third was never reached.
  EXPECT_EQ(first.Run("SELECT d FROM t"), "1977-07-07");
  EXPECT_EQ(third.Run("SELECT d FROM t"), "2077-07-07");
  EXPECT_EQ(w.fPodjetje->text(), QString::fromUtf8("Družba Šuštar Žužek d.o.o."));  // 31 bytes of UTF-8
}

TEST_F(ToolTest, EmptyCompanyTableAndClosedCompanyTable) {
  const std::string table = dir_->File("Podjetje.db");
  // A company table with no rows.
  WriteCompanyTable(table, {});
  TMain& w = Open({}, table);
  ASSERT_TRUE(w.lVsaPod->isChecked());
  w.mLog->setPlainText("old line");
  Press(w);
  EXPECT_TRUE(errors_.empty());
  // The log is cleared at the start of the run even though no company is processed.
  EXPECT_EQ(w.mLog->toPlainText(), "");

  // This window's company table does not exist, so the box is ticked by hand over a table that
  // never opened.
  TMain& without = Open({}, dir_->File("missing.db"));
  without.lVsaPod->setChecked(true);
  Press(without);
  // errors_ is not cleared between the two halves; the first half added nothing, so the
  // closed-table message is the only entry.
  EXPECT_EQ(errors_, (std::vector<std::string>{"Cannot perform this operation on a closed dataset."}));
}

TEST_F(ToolTest, StartUpStates) {
  const std::string good = dir_->File("Podjetje.db");
  WriteCompanyTable(good, {{"A", "s", "d"}});
  const std::string wide = dir_->File("Wide.db");
  // The ServerName field is 40 wide, so the table has the right fields but the wrong layout.
  WriteParadoxTable(wide, {{"Podjetje", 'A', 30}, {"ServerName", 'A', 40}, {"DatabaseName", 'A', 30}}, {});
  struct Case {
    std::string path;
    bool opens;
  } cases[] = {{good, true}, {dir_->File("missing.db"), false}, {wide, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TMain& w = Open({}, c.path);
    EXPECT_EQ(w.ePotDoPodjetij->text().toStdString(), c.path);
    EXPECT_EQ(w.ePotDoPodjetij->isEnabled(), c.opens);
    EXPECT_EQ(w.lVsaPod->isVisibleTo(&w), c.opens);
    EXPECT_EQ(w.lVsaPod->isChecked(), c.opens);
    EXPECT_EQ(w.lPodjetje->isVisibleTo(&w), c.opens);
    EXPECT_EQ(w.fPodjetje->isVisibleTo(&w), c.opens);
    EXPECT_EQ(w.fPodjetje->text(), "");
    EXPECT_EQ(w.lTabela->text(), "");
  }
  // A company table that is missing or badly laid out at start-up changes the window's state but
  // raises no message box.
  EXPECT_TRUE(errors_.empty());
  // No company-table path stored: the default.
  TMain& w = Open();
  EXPECT_EQ(w.ePotDoPodjetij->text(), "c:\\Podjetje.db");
}

TEST_F(ToolTest, DataSourceBoxListsTheSqlServerSourcesAndCommandLineOverrides) {
  // The lower-case /a still turns on the automatic run, and of the two /SN switches the later one
  // wins.
  TMain& w = Open({"/a", "/SN=x", "/SN=srv1", "/DN=db1"});
  QStringList items;
  for (int i = 0; i < w.Selvar->count(); ++i) items << w.Selvar->itemText(i);
  // The private configuration's data sources of driver "SQL Server", sorted.
  EXPECT_EQ(items, (QStringList{"selvar_db1", "selvar_db2", "user_db3"}));
  EXPECT_EQ(w.Selvar->currentText(), "VHXnyzqtq");  // no source of that name: the design text stays
  EXPECT_TRUE(w.AutoRun());
  EXPECT_EQ(w.fServerName->text(), "srv1");
  EXPECT_EQ(w.fDatabaseName->text(), "db1");

  // The lower-case /dsn switch sets the box's text even for a name that is not in its list.
  TMain& other = Open({"/dsn=Prod"});
  EXPECT_EQ(other.Selvar->currentText(), "Prod");
  EXPECT_FALSE(other.AutoRun());

  // A switch the window does not know is an error of the start-up, which reads nothing of it.
  ASSERT_TRUE(errors_.empty()) << errors_.front();
  // /A on its own is valid, but the unknown /Auto makes start-up read none of the switches, so
  // AutoRun stays off.
  TMain& refused = Open({"/A", "/Auto"});
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].find("Unknown switch \"/Auto\""), std::string::npos) << errors_[0];
  EXPECT_FALSE(refused.AutoRun());
}

// "Alphabetically" ignores case: user data sources in mixed case sort among the others.
TEST_F(ToolTest, DataSourceBoxIsSortedIgnoringCase) {
  const std::string saved = Env("ODBCINI");
  const std::string ini = dir_->File("odbc.ini");
  {
    std::ofstream out(ini);
    // gamma uses another driver and must not appear in the list.
    for (const char* name : {"Zeta", "alpha", "Beta"}) out << "[" << name << "]\nDriver = SQL Server\n\n";
    out << "[gamma]\nDriver = SQLite3\n";
  }
  setenv("ODBCINI", ini.c_str(), 1);
  TMain& w = Open();
  // The variable is put back right after Open because the list is read during start-up. A variable
  // that was unset before comes back set to an empty string.
  setenv("ODBCINI", saved.c_str(), 1);
  QStringList items;
  for (int i = 0; i < w.Selvar->count(); ++i) items << w.Selvar->itemText(i);
  // The order ignores case, so alpha comes before Beta and Zeta comes last.
  EXPECT_EQ(items, (QStringList{"alpha", "Beta", "selvar_db1", "selvar_db2", "Zeta"}));
}

TEST_F(ToolTest, ChoosingTheCompanyTable) {
  const std::string first = dir_->File("Podjetje.db");
  const std::string second = dir_->File("Druga.db");
  const std::string wide = dir_->File("Wide.db");
  WriteCompanyTable(first, {{"Prvo", "s1", "d1"}});
  WriteCompanyTable(second, {{"Drugo", "s2", "d2"}, {"Tretje", "s3", "d3"}});
  WriteParadoxTable(wide, {{"Podjetje", 'A', 30}, {"ServerName", 'A', 40}, {"DatabaseName", 'A', 30}}, {});
  TMain& w = Open({}, first);
  std::vector<TOpenDialog> dialogs;
  QString answer;
  // ChooseFile takes the place of the file dialog, and an empty answer counts as cancel.
  w.ChooseFile = [&](const TOpenDialog& d) {
    dialogs.push_back(d);
    return answer;
  };

  answer = "";  // cancel: nothing changes
  w.fsPotDoPodjetij->click();
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Title, "Tabela podjetij");
  // The dialog opens in the folder of the table currently in use.
  EXPECT_EQ(dialogs[0].InitialDir.toStdString(), dir_->Path().string());
  EXPECT_EQ(w.ePotDoPodjetij->text().toStdString(), first);
  EXPECT_TRUE(w.lVsaPod->isChecked());

  // Choosing the table already in use reopens it, which ticks the box again and enables the path
  // edit.
  answer = QString::fromStdString(first);  // the same file again
  w.lVsaPod->setChecked(false);
  w.fsPotDoPodjetij->click();
  EXPECT_TRUE(w.lVsaPod->isChecked());
  EXPECT_TRUE(w.ePotDoPodjetij->isEnabled());

  answer = QString::fromStdString(second);  // another table replaces it
  w.fsPotDoPodjetij->click();
  EXPECT_EQ(w.ePotDoPodjetij->text().toStdString(), second);
  // The company dataset now reads the second table from its first row.
  w.tbPodjetje->First();
  EXPECT_EQ(w.tbPodjetje->FieldText("Podjetje"), "Drugo");

  answer = QString::fromStdString(wide);  // a wrong layout: the warning, and no table
  w.fsPotDoPodjetij->click();
  ASSERT_EQ(warnings_.size(), 1u);
  // The warning names the path and the first field whose width differs, ServerName expected at 30
  // but found at 40.
  EXPECT_EQ(warnings_[0], "Opozorilo: Tabela podjetij '" + wide +
                              "' ne obstaja ali pa nima prave oblike!\r\n(Size mismatch for field "
                              "'ServerName', expecting: 30 actual: 40)");
  // A rejected table leaves the box visible but unticked, the path edit disabled and the dataset
  // closed.
  EXPECT_FALSE(w.lVsaPod->isChecked());
  EXPECT_TRUE(w.lVsaPod->isVisibleTo(&w));
  EXPECT_FALSE(w.ePotDoPodjetij->isEnabled());
  EXPECT_FALSE(w.tbPodjetje->Active());
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ToolTest, AutomaticRunStartsOnceFromTheFirstPaintAndClosesTheWindow) {
  ScratchDatabase one("tool_auto1");
  ScratchDatabase two("tool_auto2");
  for (const ScratchDatabase* db : {&one, &two})
    db->Run("CREATE TABLE t (d date); INSERT INTO t VALUES ('2066-06-06');");
  const std::string table = dir_->File("Podjetje.db");
  WriteCompanyTable(table, {{"Ena", "127.0.0.1", one.Name()}, {"Dve", "127.0.0.1", two.Name()}});
  TMain& w = Open({"/A"}, table);
  int connects = 0;
  auto before = w.Database->BeforeConnect;
  // The wrapper counts connections and then calls the handler that was there before, so connecting
  // still works as usual.
  w.Database->BeforeConnect = [&](TComponent* s) {
    ++connects;
    before(s);
  };
  w.show();
  QEventLoop loop;
  QTimer poll;
  // The loop polls every 20 ms until the run hides the window, and the 20-second timer makes a run
  // that never ends fail instead of hanging the test.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!w.isVisible()) loop.quit();
  });
  poll.start(20);
  QTimer::singleShot(20000, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_FALSE(w.isVisible());
  // The run repaints the window once per company; none of those paints starts another run.
  EXPECT_EQ(connects, 2);
  EXPECT_EQ(one.Run("SELECT d FROM t"), "1966-06-06");
  EXPECT_EQ(two.Run("SELECT d FROM t"), "1966-06-06");
  EXPECT_TRUE(errors_.empty());
}

TEST_F(ToolTest, WindowLayout) {
  TMain& w = Open();
  w.show();
  QApplication::processEvents();
  struct Place {
    const char* name;
    QRect rect;
  } places[] = {
      {"Panel1", {0, 0, 353, 306}},         {"mLog", {353, 0, 546, 306}},
      {"Selvar", {8, 21, 161, 21}},         {"fServerName", {184, 22, 161, 21}},
      {"fDatabaseName", {184, 62, 161, 21}}, {"ePotDoPodjetij", {8, 136, 313, 21}},
      {"fsPotDoPodjetij", {323, 136, 23, 21}}, {"lVsaPod", {8, 161, 337, 17}},
      {"lPredogled", {184, 161, 161, 17}},
      {"gStatus", {8, 181, 337, 76}},       {"ProgressBar", {64, 48, 265, 16}},
      {"bKreiraj", {16, 272, 75, 25}},      {"bKonec", {256, 272, 75, 25}},
  };
  for (const Place& p : places) {
    auto* widget = w.findChild<QWidget*>(p.name);
    ASSERT_NE(widget, nullptr) << p.name;
    // geometry() is measured in the widget's parent, so widgets inside a group show small offsets.
    EXPECT_EQ(widget->geometry(), p.rect) << p.name;
  }
  EXPECT_EQ(w.findChild<QLabel*>("Label7")->text(), QString::fromUtf8("Ime strežnika:"));
  EXPECT_EQ(w.findChild<QCheckBox*>("lVsaPod")->text(), QString::fromUtf8("Ažuriranje vseh podjetij"));
  EXPECT_EQ(w.lPredogled->text(), "Samo predogled");
  EXPECT_EQ(w.bKreiraj->text(), "Popravi");
  EXPECT_EQ(w.bKonec->text(), "Konec");
  // An image of the window, for a person to look at.
  const QImage image = w.grab().toImage();
  // The width 899 is Panel1's 353 plus mLog's 546, and the height is their common 306.
  EXPECT_EQ(image.size(), QSize(899, 306));
  const char* out = std::getenv("SELVAR_WINDOW_IMAGE");
  if (out && *out) image.save(out);
}

}  // namespace
