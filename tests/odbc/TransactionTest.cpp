// Transactions on a connection and the guard that rolls back unless committed, on SQLite and
// on the test server. A second connection tells what was committed.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "StmtTestSupport.h"
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TTransaction.h>

using namespace quorvel;
using namespace quorvel::stmttest;

namespace {

enum class Backend { Sqlite, Server };

// Runs every test once per backend. The table is created in SetUp on the fixture's own connection
// db_.
class TransactionTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::Server) {
      STMT_REQUIRE_SERVER();
      // The server's tables persist between tests, so each test takes a new name. The SQLite file
      // is new for each test, so the default "t" serves.
      table_ = UniqueName("tx");
    } else {
      file_ = std::make_unique<TempPath>(".db");
    }
    Use(db_);
    Exec(db_, "CREATE TABLE " + table_ + " (id INTEGER)");
  }
  void TearDown() override {
    // The server table is dropped only if the test left db_ connected with auto-commit on. Tests
    // that disconnect or change auto-commit restore both at their end.
    if (GetParam() == Backend::Server && !table_.empty() && db_.Connected() && db_.AutoCommit())
      Exec(db_, "DROP TABLE " + table_);
  }

  void Use(THdbc& db) {
    if (GetParam() == Backend::Server) {
      UseServer(db);
    } else {
      UseSqlite(db, file_->str());
    }
  }
  void Insert(THdbc& db) { Exec(db, "INSERT INTO " + table_ + " VALUES (1)"); }
  // The rows that a second connection sees.
  int CommittedRows() {
    THdbc other;
    Use(other);
    THstmt s;
    s.SetHdbc(&other);
    s.SetSQL("SELECT COUNT(*) FROM " + table_);
    s.Execute();
    s.FetchNext();
    return s.ColInteger(1);
  }

  std::unique_ptr<TempPath> file_;
  std::string table_ = "t";
  THdbc db_;
};

// The guard turns auto-commit off while it is active. Commit ends the guard and turns auto-commit
// back on.
TEST_P(TransactionTest, CommittedWorkIsSeenByAnotherConnectionOnlyAfterCommit) {
  {
    TTransaction tx(db_);
    EXPECT_FALSE(db_.AutoCommit());
    Insert(db_);
    EXPECT_EQ(CommittedRows(), 0);
    tx.Commit();
    EXPECT_FALSE(tx.Active());
    EXPECT_TRUE(db_.AutoCommit());
  }
  EXPECT_EQ(CommittedRows(), 1);
}

// Leaving the scope without Commit rolls back and restores auto-commit.
TEST_P(TransactionTest, GuardRollsBackWhenLeftWithoutCommit) {
  {
    TTransaction tx(db_);
    Insert(db_);
  }
  EXPECT_EQ(CommittedRows(), 0);
  EXPECT_TRUE(db_.AutoCommit());
  Insert(db_);  // auto-commit is back
  EXPECT_EQ(CommittedRows(), 1);
}

// The guard's destructor runs during unwinding, so the half-done insert is rolled back before the
// exception reaches EXPECT_THROW.
TEST_P(TransactionTest, GuardRollsBackWhenAnExceptionLeavesTheScope) {
  EXPECT_THROW(
      {
        TTransaction tx(db_);
        Insert(db_);
        throw std::runtime_error("failed half way");
      },
      std::runtime_error);
  EXPECT_EQ(CommittedRows(), 0);
  EXPECT_TRUE(db_.AutoCommit());
}

TEST_P(TransactionTest, ExplicitRollbackEndsTheGuard) {
  TTransaction tx(db_);
  Insert(db_);
  tx.Rollback();
  EXPECT_EQ(CommittedRows(), 0);
  // After Rollback the guard is inactive, so Commit raises.
  EXPECT_THROW(tx.Commit(), EQuorvel);
  EXPECT_TRUE(db_.AutoCommit());
}

// An inner guard would commit the outer work: it is refused, and the outer one still rolls back.
TEST_P(TransactionTest, ASecondGuardOnTheConnectionIsRefused) {
  {
    // The inner guard's constructor must throw. ADD_FAILURE and Commit run only if it did not, and
    // the outer transaction stays open and uncommitted.
    TTransaction outer(db_);
    Insert(db_);
    try {
      TTransaction inner(db_);
      ADD_FAILURE() << "a nested transaction was opened";
      inner.Commit();
    } catch (const EQuorvel& e) {
      EXPECT_EQ(e.Message(), "The connection already has an open transaction; transactions do not nest.");
    }
    EXPECT_TRUE(db_.InTransaction());
    EXPECT_EQ(CommittedRows(), 0);
    outer.Rollback();
    EXPECT_FALSE(db_.InTransaction());
  }
  EXPECT_EQ(CommittedRows(), 0);
  TTransaction next(db_);  // a later one after the first has ended
  Insert(db_);
  next.Commit();
  EXPECT_EQ(CommittedRows(), 1);
}

TEST_P(TransactionTest, AutoCommitOffKeepsWorkOpenUntilCommitOrRollback) {
  db_.SetAutoCommit(false);
  Insert(db_);
  db_.Rollback();
  EXPECT_EQ(CommittedRows(), 0);
  Insert(db_);
  Insert(db_);
  db_.Commit();
  EXPECT_EQ(CommittedRows(), 2);
  Insert(db_);
  db_.SetAutoCommit(true);  // commits the open work
  // Rows counted: 0 after the rollback, 2 after the commit, then 3.
  EXPECT_EQ(CommittedRows(), 3);
}

// Auto-commit set while disconnected is kept and applied at Connect. Disconnect rolls back the
// open insert.
TEST_P(TransactionTest, AutoCommitSetWhileClosedAppliesAtConnectAndDisconnectRollsBack) {
  db_.Disconnect();
  db_.SetAutoCommit(false);
  db_.Connect();
  Insert(db_);
  db_.Disconnect();  // open work rolled back, not refused
  EXPECT_FALSE(db_.Connected());
  EXPECT_EQ(CommittedRows(), 0);
  db_.SetAutoCommit(true);
  // Reconnecting with auto-commit on lets TearDown drop the server table.
  db_.Connect();
}

TEST_P(TransactionTest, EndingATransactionOfAClosedConnectionRaises) {
  db_.Disconnect();
  EXPECT_THROW(db_.Commit(), EQuorvel);
  EXPECT_THROW(db_.Rollback(), EQuorvel);
  // Reconnects so TearDown finds the connection open.
  db_.Connect();
}

INSTANTIATE_TEST_SUITE_P(Drivers, TransactionTest,
                         ::testing::Values(Backend::Sqlite, Backend::Server),
                         [](const auto& info) {
                           return info.param == Backend::Server ? "Server" : "Sqlite";
                         });

}  // namespace
