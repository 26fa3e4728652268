// /JOURNAL= and /UNDO= through the binary on the test server: a journaled run and its undo
// give back every database as it was; keyless tables, an existing journal, rows changed
// after the run, a run killed half-way and damaged journals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/app/ToolTestSupport.h"

using namespace selvar;
using namespace tooltest;

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Keys that are composite, text with the journal's and SQL's own characters, binary, a
// unique index; date, timestamp and timestamptz values with fractions and offsets, NULLs,
// the range's bounds; a generated column that moves with its base; a session time zone with
// summer time.
const char* kCompany = R"SQL(
CREATE TABLE racuni (leto integer, oznaka text, datum date, izdano timestamp, zig timestamptz, ura time,
                     PRIMARY KEY (leto, oznaka));
INSERT INTO racuni VALUES
  (2050, 'A;1', '2050-06-15', '2050-06-15 08:30:00.123456', '2050-06-15 08:30:00.654321+02', '10:00'),
  (2050, 'O''Brien "č"', '2010-01-01', '2010-01-01 00:00:00', '2010-01-01 00:00:01+00', NULL),
  (2051, E'tab\there\\n', NULL, '2109-12-31 23:59:59.999999', '2075-10-27 02:30:00+01', '11:00'),
  (2052, 'x', '2110-01-01', NULL, NULL, NULL),
  (2053, 'y', '2010-01-01', '2010-01-01 12:00:00', '2100-03-01 00:00:00.5-03:30', NULL);
CREATE TABLE stranke (sifra varchar(20) PRIMARY KEY, rojen date);
INSERT INTO stranke VALUES ('č ', '2061-02-03'), ('  ', '2062-02-03'), ('', '1999-01-01');
CREATE TABLE dokumenti (vsebina bytea PRIMARY KEY, datum date);
INSERT INTO dokumenti VALUES ('\x00ff0a09'::bytea, '2070-07-07'), ('\x'::bytea, '2071-07-07');
CREATE TABLE unikat (a integer NOT NULL, b integer NOT NULL, d timestamp(3), UNIQUE (a, b));
INSERT INTO unikat VALUES (1, 1, '2080-08-08 08:08:08.008'), (1, 2, '2080-08-08 08:08:08');
CREATE TABLE izracun (id integer PRIMARY KEY, d2 date GENERATED ALWAYS AS (d + 1) STORED, d date);
INSERT INTO izracun (id, d) VALUES (1, '2090-09-09'), (2, NULL);
)SQL";

class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    TOOL_REQUIRE_SERVER();
    WriteHives(dir_, "");
  }
  Result Datefix(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "/A");
    const Result r = tooltest::Datefix(arguments);
    RecordProperty("run" + std::to_string(++runs_), r.output);
    return r;
  }
  Result RunOn(const ScratchDatabase& db, std::vector<std::string> extra) {
    extra.insert(extra.begin(), {"/SN=127.0.0.1", "/DN=" + db.Name()});
    return Datefix(extra);
  }
  TempDir dir_;
  int runs_ = 0;
};

TEST_F(Journal, RunAndUndoGiveBackEveryDatabase) {
  ScratchDatabase first("jr_first"), second("jr_second");
  Psql("postgres", "ALTER DATABASE " + first.Name() + " SET timezone = 'Europe/Ljubljana'");
  first.Run(kCompany);
  second.Run("CREATE TABLE t (id integer PRIMARY KEY, d date); INSERT INTO t VALUES (1, '2044-04-04')");
  const std::string table = dir_.File("podjetja.db");
  WriteCompanyTable(table, {{"Prvo č", "127.0.0.1", first.Name()}, {"Drugo", "127.0.0.1", second.Name()}});
  WriteHives(dir_, table);
  const std::string before1 = PgDump(first), before2 = PgDump(second);

  const std::string journal = dir_.File("dnevnik.txt");
  const Result run = Datefix({"/JOURNAL=" + journal});
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(first.Run("SELECT datum, izdano, zig FROM racuni WHERE oznaka = 'A;1'"),
            "1950-06-15|1950-06-15 08:30:00.123456|1950-06-15 08:30:00.654321+01");
  EXPECT_EQ(first.Run("SELECT encode(vsebina, 'hex'), datum FROM dokumenti ORDER BY 1"),
            "|1971-07-07\n00ff0a09|1970-07-07");
  EXPECT_EQ(second.Run("SELECT d FROM t"), "1944-04-04");
  const std::string text = ReadFile(journal);
  EXPECT_TRUE(text.starts_with("selvar-datefix journal\t1\t")) << text;
  EXPECT_TRUE(Has(text, "\tleto\ts:2050\toznaka\ts:A;1\ts:2050-06-15\ts:1950-06-15\n")) << text;
  EXPECT_TRUE(Has(text, "\toznaka\ts:tab\\there\\\\n\t")) << text;
  EXPECT_TRUE(Has(text, "\tvsebina\tx:00ff0a09\t")) << text;
  EXPECT_TRUE(Has(text, "\ts:2050-06-15 08:30:00.654321+02\t")) << text;
  EXPECT_TRUE(Has(text, "\nvoid\t")) << "the generated column's rows are voided: " << text;

  const std::string report = dir_.File("undo.csv");
  const Result undo = Datefix({"/UNDO=" + journal, "/REPORT=" + report});
  EXPECT_EQ(undo.status, 0) << undo.output;
  EXPECT_EQ(PgDump(first), before1);
  EXPECT_EQ(PgDump(second), before2);

  EXPECT_TRUE(Has(undo.output, "undo: 16 rows restored, 0 rows left")) << undo.output;
  EXPECT_TRUE(Has(ReadFile(report), "Drugo,127.0.0.1," + second.Name() + ",public,t,d,restored,1,\r\n")) << ReadFile(report);

  const Result again = Datefix({"/UNDO=" + journal});
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_TRUE(Has(again.output, "undo: 0 rows restored, 0 rows left")) << again.output;
  EXPECT_EQ(PgDump(first), before1);
}

// Companies corrected at once write into the one journal; its undo gives every one back.
TEST_F(Journal, CompaniesAtOnceShareOneJournal) {
  ScratchDatabase a("jr_par_a"), b("jr_par_b"), c("jr_par_c");
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> before;
  for (const ScratchDatabase* db : {&a, &b, &c}) {
    db->Run("CREATE TABLE t (id integer PRIMARY KEY, d date, s timestamp);"
            "INSERT INTO t SELECT g, DATE '2040-01-01' + g, TIMESTAMP '2050-01-01 10:00' + g * interval '1 hour' "
            "FROM generate_series(1, 500) g");
    rows.push_back({"Podjetje " + db->Name(), "127.0.0.1", db->Name()});
    before.push_back(PgDump(*db));
  }
  const std::string table = dir_.File("podjetja.db");
  WriteCompanyTable(table, rows);
  WriteHives(dir_, table);
  const std::string journal = dir_.File("dnevnik.txt");
  const Result run = Datefix({"/J=3", "/JOURNAL=" + journal});
  ASSERT_EQ(run.status, 0) << run.output;
  for (const ScratchDatabase* db : {&a, &b, &c})
    EXPECT_EQ(db->Run("SELECT COUNT(*) FROM t WHERE d < '2010-01-01' AND s < '2010-01-01'"), "500");
  const Result undo = Datefix({"/UNDO=" + journal});
  EXPECT_EQ(undo.status, 0) << undo.output;
  EXPECT_TRUE(Has(undo.output, "undo: 3000 rows restored, 0 rows left")) << undo.output;
  EXPECT_EQ(PgDump(a), before[0]);
  EXPECT_EQ(PgDump(b), before[1]);
  EXPECT_EQ(PgDump(c), before[2]);
}

// A server that refuses the minus form for a date: the journaled attempt is rolled back and
// the escape form journals and moves the rows; the undo puts them back.
TEST_F(Journal, SecondFormIsJournaledAndUndone) {
  ScratchDatabase db("jr_second_form");
  db.PlaySqlServer2008();
  db.Run("CREATE TABLE t (id integer PRIMARY KEY, d date, s timestamp);"
         "INSERT INTO t VALUES (1, '2050-05-05', '2050-05-05 10:00:00.25'), (2, '2051-05-05', NULL)");
  const std::string before = PgDump(db), journal = dir_.File("j");
  const Result run = RunOn(db, {"/JOURNAL=" + journal});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(db.Run("SELECT string_agg(d::text, ',' ORDER BY id) FROM t"), "1950-05-05,1951-05-05");
  const Result undo = Datefix({"/UNDO=" + journal});
  EXPECT_EQ(undo.status, 0) << undo.output;
  EXPECT_TRUE(Has(undo.output, "undo: 3 rows restored, 0 rows left")) << undo.output;
  EXPECT_EQ(PgDump(db), before);
}

TEST_F(Journal, KeylessTableIsLeftUnlessThereIsNoJournal) {
  ScratchDatabase db("jr_keyless");
  db.Run("CREATE TABLE dnevnik (d date, t timestamp); INSERT INTO dnevnik VALUES ('2050-05-05', NULL);"
         "CREATE TABLE prazna (d date); INSERT INTO prazna VALUES ('1950-05-05');"
         "CREATE TABLE kljuc (id integer PRIMARY KEY, d date); INSERT INTO kljuc VALUES (1, '2051-05-05')");
  const Result journaled = RunOn(db, {"/JOURNAL=" + dir_.File("j")});
  EXPECT_EQ(journaled.status, 2) << journaled.output;
  EXPECT_EQ(db.Run("SELECT d FROM dnevnik"), "2050-05-05");
  EXPECT_EQ(db.Run("SELECT d FROM kljuc"), "1951-05-05");
  EXPECT_TRUE(Has(journaled.output, "table dnevnik, column d: not corrected: 1 value remains (no key to journal by)"))
      << journaled.output;
  EXPECT_TRUE(Has(journaled.output, "table prazna, column d: nothing to correct")) << journaled.output;

  const Result plain = RunOn(db, {});
  EXPECT_EQ(plain.status, 0) << plain.output;
  EXPECT_EQ(db.Run("SELECT d FROM dnevnik"), "1950-05-05");
}

TEST_F(Journal, ExistingJournalIsNeverOverwritten) {
  ScratchDatabase db("jr_exists");
  db.Run("CREATE TABLE t (id integer PRIMARY KEY, d date); INSERT INTO t VALUES (1, '2050-05-05')");
  const std::string journal = dir_.File("j"), report = dir_.File("r.csv");
  WriteFile(journal, "earlier\n");
  WriteFile(report, "an earlier run's report\n");
  const Result r = RunOn(db, {"/JOURNAL=" + journal, "/REPORT=" + report});
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(Has(r.output, "Cannot write the journal " + journal + ": File exists.")) << r.output;
  EXPECT_EQ(ReadFile(journal), "earlier\n");
  EXPECT_EQ(db.Run("SELECT d FROM t"), "2050-05-05");
  // The report says why this run changed nothing, in place of the earlier one.
  EXPECT_TRUE(Has(ReadFile(report), ",stopped,0,Cannot write the journal " + journal + ": File exists.\r\n"))
      << ReadFile(report);
}

TEST_F(Journal, RowChangedAfterTheRunIsLeftAndCounted) {
  ScratchDatabase db("jr_changed");
  db.Run("CREATE TABLE t (id integer PRIMARY KEY, d date);"
         "INSERT INTO t VALUES (1, '2050-05-05'), (2, '2051-05-05'), (3, '2052-05-05')");
  const std::string journal = dir_.File("j"), report = dir_.File("r.csv");
  ASSERT_EQ(RunOn(db, {"/JOURNAL=" + journal}).status, 0);
  db.Run("UPDATE t SET d = '1977-07-07' WHERE id = 2; DELETE FROM t WHERE id = 3");
  const Result undo = Datefix({"/UNDO=" + journal, "/REPORT=" + report});
  EXPECT_EQ(undo.status, 2) << undo.output;
  EXPECT_EQ(db.Run("SELECT id, d FROM t ORDER BY id"), "1|2050-05-05\n2|1977-07-07");
  EXPECT_TRUE(Has(undo.output, "table t, column d: restored: 1 row (2 rows left: changed since the run)"))
      << undo.output;
  EXPECT_TRUE(Has(ReadFile(report), ",public,t,d,restored,1,2 rows left: changed since the run\r\n")) << ReadFile(report);
}

// Rows restored in statements of many rows each, the full ones sharing one prepared text:
// changed rows in the first, a middle and the last batch are each left and counted. The log
// names tables as the run's log does: with their schema where it is not the default one.
TEST_F(Journal, ManyRowsGoBackInBatches) {
  ScratchDatabase db("jr_batches");
  db.Run("CREATE SCHEMA arhiv; CREATE TABLE arhiv.t (id integer PRIMARY KEY, d date);"
         "INSERT INTO arhiv.t SELECT g, DATE '2030-01-01' + g FROM generate_series(1, 2500) g");
  const std::string journal = dir_.File("j");
  ASSERT_EQ(RunOn(db, {"/JOURNAL=" + journal}).status, 0);
  db.Run("UPDATE arhiv.t SET d = '1977-07-07' WHERE id IN (3, 1200, 2499); DELETE FROM arhiv.t WHERE id = 2500");
  const Result undo = Datefix({"/UNDO=" + journal});
  EXPECT_EQ(undo.status, 2) << undo.output;
  EXPECT_TRUE(Has(undo.output, "table arhiv.t, column d: restored: 2496 rows (4 rows left: changed since the run)"))
      << undo.output;
  EXPECT_TRUE(Has(undo.output, "undo: 2496 rows restored, 4 rows left")) << undo.output;
  EXPECT_EQ(db.Run("SELECT COUNT(*) FROM arhiv.t WHERE d = DATE '2030-01-01' + id"), "2496");
  EXPECT_EQ(db.Run("SELECT COUNT(*) FROM arhiv.t WHERE d = '1977-07-07'"), "3");
}

// SIGKILL while the second table's UPDATE waits in a trigger: the first table's change was
// committed and goes back; the second's journaled rows still hold their old values and are
// passed over. A new run with a new journal and its undo then converge as well.
TEST_F(Journal, RunKilledHalfWayIsUndone) {
  ScratchDatabase db("jr_killed");
  db.Run(R"SQL(
    CREATE TABLE a_prvi (id integer PRIMARY KEY, d date);
    INSERT INTO a_prvi SELECT g, DATE '2050-01-01' + g FROM generate_series(1, 50) g;
    CREATE TABLE b_pocasi (id integer PRIMARY KEY, d date);
    INSERT INTO b_pocasi SELECT g, DATE '2060-01-01' + g FROM generate_series(1, 50) g;
    CREATE FUNCTION pocasi() RETURNS trigger LANGUAGE plpgsql AS 'BEGIN PERFORM pg_sleep(60); RETURN NEW; END';
    CREATE TRIGGER pocasi BEFORE UPDATE ON b_pocasi FOR EACH ROW EXECUTE FUNCTION pocasi();)SQL");
  const std::string contents = "SELECT (SELECT string_agg(id || ':' || d, ',' ORDER BY id) FROM a_prvi) || "
                               "(SELECT string_agg(id || ':' || d, ',' ORDER BY id) FROM b_pocasi)";
  const std::string before = db.Run(contents);
  const std::string journal = dir_.File("j1");

  const pid_t pid = fork();
  if (pid == 0) {
    const int log = open(dir_.File("killed.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(log, 1);
    dup2(log, 2);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::string journalArg = "/JOURNAL=" + journal, dn = "/DN=" + db.Name();
    execl(kDatefix.c_str(), kDatefix.c_str(), "/A", "/SN=127.0.0.1", dn.c_str(), journalArg.c_str(), nullptr);
    _exit(127);
  }
  const std::string waiting = "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db.Name() +
                              "' AND query LIKE '%UPDATE%b_pocasi%' AND wait_event = 'PgSleep'";
  for (int i = 0; i < 200 && db.Run(waiting) != "1"; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  kill(pid, SIGKILL);
  ASSERT_EQ(db.Run(waiting), "1") << ReadFile(dir_.File("killed.log"));
  int status = 0;
  waitpid(pid, &status, 0);
  // The server has not noticed yet: end the session as it would.
  Psql("postgres", "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE datname = '" + db.Name() + "'");
  EXPECT_EQ(db.Run("SELECT min(d) FROM a_prvi"), "1950-01-02");
  EXPECT_EQ(db.Run("SELECT min(d) FROM b_pocasi"), "2060-01-02");

  const Result undo = Datefix({"/UNDO=" + journal});
  EXPECT_EQ(undo.status, 0) << undo.output;
  EXPECT_TRUE(Has(undo.output, "table a_prvi, column d: restored: 50 rows")) << undo.output;
  EXPECT_TRUE(Has(undo.output, "table b_pocasi, column d: restored: 0 rows")) << undo.output;
  EXPECT_EQ(db.Run(contents), before);

  db.Run("DROP TRIGGER pocasi ON b_pocasi");
  const std::string second = dir_.File("j2");
  ASSERT_EQ(RunOn(db, {"/JOURNAL=" + second}).status, 0);
  EXPECT_EQ(db.Run("SELECT max(d) FROM b_pocasi"), "1960-02-20");
  EXPECT_EQ(Datefix({"/UNDO=" + second}).status, 0);
  EXPECT_EQ(db.Run(contents), before);
}

// A damaged journal is refused before anything is written, naming the line; a cut last line
// (a run killed while writing it) is left out and said.
TEST_F(Journal, DamagedJournalsAreRefusedByLine) {
  ScratchDatabase db("jr_damaged");
  db.Run("CREATE TABLE t (id integer PRIMARY KEY, d date); INSERT INTO t VALUES (1, '2050-05-05'), (2, '2051-05-05')");
  const std::string journal = dir_.File("j");
  ASSERT_EQ(RunOn(db, {"/JOURNAL=" + journal}).status, 0);
  const std::string text = ReadFile(journal);
  const size_t second = text.find('\n') + 1, third = text.find('\n', second) + 1;
  const std::string row2 = text.substr(third, text.find('\n', third) + 1 - third);
  std::string otherDatabase = row2;
  otherDatabase.replace(otherDatabase.find(db.Name()), db.Name().size(), "ni_take_baze");
  struct Case {
    const char* name;
    std::string text;
    int status;
    std::string said;
  } cases[] = {
      {"wrong field count", text.substr(0, third) + "row\t9\tx\n" + text.substr(third), 1,
       "Journal " + journal + ", line 3: too few fields."},
      {"bad escape", text.substr(0, second) + "void\t9\t\t\t\t\t\t\\q\tc\tr\n" + text.substr(second), 1,
       "Journal " + journal + ", line 2: a field has a bad escape."},
      {"unknown database", text + otherDatabase, 1, "Journal line 4 (database ni_take_baze): "},
      {"cut last line", text + row2.substr(0, row2.size() / 2), 0,
       "Journal " + journal + ", line 4: the line is cut (the run stopped while writing it); left out."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(journal, c.text);
    const Result r = Datefix({"/UNDO=" + journal});
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_TRUE(Has(r.output, c.said)) << r.output;
    // Nothing from a refused journal; everything from one with a cut last line.
    EXPECT_EQ(db.Run("SELECT string_agg(d::text, ',' ORDER BY id) FROM t"),
              c.status == 0 ? "2050-05-05,2051-05-05" : "1950-05-05,1951-05-05");
  }
}

}  // namespace
