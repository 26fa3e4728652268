// /PREVIEW and /REPORT= through the binary, and the window's preview check box.
#include <QCheckBox>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "app/RunReport.h"
#include "companytable/Csv.h"
#include "tests/app/ToolTestSupport.h"

using namespace selvar;
using namespace tooltest;

namespace {

using Records = std::vector<std::vector<std::string>>;

// Reads records until ReadCsvRecord returns false; fields is reused and copied into each record.
Records ReadCsv(std::istream& in) {
  Records records;
  std::vector<std::string> fields;
  while (ReadCsvRecord(in, fields)) records.push_back(fields);
  return records;
}

// Index of "rows" in kHeader, the only numeric column, so marking and the formula check skip it.
constexpr size_t kRowsColumn = 7;

// The README's rule: a text cell (every cell but rows) that begins with ' carries one mark.
Records Unmarked(Records records) {
  // Text that already began with ' is marked as well, so "'mark" was written as "''mark" and
  // dropping one mark restores each cell.
  for (auto& record : records)
    for (size_t i = 0; i < record.size(); ++i)
      if (i != kRowsColumn && record[i].starts_with('\'')) record[i].erase(0, 1);
  return records;
}

// No cell of the report, as a spreadsheet reads it, is a formula.
void ExpectNoFormula(const Records& records) {
  for (const auto& record : records)
    for (size_t i = 0; i < record.size(); ++i)
      if (i != kRowsColumn && !record[i].empty()) {
        // A text cell must not start with =, +, -, @, tab or CR.
        EXPECT_EQ(std::string_view("=+-@\t\r").find(record[i].front()), std::string_view::npos) << record[i];
      }
}

const std::vector<std::string> kHeader = {"company", "server", "database", "schema", "table", "column", "outcome", "rows", "message"};

// Boundary values in three date types, a time column, two tables.
const char* kBoundaries = R"SQL(
CREATE TABLE racuni (id integer, datum date, izdano timestamp, zig timestamptz, ura time);
INSERT INTO racuni VALUES
  (1, '2010-01-01', '2010-01-01 00:00:00', '2010-01-01 00:00:00+00', '10:00'),
  (2, '2010-01-02', '2010-01-01 12:00:00', '2010-01-01 12:00:00+00', '11:00'),
  (3, '2050-06-15', '2050-06-15 08:30:00', '2009-06-15 08:30:00+00', '12:00'),
  (4, '2109-12-31', '2110-01-01 00:00:00', '2110-01-01 00:00:00+00', '13:00'),
  (5, '2110-01-01', NULL, NULL, NULL);
CREATE TABLE dobave (d date);
INSERT INTO dobave SELECT DATE '2011-01-01' + g FROM generate_series(1, 7) g;
)SQL";

// Runs a preview, then a real run, over the same data and pairs their reports column by column.
TEST(Report, PreviewCountsWhatTheRunThenChangesAndChangesNothing) {
  TOOL_REQUIRE_SERVER();
  TempDir dir;
  WriteHives(dir, "");
  ScratchDatabase db("rep_preview");
  db.Run(kBoundaries);
  // Dumps taken before and after the preview show that it wrote nothing.
  const std::string before = PgDump(db);
  std::string output;
  const std::string preview = dir.File("preview.csv");
  EXPECT_EQ(RunDatefix({"/A", "/SN=127.0.0.1", "/DN=" + db.Name(), "/preview", "/report=" + preview}, output), 0)
      << output;
  EXPECT_EQ(PgDump(db), before);
  // 13 is the sum of the expected counts below, 7+3+2+1, over the four date columns; the time
  // column adds nothing.
  EXPECT_NE(output.find("total: 13 values in 4 columns would be corrected"), std::string::npos) << output;

  const std::string run = dir.File("run.csv");
  EXPECT_EQ(RunDatefix({"/A", "/SN=127.0.0.1", "/DN=" + db.Name(), "/REPORT=" + run}, output), 0) << output;
  const auto counted = ReadReport(preview);
  const auto changed = ReadReport(run);
  // The header and one row for each of the five date and time columns.
  ASSERT_EQ(counted.size(), 6u);
  ASSERT_EQ(changed.size(), counted.size());
  EXPECT_EQ(counted[0], kHeader);
  // These counts match the rows: in datum, 2010-01-02, 2050-06-15 and 2109-12-31 count while
  // 2010-01-01 and 2110-01-01 do not, and the midnight stamps at both ends of izdano and zig count
  // in neither.
  std::map<std::string, std::string> expected = {{"dobave.d", "7"},      {"racuni.datum", "3"}, {"racuni.izdano", "2"},
                                                 {"racuni.zig", "1"},    {"racuni.ura", "0"}};
  for (size_t i = 1; i < counted.size(); ++i) {
    SCOPED_TRACE(counted[i][4] + "." + counted[i][5]);
    ASSERT_EQ(counted[i].size(), 9u);
    EXPECT_EQ(counted[i][3], "public");
    // Both reports list the columns in the same order, so their rows pair up by index.
    EXPECT_EQ(counted[i][5], changed[i][5]);
    const bool time = counted[i][5] == "ura";
    // The time column is reported in either mode but never counted or changed.
    EXPECT_EQ(counted[i][6], time ? "not applicable" : "would correct");
    EXPECT_EQ(changed[i][6], time ? "not applicable" : "corrected");
    EXPECT_EQ(counted[i][7], changed[i][7]);  // what the preview counted, the run changed
    EXPECT_EQ(counted[i][7], expected[counted[i][4] + "." + counted[i][5]]);
  }
}

// A real run over two companies: a corrected column, a refused one, a time of day; then an
// unreachable company stops the run. Names with commas, quotes and č come back whole.
TEST(Report, RunStoppedByAnUnreachableCompany) {
  TOOL_REQUIRE_SERVER();
  TempDir dir;
  ScratchDatabase db("rep_run");
  db.Run(R"(CREATE TABLE "računi, ""stara""" (datum date, chk date CHECK (chk > '2000-01-01'), ura time);
            INSERT INTO "računi, ""stara""" VALUES ('2050-01-01', '2050-01-01', '10:00');)");
  const std::string table = dir.File("Podjetje.db");
  // A comma, quotes and č in the company and table names check that CSV quoting brings them back
  // whole.
  const std::string company = "Družba \"Čuk\", d.o.o.";
  WriteCompanyTable(table, {{company, "127.0.0.1", db.Name()}, {"Drugo", "127.0.0.1", "no_such_company_db"}});
  WriteHives(dir, table);
  const std::string report = dir.File("report.csv");
  std::string output;
  // Status 1 because the second company's database does not exist.
  EXPECT_EQ(RunDatefix({"/A", "/REPORT=" + report}, output), 1) << output;
  const auto records = ReadReport(report);
  // The header, three rows for the first company's columns and one stopped row for the second.
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0], kHeader);
  const std::string t = "računi, \"stara\"";
  const std::vector<std::string> start = {company, "127.0.0.1", db.Name(), "public", t};
  auto expect = [&](const std::vector<std::string>& r, const char* column, const char* outcome, const char* rows,
                    const char* messageStart) {
    SCOPED_TRACE(column);
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(r.begin(), r.begin() + 5), start);
    EXPECT_EQ(r[5], column);
    EXPECT_EQ(r[6], outcome);
    EXPECT_EQ(r[7], rows);
    EXPECT_EQ(r[8].substr(0, std::string(messageStart).size()), messageStart) << r[8];
  };
  expect(records[1], "datum", "corrected", "1", "");
  // The CHECK (chk > 2000-01-01) rejects the corrected 1950-01-01, so the column stays not
  // corrected and the message names the one value left.
  expect(records[2], "chk", "not corrected", "0", "1 value remains: ERROR: new row for relation");
  expect(records[3], "ura", "not applicable", "0", "ERROR: invalid input syntax for type time");
  const std::vector<std::string>& stopped = records[4];
  ASSERT_EQ(stopped.size(), 9u);
  EXPECT_EQ(stopped[0], "Drugo");
  EXPECT_EQ(stopped[2], "no_such_company_db");
  EXPECT_EQ(stopped[6], "stopped");
  EXPECT_NE(stopped[8].find("database \"no_such_company_db\" does not exist"), std::string::npos) << stopped[7];
  // datum's 2050-01-01 reads back a hundred years earlier.
  EXPECT_EQ(db.Run(R"(SELECT datum FROM "računi, ""stara""")"), "1950-01-01");
}

// A report that cannot be written stops the run before the first connection: status 1, the
// file named, every database as it was.
TEST(Report, UnwritableReportStopsTheRunBeforeAnyChange) {
  TOOL_REQUIRE_SERVER();
  TempDir dir;
  ScratchDatabase first("rep_unwritable1");
  ScratchDatabase second("rep_unwritable2");
  // Both databases get the same 2050 row, so any change made before the report failed would show
  // in the reads below.
  for (const ScratchDatabase* db : {&first, &second})
    db->Run("CREATE TABLE t (d date); INSERT INTO t VALUES ('2050-01-01');");
  const std::string table = dir.File("Podjetje.db");
  WriteCompanyTable(table, {{"Prvo", "127.0.0.1", first.Name()}, {"Drugo", "127.0.0.1", second.Name()}});
  WriteHives(dir, table);
  std::filesystem::create_directory(dir.File("folder"));
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
  };
  // The last case checks that /PREVIEW with a single database also stops at the report.
  const Case cases[] = {
      {"missing folder", {"/A", "/REPORT=" + dir.File("missing/report.csv")}},
      {"a folder nobody may write in", {"/A", "/REPORT=/sys/selvar-report.csv"}},
      {"a folder", {"/A", "/REPORT=" + dir.File("folder")}},
      {"one database, preview", {"/A", "/SN=127.0.0.1", "/DN=" + first.Name(), "/PREVIEW",
                                 "/REPORT=" + dir.File("missing/preview.csv")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string output;
    EXPECT_EQ(RunDatefix(c.arguments, output), 1) << output;
    // substr(8) drops "/REPORT=", leaving the path as it appears in the message.
    const std::string path = c.arguments.back().substr(8);
    EXPECT_NE(output.find("Cannot write the report " + path + ": "), std::string::npos) << output;
    EXPECT_EQ(output.find("tables visited"), std::string::npos) << output;  // no database reached
    // Each database still holds its 2050 value after every case.
    EXPECT_EQ(first.Run("SELECT d FROM t"), "2050-01-01");
    EXPECT_EQ(second.Run("SELECT d FROM t"), "2050-01-01");
  }
  // No case created the missing folder, not even the preview one.
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
}

TEST(Report, TextThatASpreadsheetWouldTakeForAFormulaIsMarked) {
  const std::string texts[] = {"=1+1", "+d", "-x", "@SUM(A1)", "\ttab", "\rcr", "'mark", "''two",
                               "=HYPERLINK(\"http://example.com\",\"x\")", "plain", "a=b", " =1", ""};
  std::vector<TColumnOutcome> outcomes;
  Records expected;
  for (const std::string& t : texts) {
    outcomes.push_back({t, t, t, t, t, TOutcome::Corrected, 1, t, t});
    // Only the message cell goes through OneLine; the other text cells keep tab and CR and are
    // only marked.
    expected.push_back({t, t, t, t, t, t, "corrected", "1", OneLine(t)});
  }
  // A count that is not known stays a number.
  outcomes.push_back({"c", "s", "d", "t", "-c", TOutcome::WouldCorrect, -1, "-", "-s"});
  // The members land out of order: "-s", the ninth member, becomes the schema cell and "-", the
  // eighth, the message, while -1 in rows gets no mark.
  expected.push_back({"c", "s", "d", "-s", "t", "-c", "would correct", "-1", "-"});

  const std::string csv = RunReportCsv(outcomes);
  EXPECT_NE(csv.find(",\"'=1+1\","), std::string::npos) << csv;  // the mark inside the quotes
  EXPECT_NE(csv.find(",plain,"), std::string::npos) << csv;
  std::istringstream in(csv);
  Records records = ReadCsv(in);
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front(), kHeader);
  // The header is removed first so that only data cells meet the formula check.
  records.erase(records.begin());
  ExpectNoFormula(records);
  EXPECT_EQ(Unmarked(records), expected);
}

// Company, table and column names that look like formulas, through the binary: the report
// holds no formula and the names read back.
TEST(Report, FormulaLikeNamesFromTheCompanyTableAndTheDatabase) {
  TOOL_REQUIRE_SERVER();
  TempDir dir;
  ScratchDatabase db("rep_formula");
  db.Run(R"SQL(CREATE TABLE "@x" ("+d" date); INSERT INTO "@x" VALUES ('2050-01-01');
               CREATE TABLE "-t" ("=HYPERLINK(""http://example.com"")" date);)SQL");
  const std::string table = dir.File("Podjetje.db");
  // Both companies share one database; "'Čuk" starts with a quote, so it is marked like a formula.
  WriteCompanyTable(table, {{"=1+1", "127.0.0.1", db.Name()}, {"'Čuk", "127.0.0.1", db.Name()}});
  WriteHives(dir, table);
  const std::string report = dir.File("report.csv");
  std::string output;
  // Status 0, since both companies reach the same existing database.
  EXPECT_EQ(RunDatefix({"/A", "/REPORT=" + report}, output), 0) << output;
  Records records = ReadReport(report);
  ASSERT_FALSE(records.empty());
  records.erase(records.begin());
  ExpectNoFormula(records);
  records = Unmarked(records);
  // Sorting makes the comparison independent of the order in which the run visits companies and
  // tables.
  std::sort(records.begin(), records.end());
  const std::string& name = db.Name();
  // The shared database holds one 2050 value: the company "=1+1" corrects it and "'Čuk" then finds
  // none, and "-t" is empty, so it gets 0 for both.
  const Records expected = {
      {"'Čuk", "127.0.0.1", name, "public", "-t", "=HYPERLINK(\"http://example.com\")", "corrected", "0", ""},
      {"'Čuk", "127.0.0.1", name, "public", "@x", "+d", "corrected", "0", ""},
      {"=1+1", "127.0.0.1", name, "public", "-t", "=HYPERLINK(\"http://example.com\")", "corrected", "0", ""},
      {"=1+1", "127.0.0.1", name, "public", "@x", "+d", "corrected", "1", ""},
  };
  EXPECT_EQ(records, expected);
  // The value corrected under "=1+1" now reads 1950-01-01.
  EXPECT_EQ(db.Run(R"(SELECT "+d" FROM "@x")"), "1950-01-01");
}

}  // namespace
