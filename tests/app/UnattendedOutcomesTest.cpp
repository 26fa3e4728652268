// selvar-datefix unattended on installations like real ones: credentials as Windows stored
// them, names that must be quoted, servers that never answer, locks, lost sessions, columns
// that cannot be corrected, and the exit status that tells a scheduler what happened.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "app/StoreCredentials.h"
#include "platform/CodePage.h"
#include "tests/app/ToolTestSupport.h"
#include "tests/support/SilentListener.h"

using namespace selvar;
using namespace tooltest;

namespace {

// Credentials stored as selvar-credentials stores them: code page 1250.
void StoreUtf8Credentials(const std::string& user, const std::string& password) {
  StoreCredentials(platform::FromUtf8(user, 1250), platform::FromUtf8(password, 1250));
}

std::string Literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Another session that holds a lock on a table until the object goes.
class Locker {
 public:
  Locker(const ScratchDatabase& db, const std::string& table, const std::string& mode)
      : db_(db), name_("selvar_locker_" + std::to_string(counter_++)) {
    const std::string command = "PGAPPNAME=" + name_ + " psql -X -q -h '" + Env("SELVAR_PG_SOCKET") + "' -p " +
                                Env("SELVAR_PG_PORT") + " -U postgres -d " + db.Name() + " -c 'BEGIN; LOCK TABLE " +
                                table + " IN " + mode + " MODE; SELECT pg_sleep(120)' >/dev/null 2>&1";
    pipe_ = popen(command.c_str(), "r");
    for (int i = 0; i < 200 && !Held(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  ~Locker() {
    Psql("postgres", "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = '" +
                         name_ + "'");
    if (pipe_) pclose(pipe_);
  }
  bool Held() const {
    return Psql("postgres", "SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + name_ +
                                "' AND query LIKE '%pg_sleep%' AND wait_event = 'PgSleep'") == "1";
  }

 private:
  const ScratchDatabase& db_;
  std::string name_;
  FILE* pipe_ = nullptr;
  static inline int counter_ = 0;
};

class Unattended : public ::testing::Test {
 protected:
  void SetUp() override {
    TOOL_REQUIRE_SERVER();
    WriteHives(dir_, "");
  }
  Result RunOn(const ScratchDatabase& db, std::vector<std::string> extra = {}, std::vector<std::string> env = {}) {
    extra.insert(extra.begin(), {"/A", "/SN=127.0.0.1", "/DN=" + db.Name()});
    Result r = Datefix(extra, std::move(env));
    RecordProperty("run" + std::to_string(++runs_), r.output);
    return r;
  }
  TempDir dir_;
  int runs_ = 0;
};

// Passwords as Windows stored them (code page 1250) and passwords that hold the connection
// string's own characters log in; a user name with a Slovenian letter arrives whole.
TEST_F(Unattended, CredentialsReachTheServerAsTyped) {
  ScratchDatabase db("un_cred");
  db.Run("CREATE TABLE t (d date); INSERT INTO t VALUES ('2050-05-05')");
  struct Case {
    std::string user, password;
  } cases[] = {
      {"uporabnik_č", "Šifra#č1"}, {"selvar_pw1", "Ta;jno=1"}, {"selvar_pw2", "x;DATABASE=db1"},
      {"selvar_pw3", "{a}b}"},     {"selvar_pw4", "}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user + " / " + c.password);
    Psql("postgres", "DROP ROLE IF EXISTS \"" + c.user + "\"");
    Psql("postgres", "CREATE ROLE \"" + c.user + "\" LOGIN SUPERUSER PASSWORD " + Literal(c.password));
    StoreUtf8Credentials(c.user, c.password);
    db.Run("UPDATE t SET d = '2050-05-05'");
    const Result r = RunOn(db);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(db.Run("SELECT d FROM t"), "1950-05-05");
    Psql("postgres", "DROP ROLE \"" + c.user + "\"");
  }
}

// Reserved words and a mixed-case table beside its lower-case twin: each corrected once.
// (The twins share their column's name: psqlODBC 13 answers a probe of racuni after one of
// "Racuni" with the column names of "Racuni", whatever they are.)
TEST_F(Unattended, EveryNameIsQuoted) {
  ScratchDatabase db("un_names");
  db.Run(R"(CREATE TABLE "order" ("end" date, "user" timestamp);
            INSERT INTO "order" VALUES ('2030-03-03', '2031-03-03 10:00');
            CREATE TABLE "Racuni" (datum date); INSERT INTO "Racuni" VALUES ('2040-04-04');
            CREATE TABLE racuni (datum date); INSERT INTO racuni VALUES ('2041-04-04');)");
  const Result r = RunOn(db);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(db.Run(R"(SELECT * FROM "order")"), "1930-03-03|1931-03-03 10:00:00");
  EXPECT_EQ(db.Run(R"(SELECT datum FROM "Racuni")"), "1940-04-04");
  EXPECT_EQ(db.Run("SELECT datum FROM racuni"), "1941-04-04");
  EXPECT_TRUE(Has(r.output, "3 tables visited, 4 columns corrected, 4 rows changed, 0 columns not corrected"))
      << r.output;
}

// A server that accepts and never answers: the login time-out (15 s) ends the run.
TEST_F(Unattended, SilentServerEndsWithinTheLoginTimeout) {
  testsupport::SilentListener silent;
  ASSERT_GT(silent.Port(), 0);
  const auto start = std::chrono::steady_clock::now();
  const Result r = Datefix({"/A", "/SN=127.0.0.1", "/DN=db1"}, {"PGPORT=" + std::to_string(silent.Port())});
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  RecordProperty("output", r.output);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(Has(r.output, "timeout expired")) << r.output;
  EXPECT_GE(seconds, 14.0);
  EXPECT_LT(seconds, 30.0);
}

// Locks held by another session: the probe of one table and the UPDATE of another are
// cancelled by /TIMEOUT=, both are named, the rest is corrected, and the status is 2.
TEST_F(Unattended, HeldLocksAreCancelledByTheTimeLimit) {
  ScratchDatabase db("un_lock");
  db.Run("CREATE TABLE a_free (d date); INSERT INTO a_free VALUES ('2050-01-01');"
         "CREATE TABLE b_probe (d date); INSERT INTO b_probe VALUES ('2050-01-01');"
         "CREATE TABLE c_update (d date); INSERT INTO c_update VALUES ('2050-01-01');");
  Locker probe(db, "b_probe", "ACCESS EXCLUSIVE");
  Locker update(db, "c_update", "SHARE");
  ASSERT_TRUE(probe.Held() && update.Held());
  const auto start = std::chrono::steady_clock::now();
  const Result r = RunOn(db, {"/timeout=1"});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(r.status, 2) << r.output;
  EXPECT_TRUE(Has(r.output, "database " + db.Name() + ", table b_probe: not corrected (")) << r.output;
  EXPECT_TRUE(Has(r.output, "database " + db.Name() + ", table c_update, column d: not corrected: 1 value remains (")) << r.output;
  EXPECT_TRUE(Has(r.output, "canceling statement due to statement timeout")) << r.output;
  EXPECT_EQ(db.Run("SELECT d FROM a_free"), "1950-01-01");
}

// The server ends the session while an UPDATE waits: the run stops with status 1 and the
// message instead of reconnecting silently; a rerun corrects the rest.
TEST_F(Unattended, TerminatedSessionStopsTheRun) {
  ScratchDatabase db("un_kill");
  db.Run("CREATE TABLE a_before (d date); INSERT INTO a_before VALUES ('2050-01-01');"
         "CREATE TABLE b_killed (d date); INSERT INTO b_killed VALUES ('2050-01-01');"
         "CREATE TABLE c_after (d date); INSERT INTO c_after VALUES ('2050-01-01');");
  Result r;
  {
    Locker lock(db, "b_killed", "SHARE");
    ASSERT_TRUE(lock.Held());
    // Ends the datefix session as soon as its UPDATE waits for the lock.
    const std::string watch =
        "psql -X -q -h '" + Env("SELVAR_PG_SOCKET") + "' -p " + Env("SELVAR_PG_PORT") +
        " -U postgres -d postgres -c \"DO \\$\\$ BEGIN FOR i IN 1..600 LOOP PERFORM pg_stat_clear_snapshot(); "
        "IF EXISTS (SELECT 1 FROM pg_stat_activity WHERE datname = '" + db.Name() +
        "' AND query LIKE 'UPDATE%b_killed%' AND wait_event_type = 'Lock') THEN "
        "PERFORM pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + db.Name() +
        "' AND query LIKE 'UPDATE%b_killed%'; EXIT; END IF; PERFORM pg_sleep(0.05); END LOOP; END \\$\\$\" >/dev/null 2>&1";
    FILE* watcher = popen(watch.c_str(), "r");
    r = RunOn(db);
    pclose(watcher);
  }
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(Has(r.output, "terminating connection due to administrator command")) << r.output;
  EXPECT_EQ(db.Run("SELECT d FROM a_before"), "1950-01-01");
  EXPECT_EQ(db.Run("SELECT d FROM c_after"), "2050-01-01");

  const Result again = RunOn(db);
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(db.Run("SELECT d FROM a_before UNION ALL SELECT d FROM b_killed UNION ALL SELECT d FROM c_after"),
            "1950-01-01\n1950-01-01\n1950-01-01");
}

// Columns an UPDATE cannot correct, each with its outcome and the status it leads to.
TEST_F(Unattended, ColumnsThatCannotBeCorrected) {
  struct Case {
    const char* name;
    const char* sql;
    int status;
    const char* line;  // after "database <db>, "
  } cases[] = {
      {"check constraint",
       "CREATE TABLE t (d date CHECK (d > '2000-01-01')); INSERT INTO t VALUES ('2050-01-01')", 2,
       "table t, column d: not corrected: 1 value remains (ERROR: new row for relation \"t\" violates check constraint"},
      {"materialized view",
       "CREATE TABLE base (n int); CREATE MATERIALIZED VIEW mv AS SELECT DATE '2050-01-01' AS d, DATE '1999-01-01' AS old", 2,
       "table mv, column d: not corrected: 1 value remains (ERROR: cannot change materialized view \"mv\""},
      {"generated column",
       "CREATE TABLE t (g date GENERATED ALWAYS AS (d + 1) STORED, d date); INSERT INTO t (d) VALUES ('2050-01-01')", 0,
       "table t, column g: nothing to correct (ERROR: column \"g\" can only be updated to DEFAULT"},
      {"time of day", "CREATE TABLE t (u time); INSERT INTO t VALUES ('10:00')", 0,
       "table t, column u: not applicable (ERROR: invalid input syntax for type time: \"2010/01/01\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDatabase db("un_cols");
    db.Run(c.sql);
    const Result r = RunOn(db);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_TRUE(Has(r.output, "database " + db.Name() + ", " + c.line)) << r.output;
  }
}

// The correcting UPDATEs the server receives for one database from the moment the object is
// made, as its statement log shows them: "column -" for the minus form, "column other" for
// any other form (the driver's translation of the escape).
class UpdateLog {
 public:
  explicit UpdateLog(const ScratchDatabase& db) : path_(Env("SELVAR_TEST_DIR") + "/server.log") {
    db.Run("ALTER DATABASE " + db.Name() + " SET log_statement = 'all'");
    Skip();
  }
  // The UPDATEs since the last call.
  std::vector<std::string> Next() {
    std::ifstream log(path_, std::ios::binary);
    log.seekg(offset_);
    std::vector<std::string> updates;
    const std::string marker = "LOG:  statement: UPDATE ";
    for (std::string line; std::getline(log, line);) {
      const size_t at = line.find(marker);
      const size_t set = line.find(" SET \"", at);
      if (at == std::string::npos || set == std::string::npos) continue;
      const std::string column = line.substr(set + 6, line.find('"', set + 6) - set - 6);
      updates.push_back(column + (Has(line, "\"" + column + "\" - 36525 ") ? " -" : " other"));
    }
    Skip();
    return updates;
  }

 private:
  void Skip() { offset_ = std::filesystem::exists(path_) ? std::filesystem::file_size(path_) : 0; }
  std::string path_;
  std::uintmax_t offset_ = 0;
};

// Column name and rows of each column line of a report.
std::map<std::string, std::string> ReportRows(const std::string& path) {
  const auto records = ReadReport(path);
  std::map<std::string, std::string> rows;
  for (size_t i = 1; i < records.size(); ++i)
    if (records[i].size() >= 8) rows[records[i][5]] = records[i][6] + " " + records[i][7];
  return rows;
}

// A database that plays today's SQL Server: date plays date, timestamptz datetimeoffset
// (both refuse "- number"), timestamp datetime, time time, and a varchar holds a date. The
// refused columns are corrected by the escape form with the boundaries of the minus form;
// the preview counted what the run changes and sent no UPDATE; the escape form went only to
// the refused columns; a second run moves nothing.
TEST_F(Unattended, TodaysSqlServerDateTypes) {
  ScratchDatabase db("un_sql2008");
  db.PlaySqlServer2008();
  db.Run(R"(CREATE TABLE vrste (id integer, d date, s timestamp, z timestamptz, u time, b varchar(20));
            INSERT INTO vrste VALUES
              (1, '2009-12-31', '2009-12-31 23:59:59', '2009-12-31 23:59:59+00', '10:00', '2050-01-01'),
              (2, '2010-01-01', '2010-01-01 00:00:00', '2010-01-01 00:00:00+00', '11:00', '2050-01-01'),
              (3, '2010-01-02', '2010-01-01 12:00:00', '2010-01-01 12:00:00+00', '12:00', '2050-01-01'),
              (4, '2050-06-15', '2050-06-15 08:30:00', '2050-06-15 08:30:00+02', '13:00', '2050-06-15'),
              (5, '2100-03-01', '2100-03-01 00:00:00', '2100-03-01 00:00:00+00', '14:00', '2100-03-01'),
              (6, '2109-12-31', '2109-12-31 00:00:00', '2109-12-31 23:59:59+00', '15:00', '2109-12-31'),
              (7, '2110-01-01', '2110-01-01 00:00:00', '2110-01-01 00:00:00+00', '16:00', '2110-01-01'),
              (8, NULL, NULL, NULL, NULL, NULL);)");
  const char* expected =
      "1|2009-12-31|2009-12-31 23:59:59|2009-12-31 23:59:59+00|10:00:00|2050-01-01\n"
      "2|2010-01-01|2010-01-01 00:00:00|2010-01-01 00:00:00+00|11:00:00|2050-01-01\n"
      "3|1910-01-02|1910-01-01 12:00:00|1910-01-01 12:00:00+00|12:00:00|2050-01-01\n"
      "4|1950-06-15|1950-06-15 08:30:00|1950-06-15 06:30:00+00|13:00:00|2050-06-15\n"
      "5|2000-02-29|2000-02-29 00:00:00|2000-02-29 00:00:00+00|14:00:00|2100-03-01\n"
      "6|2009-12-30|2009-12-30 00:00:00|2009-12-30 23:59:59+00|15:00:00|2109-12-31\n"
      "7|2110-01-01|2110-01-01 00:00:00|2110-01-01 00:00:00+00|16:00:00|2110-01-01\n"
      "8|||||";
  UpdateLog updates(db);

  const Result preview = RunOn(db, {"/PREVIEW", "/REPORT=" + dir_.File("preview.csv")});
  EXPECT_EQ(preview.status, 0) << preview.output;
  EXPECT_EQ(updates.Next(), std::vector<std::string>{});

  const Result run = RunOn(db, {"/REPORT=" + dir_.File("run.csv")});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(db.Run("SELECT * FROM vrste ORDER BY id"), expected);
  EXPECT_EQ(updates.Next(), (std::vector<std::string>{"d -", "d other", "s -", "z -", "z other", "u -", "u other"}));
  const std::string line = "database " + db.Name() + ", table vrste, column ";
  const std::string escaped = ": corrected: 4 rows changed (the escape form {fn TIMESTAMPADD} used; the minus form was "
                              "refused: ERROR: Operand type clash: ";
  EXPECT_TRUE(Has(run.output, line + "d" + escaped + "date is incompatible with int")) << run.output;
  EXPECT_TRUE(Has(run.output, line + "z" + escaped + "datetimeoffset is incompatible with int")) << run.output;
  EXPECT_TRUE(Has(run.output, "1 table visited, 3 columns corrected, 12 rows changed, 0 columns not corrected"))
      << run.output;
  const std::map<std::string, std::string> counted = ReportRows(dir_.File("preview.csv"));
  const std::map<std::string, std::string> changed = ReportRows(dir_.File("run.csv"));
  for (const char* column : {"d", "s", "z"}) {
    EXPECT_EQ(counted.at(column), "would correct 4") << column;
    EXPECT_EQ(changed.at(column), "corrected 4") << column;
  }

  const Result again = RunOn(db);
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_EQ(db.Run("SELECT * FROM vrste ORDER BY id"), expected);
  EXPECT_TRUE(Has(again.output, "1 table visited, 3 columns corrected, 0 rows changed, 0 columns not corrected"))
      << again.output;
}

// Columns that neither form corrects: both refusals are told, and values left inside the
// range give status 2.
TEST_F(Unattended, ColumnsThatNeitherFormCorrects) {
  struct Case {
    const char* name;
    const char* sql;
    int status;
    const char* line;  // after "database <db>, "
    const char* second;
  } cases[] = {
      {"time of day", "CREATE TABLE t (u time); INSERT INTO t VALUES ('10:00')", 0,
       "table t, column u: not applicable (ERROR: invalid input syntax for type time: \"2010/01/01\"",
       "; the escape form {fn TIMESTAMPADD} was refused too: ERROR: invalid input syntax for type time"},
      {"a server that refuses both forms",
       "CREATE FUNCTION public.date_plus_interval_refused(date, interval) RETURNS timestamp LANGUAGE plpgsql AS "
       "$$BEGIN RAISE EXCEPTION 'date + interval refused' USING ERRCODE = '42883'; END$$;"
       "CREATE OPERATOR public.+ (LEFTARG = date, RIGHTARG = interval, FUNCTION = public.date_plus_interval_refused);"
       "CREATE TABLE t (d date); INSERT INTO t VALUES ('2050-01-01'), ('2060-01-01'), ('1960-01-01')",
       2, "table t, column d: not corrected: 2 values remain (ERROR: Operand type clash: date is incompatible with int",
       "; the escape form {fn TIMESTAMPADD} was refused too: ERROR: date + interval refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDatabase db("un_both");
    db.PlaySqlServer2008();
    db.Run(c.sql);
    const Result r = RunOn(db);
    EXPECT_EQ(r.status, c.status) << r.output;
    EXPECT_TRUE(Has(r.output, "database " + db.Name() + ", " + c.line)) << r.output;
    EXPECT_TRUE(Has(r.output, c.second)) << r.output;
  }
}

// A company row without a database name is an error for that company, naming it; the run
// never falls back to the login's default database.
TEST_F(Unattended, CompanyRowWithoutDatabaseName) {
  ScratchDatabase first("un_row");
  first.Run("CREATE TABLE t (d date); INSERT INTO t VALUES ('2050-01-01')");
  const std::string table = dir_.File("Podjetje.db");
  WriteCompanyTable(table, {{"Prvo", "127.0.0.1", first.Name()}, {"Brez baze", "127.0.0.1", ""}});
  WriteHives(dir_, table);
  const Result r = Datefix({"/A"});
  RecordProperty("output", r.output);
  EXPECT_EQ(r.status, 1) << r.output;
  EXPECT_TRUE(Has(r.output, "Podjetje \"Brez baze\" (row 2, ServerName \"127.0.0.1\", DatabaseName \"\"): "
                            "DatabaseName is empty."))
      << r.output;
  EXPECT_EQ(first.Run("SELECT d FROM t"), "1950-01-01");
}

// An all-companies error names its company; an unreadable company table is said before the
// run falls back; nothing else of Qt's reaches standard error.
TEST_F(Unattended, MessagesNameTheirCause) {
  const std::string table = dir_.File("Podjetje.db");
  WriteCompanyTable(table, {{"Drugo", "127.0.0.1", "no_such_company_db"}});
  WriteHives(dir_, table);
  Result r = Datefix({"/A"}, {"XDG_RUNTIME_DIR="});
  RecordProperty("company", r.output);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(Has(r.output, "Podjetje \"Drugo\" (row 1, ServerName \"127.0.0.1\", DatabaseName \"no_such_company_db\"): "))
      << r.output;
  EXPECT_FALSE(Has(r.output, "QStandardPaths")) << r.output;

  FILE* f = fopen(table.c_str(), "w");
  fputs("no table", f);
  fclose(f);
  r = Datefix({"/A", "/SN=127.0.0.1", "/DN=db1"});
  RecordProperty("unreadable", r.output);
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_TRUE(Has(r.output, "Company table " + table + " cannot be read: ")) << r.output;
}

}  // namespace
