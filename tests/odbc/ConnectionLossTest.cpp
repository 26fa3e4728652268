// The connection-loss step of EODBC: runs once the last copy of the exception is released.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <unistd.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THenv.h>
#include <quorvel/odbc/THstmt.h>

using namespace quorvel;

using coretest::UseServerCredentials;

namespace {

class ConnectionLoss : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!coretest::HaveServer()) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server";
    conn.SetDataSource("selvar_db1");
    UseServerCredentials(conn);
    conn.AfterDisconnect = [this](TComponent*) { ++disconnects; };
    Environment().Error().OnConnectionLoss = [this](THbase* s) {
      ++losses;
      lossSender = s;
    };
    conn.Connect();
  }
  void TearDown() override {
    if (EnvironmentIfAny()) {
      Environment().Error().OnConnectionLoss = nullptr;
      Environment().Error().SetTerminateOnConnectionLoss(true);
    }
  }
  EODBC Error(const std::vector<std::string>& states, THbase* source = nullptr) {
    std::vector<TErrorRec> records;
    for (const auto& s : states) records.push_back({s, 0, "state " + s});
    return EODBC(source ? source : &conn, SQL_ERROR, records);
  }

  int disconnects = 0;
  int losses = 0;
  THbase* lossSender = nullptr;
  THdbc conn;  // after the counters: its destruction still reports to them
};

// A statement-like object: its lost connection is its parent's.
class FakeStatement : public THbase {
 public:
  explicit FakeStatement(THdbc* c) : conn_(c) {}
  THbase* ConnectionLossTarget() override { return conn_; }

 private:
  THdbc* conn_;
};

}  // namespace

TEST_F(ConnectionLoss, ClassZeroEightTerminatesAfterTheHandler) {
  struct Case {
    std::vector<std::string> states;
    bool terminates;
  };
  const Case cases[] = {
      {{"08S01"}, true},
      {{"01000", "08001"}, true},  // any record, not only the first
      {{"HY008"}, false},          // "08" elsewhere than at the start
      {{"57P01"}, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.states.back());
    conn.Connect();
    losses = disconnects = 0;
    try {
      throw Error(k.states);
    } catch (const EODBC& e) {
      EXPECT_TRUE(conn.Connected());  // not while the handler runs
      EXPECT_EQ(e.Source(), &conn);
    }
    EXPECT_EQ(conn.Connected(), !k.terminates);
    EXPECT_EQ(conn.Initialized(), !k.terminates);
    EXPECT_EQ(losses, k.terminates ? 1 : 0);
    EXPECT_EQ(disconnects, k.terminates ? 1 : 0);
  }
  // The next use reconnects.
  conn.Connect();
  EXPECT_TRUE(conn.Connected());
}

TEST_F(ConnectionLoss, RunsOnceWhenCopiedOrRethrown) {
  std::exception_ptr kept;
  try {
    try {
      try {
        throw Error({"08S01"});
      } catch (const EODBC&) {
        throw;  // the same object
      }
    } catch (const EODBC& e) {
      EODBC copy = e;
      try {
        throw copy;  // a copy
      } catch (const EODBC&) {
        kept = std::current_exception();
      }
      EXPECT_TRUE(conn.Connected());
    }
  } catch (...) {
    ADD_FAILURE() << "escaped";
  }
  EXPECT_TRUE(conn.Connected());  // a copy is still held
  EXPECT_EQ(losses, 0);
  kept = nullptr;
  EXPECT_FALSE(conn.Connected());
  EXPECT_FALSE(conn.Initialized());
  EXPECT_EQ(losses, 1);
  EXPECT_EQ(disconnects, 1);
  EXPECT_EQ(lossSender, &conn);
}

TEST_F(ConnectionLoss, StatementSourceTerminatesItsConnection) {
  FakeStatement stmt(&conn);
  { EODBC e = Error({"08S01"}, &stmt); }
  EXPECT_FALSE(conn.Initialized());
  EXPECT_EQ(lossSender, &stmt);
}

TEST_F(ConnectionLoss, SettingOffOnlyTellsTheHook) {
  Environment().Error().SetTerminateOnConnectionLoss(false);
  { EODBC e = Error({"08S01"}); }
  EXPECT_TRUE(conn.Connected());
  EXPECT_EQ(losses, 1);
}

// Only the source's own connection: the others may belong to other threads.
TEST_F(ConnectionLoss, SourceGoneBeforeTheErrorTerminatesItsConnectionOnly) {
  THdbc other;
  other.SetDataSource("selvar_db1");
  UseServerCredentials(other);
  other.Connect();
  std::unique_ptr<EODBC> e;
  {
    auto doomed = std::make_unique<FakeStatement>(&conn);
    e = std::make_unique<EODBC>(doomed.get(), SQL_ERROR, std::vector<TErrorRec>{{"08S01", 0, "gone"}});
  }
  EXPECT_EQ(e->Source(), nullptr);  // never dangles
  e.reset();
  EXPECT_FALSE(conn.Connected());
  EXPECT_TRUE(other.Connected());
  EXPECT_EQ(losses, 1);
  EXPECT_EQ(lossSender, nullptr);

  // A connection that is itself gone leaves nothing to terminate.
  {
    auto doomed = std::make_unique<THdbc>();
    doomed->SetDataSource("selvar_db1");
    UseServerCredentials(*doomed);
    doomed->Connect();
    e = std::make_unique<EODBC>(doomed.get(), SQL_ERROR, std::vector<TErrorRec>{{"08S01", 0, "gone"}});
  }
  e.reset();
  EXPECT_TRUE(other.Connected());
  EXPECT_EQ(losses, 2);
}

TEST_F(ConnectionLoss, DeclinedErrorRunsNoStep) {
  Environment().Error().OnError = [](THbase*, EODBC&) { return false; };
  // The driver manager's own state for a connect on an open connection is 08002.
  SQLRETURN rc = SQLConnect(conn.RawHandle(), (SQLCHAR*)"selvar_db1", SQL_NTS, nullptr, 0, nullptr, 0);
  EXPECT_NO_THROW(conn.CheckRetCode(rc));
  Environment().Error().OnError = nullptr;
  EXPECT_TRUE(conn.Connected());
  EXPECT_EQ(losses, 0);
}

// A statement on a connection whose server process was ended: the error is raised for the
// statement, and its connection is terminated once the handler has ignored it.
TEST_F(ConnectionLoss, LostBackendUnderAStatement) {
  int beforeConnect = 0;
  conn.BeforeConnect = [this, &beforeConnect](TComponent*) {
    ++beforeConnect;
    conn.SetUserName(coretest::Env("SELVAR_PG_USER"));
    conn.SetPassword(coretest::Env("SELVAR_PG_PASSWORD"));
  };
  const std::string tag = "selvar_core_loss_" + std::to_string(getpid());
  THstmt st;
  st.SetHdbc(&conn);
  st.SetSQL("SET application_name = '" + tag + "'");
  st.Execute();
  st.Close();

  THdbc killer;
  killer.SetDataSource("selvar_db1");
  UseServerCredentials(killer);
  THstmt kill;
  kill.SetHdbc(&killer);
  kill.SetSQL("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" +
              tag + "'");
  kill.Execute();
  kill.Close();

  // The first statement on the dead link reports 57P01, the next one 08S01.
  std::vector<std::string> seen;
  for (int attempt = 0; attempt < 3 && conn.Initialized(); ++attempt) {
    st.SetSQL("SELECT 1");
    try {
      st.Execute();
      st.Close();
    } catch (const EODBC& e) {
      seen.push_back(e.Errors()[0].SqlState);
      EXPECT_EQ(e.Source(), &st);
      EXPECT_TRUE(conn.Initialized());  // not while the handler runs
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"57P01", "08S01"}));
  EXPECT_FALSE(conn.Initialized());
  EXPECT_FALSE(st.Initialized());
  EXPECT_EQ(losses, 1);
  EXPECT_EQ(lossSender, &st);

  // The next statement reconnects, running BeforeConnect again.
  st.SetSQL("SELECT 1");
  st.Execute();
  EXPECT_TRUE(conn.Connected());
  EXPECT_EQ(beforeConnect, 1);
}
