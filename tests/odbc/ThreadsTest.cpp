// One connection per thread: eight threads, each with a connection and statements of its own,
// create the environment together, then insert arrays, fetch, change rows and meet errors at
// the same time. scripts/test-threads runs this under ThreadSanitizer.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <atomic>
#include <future>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "StmtTestSupport.h"
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THenv.h>
#include <quorvel/odbc/THstmt.h>

using namespace quorvel;
using namespace stmttest;

namespace {

constexpr int kThreads = 8;
constexpr int kRows = 500;

void Check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

int64_t Sum(THdbc& db, const std::string& table) {
  THstmt s(db, "SELECT id, amount FROM " + table);
  int64_t total = 0;
  for (const TRow& row : s.Rows()) total += row.Get<int>(2);
  return total;
}

// One thread's work on its own connection.
void Work(int thread) {
  THdbc db;
  UseServer(db);
  const std::string table = UniqueName("threads");
  Exec(db, "CREATE TABLE " + table + " (id integer PRIMARY KEY, amount integer)");
  std::vector<int> ids(kRows), amounts(kRows);
  std::iota(ids.begin(), ids.end(), 1);
  for (int round = 0; round < 3; ++round) {
    std::fill(amounts.begin(), amounts.end(), thread + round);
    THstmt insert(db, "INSERT INTO " + table + " VALUES (?, ?)");
    insert.BindArray(1, ids);
    insert.BindArray(2, amounts);
    insert.Execute();
    const int64_t inserted = int64_t{kRows} * (thread + round);
    Check(Sum(db, table) == inserted, "sum after the insert");

    // Row operations: the first 20 rows doubled through a static cursor.
    THstmt rows;
    rows.SetHdbc(&db);
    rows.SetCursorType(SQL_CURSOR_STATIC);
    rows.SetConcurrencyType(SQL_CONCUR_VALUES);
    rows.SetSQL("SELECT id, amount FROM " + table + " WHERE id <= 20 ORDER BY id");
    rows.Execute();
    while (rows.FetchNext()) {
      rows.SetColInteger(2, rows.ColInteger(2) * 2);
      rows.Update();
    }
    rows.Close();
    Check(Sum(db, table) == inserted + 20 * (thread + round), "sum after the updates");

    try {
      Exec(db, "SELECT * FROM " + table + "_missing");
      Check(false, "a missing table raised nothing");
    } catch (const EODBC& e) {
      Check(e.SqlState() == "42P01", "missing table: " + e.Message());
    }
    Exec(db, "DELETE FROM " + table);
  }
  Exec(db, "DROP TABLE " + table);
}

TEST(Threads, EightConnectionsWorkAtOnce) {
  STMT_REQUIRE_SERVER();
  ReleaseEnvironment();  // the threads' first connections create it together
  std::atomic<int> ready{0};
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      try {
        Work(t);
      } catch (const std::exception& e) {
        failures[static_cast<size_t>(t)] = e.what();
      }
    });
  for (std::thread& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[static_cast<size_t>(t)], "") << "thread " << t;
  EXPECT_EQ(Environment().Children().Count(), 0);
}

// A thread that terminates a connection quietly silences only its own failures.
TEST(Threads, QuietTerminationLeavesOtherThreadsErrorsRaised) {
  TempPath quietFile(".db"), otherFile(".db");
  THdbc quiet;
  UseSqlite(quiet, quietFile.str());
  quiet.Connect();
  std::promise<void> entered, release;
  quiet.OnTerminate = [&](TComponent*) {
    entered.set_value();
    release.get_future().wait();
  };
  std::thread terminating([&] { TerminateQuietly(quiet); });
  entered.get_future().wait();
  THdbc db;
  UseSqlite(db, otherFile.str());
  EXPECT_THROW(Exec(db, "SELECT * FROM missing"), EODBC);
  release.set_value();
  terminating.join();
  quiet.OnTerminate = nullptr;
  EXPECT_FALSE(quiet.Connected());
}

}  // namespace
