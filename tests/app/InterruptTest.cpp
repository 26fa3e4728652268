// selvar-datefix /A stopped by SIGTERM or SIGINT while an UPDATE runs: the statement is
// cancelled, the report keeps what was done, and a rerun converges.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/app/ToolTestSupport.h"

using namespace selvar;
using namespace tooltest;

namespace {

// Starts the tool unattended with standard output and error into `output`.
pid_t Start(const std::vector<std::string>& arguments, const std::string& output) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<char*> argv{const_cast<char*>(kDatefix.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kDatefix.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits until a session of the database runs a statement like `pattern` (LIKE), and, with
// `blocked`, waits for a lock in it; false when none does.
bool AwaitStatement(const ScratchDatabase& db, const std::string& pattern, bool blocked = false) {
  return AwaitSessions("datname = '" + db.Name() + "' AND query LIKE '" + pattern + "'" +
                       (blocked ? " AND wait_event_type = 'Lock'" : ""));
}

struct Signal {
  int number;
  const char* name;
  int status;
};

class Interrupt : public testing::TestWithParam<Signal> {};

TEST_P(Interrupt, CancelsTheRunningUpdateAndKeepsTheReport) {
  TOOL_REQUIRE_SERVER();
  const Signal signal = GetParam();
  TempDir dir;
  ScratchDatabase db("datefix_int");
  // Table a is corrected first; z's UPDATE then sleeps as long as `pause` says.
  db.Run("CREATE TABLE a (d date); INSERT INTO a VALUES ('2050-06-15');"
         "CREATE TABLE z (d date); INSERT INTO z VALUES ('2060-01-01');"
         "CREATE TABLE pause (seconds float); INSERT INTO pause VALUES (60);"
         "CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS "
         "$$BEGIN PERFORM pg_sleep((SELECT seconds FROM pause)); RETURN NULL; END$$;"
         "CREATE TRIGGER slow BEFORE UPDATE ON z FOR EACH STATEMENT EXECUTE FUNCTION slow();");
  const std::string table = dir.File("Podjetje.db");
  WriteCompanyTable(table, {{"Prvo", "127.0.0.1", db.Name()}});
  WriteHives(dir, table);
  const std::string report = dir.File("report.csv");
  const std::string output = dir.File("output.txt");

  const pid_t pid = Start({"/A", "/REPORT=" + report}, output);
  ASSERT_TRUE(AwaitStatement(db, "UPDATE %\"z\" SET%")) << ReadFile(output);

  const auto sent = std::chrono::steady_clock::now();
  kill(pid, signal.number);
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  const std::string said = ReadFile(output);
  ASSERT_TRUE(WIFEXITED(status)) << said;
  EXPECT_EQ(WEXITSTATUS(status), signal.status) << said;
  EXPECT_LT(seconds, 5.0);
  EXPECT_NE(said.find(std::string("The run was interrupted by ") + signal.name), std::string::npos) << said;

  const std::string csv = ReadFile(report);
  const std::string row = "Prvo,127.0.0.1," + db.Name();
  EXPECT_NE(csv.find(row + ",public,a,d,corrected,1,\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(row + ",public,z,d,not corrected,0,cancelled\r\n"), std::string::npos) << csv;
  EXPECT_NE(csv.find(row + ",public,z,,stopped,0,interrupted by " + std::string(signal.name) + "\r\n"), std::string::npos)
      << csv;
  EXPECT_EQ(db.Run("SELECT d FROM a; SELECT d FROM z"), "1950-06-15\n2060-01-01");

  // A rerun corrects what was left and moves nothing twice.
  db.Run("UPDATE pause SET seconds = 0");
  std::string rerun;
  EXPECT_EQ(RunDatefix({"/A"}, rerun), 0) << rerun;
  EXPECT_EQ(db.Run("SELECT d FROM a; SELECT d FROM z"), "1950-06-15\n1960-01-01");
}

// A statement that will not be cancelled (it catches every cancel) holds the first signal's
// orderly stop; a second signal ends the process at once.
TEST(InterruptTwice, TheSecondSignalEndsTheProcessAtOnce) {
  TOOL_REQUIRE_SERVER();
  TempDir dir;
  ScratchDatabase db("datefix_int2");
  db.Run("CREATE TABLE z (d date); INSERT INTO z VALUES ('2060-01-01');"
         "CREATE FUNCTION stubborn() RETURNS trigger LANGUAGE plpgsql AS "
         "$$BEGIN LOOP BEGIN PERFORM pg_sleep(60); EXCEPTION WHEN query_canceled THEN NULL; END; END LOOP; END$$;"
         "CREATE TRIGGER stubborn BEFORE UPDATE ON z FOR EACH STATEMENT EXECUTE FUNCTION stubborn();");
  WriteHives(dir, "");
  const std::string output = dir.File("output.txt");
  const pid_t pid = Start({"/A", "/SN=127.0.0.1", "/DN=" + db.Name()}, output);
  ASSERT_TRUE(AwaitStatement(db, "UPDATE %\"z\" SET%")) << ReadFile(output);

  kill(pid, SIGTERM);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the first signal waits for the statement: " << ReadFile(output);
  const auto sent = std::chrono::steady_clock::now();
  kill(pid, SIGTERM);
  waitpid(pid, &status, 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count(), 2.0);
  ASSERT_TRUE(WIFEXITED(status)) << ReadFile(output);
  EXPECT_EQ(WEXITSTATUS(status), 143);
  EXPECT_EQ(db.Run("SELECT d FROM z"), "2060-01-01");
}

// Columns whose UPDATE the server refused wait for the count at the end of the database to
// say what remains; a stop before it reaches them keeps them in the log and the report,
// uncounted. The time columns refuse every form and every count.
class StopBeforeTheFinalCount : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveServer()) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server";
    WriteHives(dir_, "");
  }

  pid_t Start() const {
    return ::Start({"/A", "/SN=127.0.0.1", "/DN=" + db_.Name(), "/REPORT=" + Report()}, Output());
  }
  std::string Report() const { return dir_.File("report.csv"); }
  std::string Output() const { return dir_.File("output.txt"); }

  // Stops the tool with SIGTERM and checks that the time columns of `tables` are in the log
  // and the report, not corrected and not counted; returns the report.
  std::string StopAndCheck(pid_t pid, const std::vector<std::string>& tables) const {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string said = ReadFile(Output());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status << "\n" << said;
    const std::string csv = ReadFile(Report());
    const std::string uncounted = "the run stopped before the final count: ERROR: invalid input syntax for type time";
    for (const std::string& table : tables) {
      EXPECT_NE(csv.find(",public," + table + ",t,not corrected,0,\"" + uncounted), std::string::npos) << csv;
      EXPECT_NE(said.find("database " + db_.Name() + ", table " + table + ", column t: not corrected (" + uncounted),
                std::string::npos)
          << said;
    }
    EXPECT_NE(csv.find(",stopped,0,interrupted by SIGTERM\r\n"), std::string::npos) << csv;
    EXPECT_EQ(csv.find("remain"), std::string::npos) << csv;
    return csv;
  }

  TempDir dir_;
  ScratchDatabase db_{"datefix_int3"};
};

TEST_F(StopBeforeTheFinalCount, DuringAnUpdate) {
  // z's date column sleeps in its UPDATE, after z's time column was refused.
  db_.Run("CREATE TABLE a (t time); INSERT INTO a VALUES ('10:00');"
          "CREATE TABLE z (t time, d date); INSERT INTO z VALUES ('11:00', '2060-01-01');"
          "CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS "
          "$$BEGIN PERFORM pg_sleep(60); RETURN NULL; END$$;"
          "CREATE TRIGGER slow BEFORE UPDATE ON z FOR EACH STATEMENT EXECUTE FUNCTION slow();");
  const pid_t pid = Start();
  ASSERT_TRUE(AwaitStatement(db_, "UPDATE %\"z\" SET \"d\"%")) << ReadFile(Output());
  const std::string csv = StopAndCheck(pid, {"a", "z"});
  EXPECT_NE(csv.find(",public,z,d,not corrected,0,cancelled\r\n"), std::string::npos) << csv;
  EXPECT_EQ(db_.Run("SELECT t, d FROM z"), "11:00:00|2060-01-01");
}

TEST_F(StopBeforeTheFinalCount, DuringTheCount) {
  // z's UPDATE waits for a go; meanwhile a session asks for z whole, so that it gets z once the
  // UPDATE is done and holds it until it is told: the count of z waits until the stop cancels
  // it. a is counted before, column by column, and its time column ends "not applicable".
  db_.Run("CREATE TABLE a (t time); INSERT INTO a VALUES ('10:00');"
          "CREATE TABLE z (t time, d date); INSERT INTO z VALUES ('11:00', '2060-01-01');"
          "CREATE TABLE go (ok boolean, done boolean); INSERT INTO go VALUES (false, false);"
          "CREATE FUNCTION hold() RETURNS trigger LANGUAGE plpgsql AS "
          "$$BEGIN WHILE NOT (SELECT ok FROM go) LOOP PERFORM pg_sleep(0.01); END LOOP; RETURN NULL; END$$;"
          "CREATE TRIGGER hold BEFORE UPDATE ON z FOR EACH STATEMENT EXECUTE FUNCTION hold();");
  const pid_t pid = Start();
  ASSERT_TRUE(AwaitStatement(db_, "UPDATE %\"z\" SET \"d\"%")) << ReadFile(Output());
  std::thread locker([this] {
    db_.Run("DO $$BEGIN LOCK TABLE z; WHILE NOT (SELECT done FROM go) LOOP PERFORM pg_sleep(0.01); END LOOP; END$$");
  });
  EXPECT_TRUE(AwaitStatement(db_, "%LOCK TABLE z%", true));
  db_.Run("UPDATE go SET ok = true");
  EXPECT_TRUE(AwaitStatement(db_, "%SELECT COUNT(%\"z\"%", true)) << ReadFile(Output());
  const std::string csv = StopAndCheck(pid, {"z"});
  db_.Run("UPDATE go SET done = true");
  locker.join();
  EXPECT_NE(csv.find(",public,a,t,not applicable,0,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(",public,z,d,corrected,1,\r\n"), std::string::npos) << csv;
  EXPECT_EQ(db_.Run("SELECT t, d FROM z"), "11:00:00|1960-01-01");
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt,
                         testing::Values(Signal{SIGTERM, "SIGTERM", 143}, Signal{SIGINT, "SIGINT", 130}),
                         [](const testing::TestParamInfo<Signal>& info) { return std::string(info.param.name); });

}  // namespace
