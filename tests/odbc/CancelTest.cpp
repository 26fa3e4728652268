// THstmt::Cancel from another thread: the running execution ends with HY008 and the statement
// stays usable; a Cancel while nothing executes changes nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "StmtTestSupport.h"
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

using namespace quorvel;
using namespace stmttest;
using Clock = std::chrono::steady_clock;

namespace {

int QueryInt(THstmt& s, const std::string& sql) {
  s.SetSQL(sql);
  s.Execute();
  EXPECT_TRUE(s.FetchNext());
  int value = s.ColInteger(1);
  s.Close();
  return value;
}

// Calls `stmt.Cancel()` from a thread of its own once the server shows the backend `pid` in
// pg_sleep, watching through a connection of that thread.
class SleepCanceller {
 public:
  SleepCanceller(THstmt& stmt, int pid) : thread_([this, &stmt, pid] { Run(stmt, pid); }) {}
  ~SleepCanceller() {
    if (thread_.joinable()) thread_.join();
  }
  // When Cancel was called; the epoch when the sleep was never seen.
  Clock::time_point Join() {
    thread_.join();
    return cancelled_;
  }

 private:
  void Run(THstmt& stmt, int pid) {
    THdbc watch;
    UseServer(watch);
    THstmt w;
    w.SetHdbc(&watch);
    const std::string sleeping = "SELECT count(*) FROM pg_stat_activity WHERE pid = " +
                                 std::to_string(pid) + " AND wait_event = 'PgSleep'";
    for (auto end = Clock::now() + std::chrono::seconds(20); Clock::now() < end;) {
      if (QueryInt(w, sleeping) == 1) {
        cancelled_ = Clock::now();
        stmt.Cancel();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  Clock::time_point cancelled_{};
  std::thread thread_;
};

TEST(StmtCancel, EndsAnExecutionWithinTwoSecondsAndTheStatementRunsAgain) {
  STMT_REQUIRE_SERVER();
  for (const char* declareFetch : {"1", "0"}) {
    SCOPED_TRACE(std::string("UseDeclareFetch=") + declareFetch);
    THdbc db;
    UseServer(db);
    db.Attributes().Add(std::string("UseDeclareFetch=") + declareFetch);
    THstmt s;
    s.SetHdbc(&db);
    const int pid = QueryInt(s, "SELECT pg_backend_pid()");
    s.SetSQL("SELECT pg_sleep(30)");
    // Twice: the statement cancelled once runs (and sleeps) again.
    for (int round = 1; round <= 2; ++round) {
      SleepCanceller canceller(s, pid);
      bool executed = false;
      try {
        s.Execute();
        executed = true;
        s.FetchNext();
        ADD_FAILURE() << "round " << round << ": not cancelled";
      } catch (const EODBC& e) {
        const Clock::time_point raised = Clock::now();
        const Clock::time_point cancelled = canceller.Join();
        ASSERT_NE(cancelled, Clock::time_point()) << "the statement was never seen sleeping";
        EXPECT_LT(raised - cancelled, std::chrono::seconds(2)) << "round " << round;
        EXPECT_EQ(e.SqlState(), "HY008");
        ASSERT_GE(e.Count(), 2);
        EXPECT_EQ(e.Errors()[1].SqlState, "57014");  // the driver's own record follows
        EXPECT_FALSE(executed) << e.Message();
      }
    }
    EXPECT_EQ(QueryInt(s, "SELECT 42"), 42);
    EXPECT_TRUE(db.Connected());
  }
}

TEST(StmtCancel, WhileNothingExecutesChangesNothing) {
  THstmt unallocated;
  unallocated.Cancel();  // no handle: nothing to do

  STMT_REQUIRE_SERVER();
  THdbc db;
  UseServer(db);  // declare/fetch: rows 101 to 200 come with the second fetch, which sleeps
  THstmt s;
  s.SetHdbc(&db);
  const int pid = QueryInt(s, "SELECT pg_backend_pid()");
  s.SetSQL("SELECT x, pg_sleep(CASE WHEN x = 150 THEN 1 ELSE 0 END) FROM generate_series(1, 200) x");
  s.Execute();
  ASSERT_TRUE(s.FetchNext());
  s.Cancel();  // between fetches
  int rows = 1;
  {
    SleepCanceller canceller(s, pid);  // during a fetch
    while (s.FetchNext()) ++rows;
    EXPECT_NE(canceller.Join(), Clock::time_point());
  }
  EXPECT_EQ(rows, 200);
  s.Cancel();
  // A later failure is reported as what it is, not as a cancellation.
  s.SetSQL("SELECT 1 / 0");
  try {
    s.Execute();
    ADD_FAILURE() << "division by zero passed";
  } catch (const EODBC& e) {
    EXPECT_EQ(e.SqlState(), "22012");
  }
  EXPECT_EQ(QueryInt(s, "SELECT 7"), 7);
}

TEST(StmtCancel, InterruptsSqlite) {
  TempPath file(".db");
  THdbc db;
  UseSqlite(db, file.str());
  THstmt s;
  s.SetHdbc(&db);
  s.SetSQL(
      "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
      "SELECT count(*) FROM c");
  // SQLite interrupts only what runs: asked again until the statement has ended.
  std::atomic<bool> done{false};
  std::thread canceller([&] {
    while (!done) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      s.Cancel();
    }
  });
  std::string state = "(no error)";
  std::string driverMessage;
  try {
    s.Execute();
    s.FetchNext();
  } catch (const EODBC& e) {
    state = e.SqlState();
    if (e.Count() > 1) driverMessage = e.Errors()[1].ErrorMsg;
  }
  done = true;
  canceller.join();
  EXPECT_EQ(state, "HY008");
  EXPECT_NE(driverMessage.find("interrupted"), std::string::npos) << driverMessage;
  EXPECT_EQ(QueryInt(s, "SELECT 5"), 5);
}

}  // namespace
