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
  const auto updating = [&] {
    return Psql("postgres", "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db.Name() +
                                "' AND state = 'active' AND query LIKE 'UPDATE %\"z\" SET%'") == "1";
  };
  for (int i = 0; i < 400 && !updating(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(updating()) << ReadFile(output);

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
  const auto updating = [&] {
    return Psql("postgres", "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + db.Name() +
                                "' AND state = 'active' AND query LIKE 'UPDATE %\"z\" SET%'") == "1";
  };
  for (int i = 0; i < 400 && !updating(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(updating()) << ReadFile(output);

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

INSTANTIATE_TEST_SUITE_P(Signals, Interrupt,
                         testing::Values(Signal{SIGTERM, "SIGTERM", 143}, Signal{SIGINT, "SIGINT", 130}),
                         [](const testing::TestParamInfo<Signal>& info) { return std::string(info.param.name); });

}  // namespace
