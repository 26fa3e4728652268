// The correction run in this process with companies at once (/J=2), stopped by SIGTERM on the
// signal's own thread or by a company that fails, against the test server. No Qt: it is what
// scripts/test-threads runs under ThreadSanitizer.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "app/CorrectionRun.h"
#include "app/InterruptSignals.h"
#include "app/RunComponents.h"
#include "app/StandardErrorObserver.h"
#include "tests/app/ToolTestSupport.h"
#include <quorvel/framework/TComponent.h>
#include <quorvel/odbc/THdbc.h>

using namespace selvar;
using namespace tooltest;

namespace {

// The tool's observer, and what it was told; the ends are read from the test's thread as well.
class TRecorder : public TStandardErrorObserver {
 public:
  void CompanyStarted(const TCompanyProgress& p) override {
    TStandardErrorObserver::CompanyStarted(p);
    Started.push_back(p.Target.Company);
  }
  void CompanyEnded(const TCompanyProgress& p) override {
    TStandardErrorObserver::CompanyEnded(p);
    std::lock_guard lock(mutex_);
    ended_.push_back(p.Target.Company);
  }
  std::vector<std::string> Ended() const {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  std::vector<std::string> Started;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> ended_;
};

// Four companies whose databases hold a table a (a time column that the server refuses to
// move, a date to move) and a table z whose UPDATE waits until the test says go (for half a
// minute at most); the run keeps a journal, which the companies share.
class RunInProcess : public testing::Test {
 protected:
  void SetUp() override {
    if (!HaveServer()) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server";
    for (int i = 0; i < 4; ++i) {
      databases_.push_back(std::make_unique<ScratchDatabase>("datefix_inproc"));
      databases_.back()->Run(
          "CREATE TABLE a (k int PRIMARY KEY, t time, d date); INSERT INTO a VALUES (1, '10:00', '2050-06-15');"
          "CREATE TABLE z (k int PRIMARY KEY, d date); INSERT INTO z VALUES (1, '2060-01-01');"
          "CREATE TABLE go (ok boolean); INSERT INTO go VALUES (false);"
          "CREATE FUNCTION hold() RETURNS trigger LANGUAGE plpgsql AS "
          "$$BEGIN FOR i IN 1..3000 LOOP EXIT WHEN (SELECT ok FROM go); PERFORM pg_sleep(0.01); END LOOP;"
          " RETURN NULL; END$$;"
          "CREATE TRIGGER hold BEFORE UPDATE ON z FOR EACH STATEMENT EXECUTE FUNCTION hold();");
    }
    components_.Database->SetUserName(Env("SELVAR_PG_USER"));
    components_.Database->SetPassword(Env("SELVAR_PG_PASSWORD"));
    run_.Options().Jobs = 2;
    run_.Options().JournalPath = dir_.File("run.journal");
  }

  // Company i is "Podjetje i+1".
  std::vector<TRunTarget> Targets() const {
    std::vector<TRunTarget> targets;
    for (size_t i = 0; i < databases_.size(); ++i)
      targets.push_back(
          TRunTarget{static_cast<int>(i + 1), "Podjetje " + std::to_string(i + 1), "127.0.0.1", databases_[i]->Name(), ""});
    return targets;
  }

  // Runs on a thread of its own, as the tool's main thread; ended_ gets the message it ends with.
  void Start(std::vector<TRunTarget> targets) {
    thread_ = std::thread([this, targets = std::move(targets)] {
      try {
        run_.Run(targets);
      } catch (const std::exception& e) {
        ended_ = e.what();
      }
    });
  }

  // Waits until the UPDATE of z runs in `count` of the databases.
  bool AwaitHeldUpdates(int count) const {
    std::string names;
    for (const auto& db : databases_) names += (names.empty() ? "'" : ", '") + db->Name() + "'";
    return AwaitSessions("datname IN (" + names + ") AND query LIKE '%UPDATE %\"z\" SET%'", count);
  }

  // The outcomes as "company table column outcome message".
  std::vector<std::string> Outcomes() const {
    std::vector<std::string> lines;
    for (const TColumnOutcome& o : run_.Outcomes())
      lines.push_back(o.Company + " " + o.Table + " " + o.Column + " " + OutcomeName(o.Outcome) + " " + o.Message);
    return lines;
  }

  TempDir dir_;
  std::vector<std::unique_ptr<ScratchDatabase>> databases_;
  quorvel::TComponent owner_{nullptr};
  TRunComponents components_ = CreateRunComponents(&owner_);
  TRecorder observer_;
  TCorrectionRun run_{components_, observer_};
  std::thread thread_;
  std::string ended_;
};

const std::string kUncounted = "a t not corrected the run stopped before the final count: ERROR: ";

TEST_F(RunInProcess, SignalStopsTheCompaniesUnderWay) {
  // Blocks SIGTERM in this thread and every thread started after it, as the tool does.
  auto signals = std::make_unique<TInterruptSignals>();
  signals->SetHandler([this](int signal) { run_.Interrupt(signal); });
  Start(Targets());
  EXPECT_TRUE(AwaitHeldUpdates(2));
  kill(getpid(), SIGTERM);
  thread_.join();
  signals.reset();

  EXPECT_EQ(ended_, "The run was interrupted by SIGTERM; the report holds what was done.");
  const std::vector<std::string> lines = Outcomes();
  ASSERT_EQ(lines.size(), 10u) << testing::PrintToString(lines);
  for (int i = 0; i < 2; ++i) {
    const std::string company = "Podjetje " + std::to_string(i + 1) + " ";
    EXPECT_EQ(lines[4 * i + 0], company + "a d corrected ");
    EXPECT_EQ(lines[4 * i + 1].substr(0, company.size() + kUncounted.size()), company + kUncounted);
    EXPECT_EQ(lines[4 * i + 2], company + "z d not corrected cancelled");
    EXPECT_EQ(lines[4 * i + 3], company + "z  stopped interrupted by SIGTERM");
    EXPECT_EQ(databases_[i]->Run("SELECT d FROM a; SELECT d FROM z"), "1950-06-15\n2060-01-01");
  }
  EXPECT_EQ(lines[8], "Podjetje 3   not started interrupted by SIGTERM");
  EXPECT_EQ(lines[9], "Podjetje 4   not started interrupted by SIGTERM");
  EXPECT_EQ(databases_[3]->Run("SELECT d FROM a; SELECT d FROM z"), "2050-06-15\n2060-01-01");
  EXPECT_EQ(observer_.Started.size(), 2u);
  EXPECT_EQ(observer_.Ended().size(), 2u);
  // The shared journal takes back the cancelled UPDATEs' rows.
  const std::string journal = ReadFile(dir_.File("run.journal"));
  for (int i = 0; i < 2; ++i)
    EXPECT_TRUE(Has(journal, databases_[i]->Name() + "\tpublic\tz\td\tnot committed: ")) << journal;
}

TEST_F(RunInProcess, FailedCompanyStopsTheOthersAfterTheirStatement) {
  Start(Targets());
  // Company 2 loses its session while both hold in z; company 1's UPDATE then ends, and no
  // other statement starts.
  EXPECT_TRUE(AwaitHeldUpdates(2));
  Psql("postgres", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                       databases_[1]->Name() + "' AND query LIKE '%UPDATE %'");
  for (int i = 0; i < 400 && observer_.Ended().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(observer_.Ended(), std::vector<std::string>{"Podjetje 2"});
  databases_[0]->Run("UPDATE go SET ok = true");
  thread_.join();

  const std::string failed = "Podjetje \"Podjetje 2\" (row 2, ServerName \"127.0.0.1\", DatabaseName \"" +
                             databases_[1]->Name() + "\")";
  EXPECT_TRUE(ended_.starts_with(failed + ": ")) << ended_;
  const std::vector<std::string> lines = Outcomes();
  ASSERT_EQ(lines.size(), 9u) << testing::PrintToString(lines);
  const std::string stopped = "the run stopped: " + failed + " failed";
  EXPECT_EQ(lines[0], "Podjetje 1 a d corrected ");
  EXPECT_TRUE(lines[1].starts_with("Podjetje 1 " + kUncounted)) << lines[1];
  EXPECT_EQ(lines[2], "Podjetje 1 z d corrected ");
  EXPECT_EQ(lines[3], "Podjetje 1 z  stopped " + stopped);
  EXPECT_EQ(lines[4], "Podjetje 2 a d corrected ");
  EXPECT_TRUE(lines[5].starts_with("Podjetje 2 " + kUncounted)) << lines[5];
  EXPECT_EQ(lines[6], "Podjetje 2 z  stopped " + ended_);
  EXPECT_EQ(lines[7], "Podjetje 3   not started " + stopped);
  EXPECT_EQ(lines[8], "Podjetje 4   not started " + stopped);
  EXPECT_EQ(databases_[0]->Run("SELECT d FROM a; SELECT d FROM z"), "1950-06-15\n1960-01-01");
  EXPECT_EQ(databases_[1]->Run("SELECT d FROM z"), "2060-01-01");
  EXPECT_EQ(databases_[2]->Run("SELECT d FROM a; SELECT d FROM z"), "2050-06-15\n2060-01-01");
}

}  // namespace
