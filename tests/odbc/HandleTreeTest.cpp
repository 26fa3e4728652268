// The handle tree: TChildren, the environment and its release.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/TChildren.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THenv.h>

using namespace quorvel;

using coretest::TraceRecorder;

namespace {

// A child that logs its termination and, like the real handle classes, leaves its parent's
// list when terminated (unless told to misbehave).
class TestChild : public THbase {
 public:
  TestChild(TChildren& list, std::vector<std::string>& log, std::string name, bool leaves = true)
      : list_(list), log_(log), leaves_(leaves) {
    SetName(std::move(name));
  }
  bool Terminate() override {
    THbase::Terminate();
    log_.push_back(Name());
    if (leaves_) list_.Remove(this);
    return true;
  }

 private:
  TChildren& list_;
  std::vector<std::string>& log_;
  bool leaves_;
};

}  // namespace

TEST(TChildren, TerminatesNewestFirstAndEmpties) {
  TChildren list;
  std::vector<std::string> log;
  EXPECT_TRUE(list.TerminateAll());  // empty: returns at once
  TestChild a(list, log, "a"), b(list, log, "b"), c(list, log, "c");
  list.Add(&a);
  list.Add(&b);
  list.Add(&c);
  TestChild stranger(list, log, "stranger");
  list.Remove(&stranger);  // not in the list: nothing happens
  EXPECT_EQ(list.Count(), 3);
  list.Remove(&b);
  EXPECT_FALSE(list.Contains(&b));
  list.Add(&b);
  EXPECT_TRUE(list.TerminateAll());
  EXPECT_EQ(log, (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_TRUE(list.Empty());
}

TEST(TChildren, ChildThatStaysRegisteredDoesNotLoopForever) {
  TChildren list;
  std::vector<std::string> log;
  TestChild sticky(list, log, "sticky", /*leaves=*/false), good(list, log, "good");
  list.Add(&good);
  list.Add(&sticky);
  list.TerminateAll();
  EXPECT_EQ(log, (std::vector<std::string>{"sticky", "good"}));
  EXPECT_TRUE(list.Empty());
}

TEST(TChildren, RemoveTakesOneNodePerCall) {
  TChildren list;
  std::vector<std::string> log;
  TestChild a(list, log, "a");
  list.Add(&a);
  list.Add(&a);
  list.Remove(&a);
  EXPECT_EQ(list.Count(), 1);
  list.Clear();  // the child is not touched
  EXPECT_TRUE(list.Empty());
  EXPECT_TRUE(log.empty());
}

TEST(Environment, IsOneObjectAllocatedOnce) {
  TraceRecorder trace;
  THenv& first = Environment();
  THenv& second = Environment();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(EnvironmentIfAny(), &first);
  EXPECT_LE(trace.CountOf("THenv.Create"), 1);
  EXPECT_TRUE(first.Initialized());
  EXPECT_NE(first.Handle(), nullptr);
  EXPECT_EQ(first.ConnectionPooling(), cpDefault);
  EXPECT_FALSE(first.SuppressErrors());

  SQLINTEGER version = 0;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLGetEnvAttr(first.Handle(), SQL_ATTR_ODBC_VERSION, &version, 0, nullptr)));
  EXPECT_EQ(version, SQL_OV_ODBC3);
}

TEST(Environment, ReleaseAndRecreate) {
  Environment();
  ReleaseEnvironment();
  EXPECT_EQ(EnvironmentIfAny(), nullptr);
  ReleaseEnvironment();  // twice: nothing
  THenv& again = Environment();
  EXPECT_TRUE(again.Initialized());
}

TEST(THenv, ReleaseHandleTwiceAndInitAgain) {
  THenv env;
  ASSERT_TRUE(env.Initialized());
  EXPECT_FALSE(env.Terminate());  // the handle stays
  EXPECT_TRUE(env.Initialized());
  EXPECT_TRUE(env.ReleaseHandle());
  EXPECT_FALSE(env.Initialized());
  EXPECT_EQ(env.Handle(), nullptr);
  EXPECT_TRUE(env.ReleaseHandle());  // nothing left: no call, no error
  EXPECT_TRUE(env.Terminate());
  EXPECT_TRUE(env.Init());
  EXPECT_TRUE(env.Initialized());
}

TEST(THenv, HooksRunAtInitAndTerminate) {
  std::vector<std::string> log;
  THenv env;
  env.OnInit = [&](TComponent* s) { log.push_back(s == &env ? "init" : "init?"); };
  env.OnTerminate = [&](TComponent* s) { log.push_back(s == &env ? "terminate" : "terminate?"); };
  env.ReleaseHandle();
  env.Init();
  EXPECT_EQ(log, (std::vector<std::string>{"terminate", "init"}));
  env.OnTerminate = nullptr;
}

TEST(THenv, DefaultPoolingNeverTouchesTheAttribute) {
  TraceRecorder trace;
  {
    THenv env;
    EXPECT_EQ(env.ConnectionPooling(), cpDefault);
    env.ReleaseHandle();
    env.Init();
    env.SetConnectionPooling(cpDefault);  // the current mode: nothing
  }
  EXPECT_EQ(trace.CountOf("THenv.ApplyConnectionPooling"), 0);
  EXPECT_EQ(trace.CountOf("THenv.ReleaseHandle"), 2);  // the explicit one and the destructor's
}

TEST(THenv, PoolingChangeReallocatesTheHandle) {
  THenv env;
  TraceRecorder trace;
  // The driver manager may refuse to read the process attribute (unixODBC does): that is
  // no error, the attribute is then left alone.
  for (TConnectionPooling mode : {cpOnePerDriver, cpOnePerEnv, cpOff, cpDefault}) {
    env.SetConnectionPooling(mode);
    EXPECT_EQ(env.ConnectionPooling(), mode);
    EXPECT_TRUE(env.Initialized());
    EXPECT_NE(env.Handle(), nullptr);
  }
  EXPECT_EQ(trace.CountOf("THenv.ReleaseHandle"), 4);
  EXPECT_EQ(trace.CountOf("THenv.ApplyConnectionPooling"), 3);
}

// An environment reports its own failures through its own checker: a failure while the
// process-wide environment does not exist must not create it.
TEST(THenv, OwnFailuresDoNotReachForTheProcessEnvironment) {
  ReleaseEnvironment();
  ASSERT_EQ(EnvironmentIfAny(), nullptr);
  {
    THenv env;
    try {
      env.CheckRetCode(SQL_INVALID_HANDLE);
      ADD_FAILURE() << "no EODBC";
    } catch (const EODBC& e) {
      EXPECT_EQ(e.Source(), &env);
      EXPECT_EQ(e.RetCode(), SQL_INVALID_HANDLE);
      EXPECT_EQ(e.Message(), "Invalid ODBC Handle");
    }
    env.SetSuppressErrors(true);
    EXPECT_NO_THROW(env.CheckRetCode(SQL_ERROR));
    EXPECT_EQ(env.LastRetCode(), SQL_ERROR);
  }
  EXPECT_EQ(EnvironmentIfAny(), nullptr);
}

// At program end the environment goes with errors suppressed, taking every open connection
// with it.
TEST(Environment, ReleasedAtProgramEnd) {
  if (!coretest::HaveServer()) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server";
  EXPECT_EXIT(
      {
        SetTraceHook([](const char* op) {
          if (std::string(op) == "ReleaseEnvironment" || std::string(op) == "THdbc.Disconnect")
            std::fprintf(stderr, "[%s]", op);
        });
        auto* c = new THdbc;  // never destroyed: the environment's release must close it
        c->SetDataSource("selvar_db1");
        coretest::UseServerCredentials(*c);
        c->Connect();
        std::exit(c->Connected() ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "\\[ReleaseEnvironment\\]\\[THdbc.Disconnect\\]");
}
