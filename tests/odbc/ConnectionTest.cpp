// The connection component against the test PostgreSQL server (driver "SQL Server").
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CoreTestSupport.h"
#include <quorvel/framework/Application.h>
#include <quorvel/odbc/ConnectStringValue.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THenv.h>
#include <quorvel/odbc/THstmt.h>

#include "tests/support/SilentListener.h"

using namespace quorvel;

using coretest::Env;
using coretest::RecordEvents;
using coretest::UseServerCredentials;
using Log = std::vector<std::string>;

namespace {

// A DSN connection as the tool's data-source mode makes it.
void TargetDsn(THdbc& c) {
  // With no attributes and no prompt, this setup takes the SQLConnect path, as the data-source
  // test asserts.
  c.SetDataSource("selvar_db1");
  UseServerCredentials(c);
}

// A DSN-less connection as the tool's server mode makes it.
void TargetServer(THdbc& c, const std::string& database = "db1") {
  c.SetDriver("SQL Server");
  // Clearing first makes a repeated call replace the earlier server and database instead of adding
  // to them.
  c.Attributes().Clear();
  c.Attributes().Add("SERVER=127.0.0.1");
  c.Attributes().Add("DATABASE=" + database);
  UseServerCredentials(c);
}

SQLUINTEGER ConnectAttr(THdbc& c, SQLINTEGER attr) {
  SQLUINTEGER v = 0;
  // Reads the attribute through the driver manager directly, not through the component, into a
  // 4-byte unsigned value. A failed read fails the test and returns 0.
  EXPECT_TRUE(SQL_SUCCEEDED(SQLGetConnectAttr(c.RawHandle(), attr, &v, 4, nullptr)));
  return v;
}

// Records the headline and the first record's SQLSTATE of each error dialog. Anything other than
// an EODBC with records is logged as "not EODBC".
class RecordingHooks : public TApplicationHooks {
 public:
  void ShowErrorDialog(const std::exception& e, const std::string& headline) override {
    headlines.push_back(headline);
    auto* odbc = dynamic_cast<const EODBC*>(&e);
    states.push_back(odbc && odbc->Count() ? odbc->Errors()[0].SqlState : "not EODBC");
  }
  Log headlines, states;
};

}  // namespace

TEST(THdbc, DefaultsAndDriverTable) {
  THdbc c;
  EXPECT_FALSE(c.Connected());
  EXPECT_FALSE(c.Initialized());
  EXPECT_EQ(c.IsolationLevel(), 2u);
  EXPECT_EQ(c.InfoPrompt(), 0);
  EXPECT_EQ(c.CursorLib(), 2u);
  EXPECT_EQ(c.Version(), "5.05");
  c.SetVersion("4.0");
  // SetVersion has no effect; the version stays at its fixed value.
  EXPECT_EQ(c.Version(), "5.05");
  EXPECT_EQ(c.DriverRecs().size(), 13u);

  // Both the driver name and the library part match without regard to case. Key gives back the
  // spelling stored in the table.
  TDriverRec* ms = c.FindDriverRec("microsoft sql server;SQLSRV32.DLL");
  ASSERT_NE(ms, nullptr);
  EXPECT_EQ(ms->Key, "Microsoft SQL Server;sqlsrv32.dll");
  EXPECT_EQ(ms->TimestampSize, 23);
  EXPECT_EQ(ms->TimestampScale, 3);
  EXPECT_EQ(ms->CharSize, 255);

  TDriverRec* sybase = c.FindDriverRec("SQL Server;sysybnt.dll");
  ASSERT_NE(sybase, nullptr);
  EXPECT_EQ(sybase->VarCharSize, 30);
  EXPECT_EQ(sybase->VarBinarySize, 8);

  TDriverRec* dflt = c.FindDriverRec("DEFAULT");
  ASSERT_NE(dflt, nullptr);
  EXPECT_EQ(dflt->LongVarCharSize, 2147483647);
  EXPECT_EQ(dflt->DecimalPrecision, 15);
  EXPECT_EQ(dflt->TimestampSize, 19);
  EXPECT_EQ(dflt->TimestampScale, 0);
  // A key missing from the table gives nullptr; FindDriverRec does not fall back to the DEFAULT
  // entry.
  EXPECT_EQ(c.FindDriverRec("PostgreSQL;psqlodbcw.so"), nullptr);
  EXPECT_EQ(c.FindDriverRec("dBase;odbcjt32.dll")->LongVarBinarySize, 1073741823);
  EXPECT_EQ(c.FindDriverRec("Adaptive Server Anywhere;dbodbc6w.dll")->VarBinarySize, 32767);
}

TEST(THdbc, ConnectStringAndChoiceOfCall) {
  struct Case {
    const char *dsn, *driver, *user, *password;
    std::vector<std::string> attributes;
    SQLUSMALLINT prompt;
    const char* expected;
    bool driverConnect;
  };
  // The pieces come in the order DSN, UID, PWD, DRIVER, then the attributes, and an empty user or
  // password is left out. SQLConnect is chosen only when there is a DSN, no attributes and prompt
  // 0; a driver, any attribute or a nonzero prompt switches to SQLDriverConnect. An empty
  // attribute line still adds an empty ";" piece.
  const Case cases[] = {
      {"", "", "", "", {}, 2, "", true},
      {"A", "B", "", "", {}, 0, "DSN=A;DRIVER=B;", true},
      {"selvar_db1", "", "u", "p", {}, 0, "DSN=selvar_db1;UID=u;PWD=p;", false},
      {"selvar_db1", "", "u", "p", {"X=1"}, 0, "DSN=selvar_db1;UID=u;PWD=p;X=1;", true},
      {"selvar_db1", "", "u", "p", {}, 1, "DSN=selvar_db1;UID=u;PWD=p;", true},
      {"", "SQL Server", "sa", "", {"SERVER=srv", "DATABASE=db"}, 0,
       "UID=sa;DRIVER=SQL Server;SERVER=srv;DATABASE=db;", true},
      {"", "SQL Server", "sa", "pw", {"SERVER=srv", "", "DATABASE=db"}, 0,
       "UID=sa;PWD=pw;DRIVER=SQL Server;SERVER=srv;;DATABASE=db;", true},
      // Values that would end or start a piece are enclosed in braces, keywords never.
      {"", "SQL Server", "sa", "x;DATABASE=other", {"SERVER=s}", "DATABASE= db", "NOEQUALS"}, 0,
       "UID=sa;PWD={x;DATABASE=other};DRIVER=SQL Server;SERVER={s}}};DATABASE={ db};NOEQUALS;", true},
  };
  for (const Case& k : cases) {
    THdbc c;
    c.SetDataSource(k.dsn);
    c.SetDriver(k.driver);
    c.SetUserName(k.user);
    c.SetPassword(k.password);
    for (const auto& a : k.attributes) c.Attributes().Add(a);
    c.SetInfoPrompt(k.prompt);
    EXPECT_EQ(c.BuildConnectString(), k.expected);
    EXPECT_EQ(c.UsesDriverConnect(), k.driverConnect) << k.expected;
  }
}

TEST(THdbc, ConnectStringValues) {
  struct Case {
    const char *value, *expected;
  };
  // Braces are added when a value contains ';', '=' or a brace, or starts or ends with white
  // space. Inside them each '}' is doubled, so "{a}b}" becomes "{{a}}b}}}", while a '{' is left as
  // is. Inner spaces and non-ASCII text pass unchanged.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"Šifra#č1", "Šifra#č1"},
      {"in side", "in side"},
      {"Ta;jno=1", "{Ta;jno=1}"},
      {"a=b", "{a=b}"},
      {"{a}b}", "{{a}}b}}}"},
      {"}", "{}}}"},
      {"{", "{{}"},
      {" lead", "{ lead}"},
      {"trail ", "{trail }"},
      {"tab\t", "{tab\t}"},
  };
  for (const Case& k : cases) EXPECT_EQ(ConnectStringValue(k.value), k.expected) << k.value;
  // Only the part after the first '=' is treated as a value. An empty value or an empty line stays
  // as it is.
  EXPECT_EQ(ConnectStringAttribute("DATABASE=a;b"), "DATABASE={a;b}");
  EXPECT_EQ(ConnectStringAttribute("X=a=b"), "X={a=b}");
  EXPECT_EQ(ConnectStringAttribute("X="), "X=");
  EXPECT_EQ(ConnectStringAttribute(""), "");
}

TEST(THdbc, ConnectionStringsSplitIntoTheirAttributes) {
  struct Case {
    const char* text;
    const char* attributes;  // keyword "=" value, each followed by "|"; or the error
  } cases[] = {
      {"DSN=x;UID=me;PWD={se;cr=et}", "DSN=x|UID=me|PWD=se;cr=et|"},
      {"PWD={a}}b};X=1;", "PWD=a}b|X=1|"},
      {"PWD={}}}", "PWD=}|"},
      {" DRIVER = {PostgreSQL Unicode} ;;SERVER=h", "DRIVER=PostgreSQL Unicode|SERVER=h|"},
      {"A=;B=x=y", "A=|B=x=y|"},
      {"", ""},
      {"PWD={abc", "Connection string: an unclosed \"{\" at offset 4."},
      {"PWD={a}b", "Connection string: text after a closing \"}\" at offset 7."},
      {"DSN=x;junk", "Connection string: a piece without \"=\" at offset 6."},
      {"=x", "Connection string: a value without a keyword at offset 0."},
  };
  for (const Case& k : cases) {
    std::string got;
    try {
      for (const TConnectAttribute& a : ParseConnectString(k.text)) got += a.keyword + "=" + a.value + "|";
    } catch (const EQuorvel& e) {
      got = e.Message();
    }
    EXPECT_EQ(got, k.attributes) << k.text;
  }
  // Every value comes back through BuildConnectString and a second parse unchanged.
  THdbc c("Driver={SQL Server};UID={ me };PWD={se;cr=et}};x};DATABASE={a=b};Port=5432");
  EXPECT_EQ(c.Driver(), "SQL Server");
  EXPECT_EQ(c.UserName(), " me ");
  EXPECT_EQ(c.Password(), "se;cr=et};x");
  EXPECT_EQ(c.Attributes().Text(), "DATABASE=a=b\nPort=5432\n");
  const std::string built = c.BuildConnectString();
  // The driver keyword comes back as DRIVER, other keywords keep the spelling they were given, and
  // values are braced again where needed.
  EXPECT_EQ(built, "UID={ me };PWD={se;cr=et}};x};DRIVER=SQL Server;DATABASE={a=b};Port=5432;");
  THdbc again(built);
  EXPECT_EQ(again.BuildConnectString(), built);
  // A malformed string changes nothing.
  EXPECT_THROW(again.SetConnectionString("DSN=y;PWD={open"), EQuorvel);
  EXPECT_EQ(again.BuildConnectString(), built);
}

// Each password reaches the server whole: the role logs in, and a password that looks like
// further attributes chooses nothing.
TEST(THdbc, PasswordsWithConnectStringCharactersLogIn) {
  CORE_REQUIRE_SERVER();
  const std::vector<std::string> passwords = {"Ta;jno=1", "x;DATABASE=db2", "{a}b}", "}", "{",
                                              " sp ace ", "Šifra#č1"};
  THdbc admin;
  TargetServer(admin);
  THstmt run;
  run.SetHdbc(&admin);
  auto exec = [&run](const std::string& sql) {
    run.SetSQL(sql);
    run.Execute();
    run.Close();
  };
  // The role name includes the process id so that runs in parallel use different roles.
  const std::string role = "selvar_pw_" + std::to_string(getpid());
  for (const std::string& password : passwords) {
    SCOPED_TRACE(password);
    std::string literal;
    // Doubling single quotes keeps the SQL literal whole; none of these passwords contains one.
    for (char ch : password) literal += ch == '\'' ? std::string("''") : std::string(1, ch);
    // Dropping first lets CREATE succeed even if an earlier run left the role behind.
    exec("DROP ROLE IF EXISTS " + role);
    exec("CREATE ROLE " + role + " LOGIN PASSWORD '" + literal + "'");
    THdbc c;
    TargetServer(c, "db1");
    // Setting the credentials in BeforeConnect replaces, at connect time, the server credentials
    // that TargetServer put in place.
    c.BeforeConnect = [&](TComponent*) {
      c.SetUserName(role);
      c.SetPassword(password);
    };
    try {
      c.Connect();
      // The database is still db1, so a password such as "x;DATABASE=db2" chose no other database.
      EXPECT_EQ(c.GetInfoString(SQL_DATABASE_NAME), "db1");
      EXPECT_EQ(c.GetInfoString(SQL_USER_NAME), role);
    } catch (const EODBC& e) {
      ADD_FAILURE() << c.BuildConnectString() << ": " << e.Message();
    }
    // The same password given inside a whole connection string.
    THdbc byString("DRIVER=SQL Server;SERVER=127.0.0.1;DATABASE=db1;UID=" + role +
                   ";PWD=" + ConnectStringValue(password));
    try {
      byString.Connect();
      EXPECT_EQ(byString.GetInfoString(SQL_USER_NAME), role);
    } catch (const EODBC& e) {
      ADD_FAILURE() << byString.BuildConnectString() << ": " << e.Message();
    }
  }
  exec("DROP ROLE IF EXISTS " + role);
}

// A server that accepts and never answers ends the attempt within the login time-out.
TEST(THdbc, LoginTimeoutEndsASilentServer) {
  CORE_REQUIRE_SERVER();
  testsupport::SilentListener silent;
  ASSERT_GT(silent.Port(), 0);
  THdbc c;
  EXPECT_EQ(c.LoginTimeout(), 0u);
  TargetServer(c);
  // The extra PORT attribute sends the driver to the listener, which accepts and then never
  // answers.
  c.Attributes().Add("PORT=" + std::to_string(silent.Port()));
  c.SetLoginTimeout(2);
  const auto start = std::chrono::steady_clock::now();
  try {
    c.Connect();
    ADD_FAILURE() << "connected to a silent listener";
  } catch (const EODBC& e) {
    // Only the "08" class is checked; the exact state and text are kept in the test report through
    // RecordProperty.
    EXPECT_EQ(e.SqlState().substr(0, 2), "08") << e.Message();
    RecordProperty("message", e.Message());
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // libpq counts the time-out in whole seconds of the wall clock (connect_timeout): it ends
  // between 1 and 2 seconds after the start, never at once.
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
}

TEST(THdbc, FunctionSupportedRefusesAllFunctionsAtOnce) {
  THdbc c;
  // Both "all functions" ids are refused with an EQuorvel before any ODBC call, which is also why
  // no handle gets allocated.
  for (SQLUSMALLINT id : {SQLUSMALLINT(SQL_API_ALL_FUNCTIONS), SQLUSMALLINT(SQL_API_ODBC3_ALL_FUNCTIONS)}) {
    try {
      c.FunctionSupported(id);
      ADD_FAILURE() << "no EQuorvel";
    } catch (const EODBC&) {
      ADD_FAILURE() << "an ODBC call was made";
    } catch (const EQuorvel& e) {
      EXPECT_EQ(e.Message(), "Cannot return information for more than one function at a time.");
    }
  }
  EXPECT_FALSE(c.Initialized());
}

TEST(THdbc, ConnectByDataSourceFiresEventsInOrder) {
  CORE_REQUIRE_SERVER();
  Log log;
  THdbc c;
  TargetDsn(c);
  // RecordEvents logs each event as its name and whether the connection was open or closed at that
  // moment.
  RecordEvents(c, log);
  ASSERT_FALSE(c.UsesDriverConnect());
  c.Connect();
  EXPECT_TRUE(c.Connected());
  EXPECT_TRUE(Environment().Children().Contains(&c));
  EXPECT_EQ(log, (Log{"BeforeConnect:closed", "AfterConnect:open"}));

  c.Connect();  // open already: nothing
  // Neither call fires an event on a connection that is already open, so the log stays at two
  // entries.
  c.SetConnected(true);
  EXPECT_EQ(log.size(), 2u);

  EXPECT_EQ(c.GetInfoString(SQL_DBMS_NAME), "PostgreSQL");
  EXPECT_EQ(c.GetInfoString(SQL_DATABASE_NAME), "db1");
  EXPECT_EQ(c.DriverKey(), "PostgreSQL;psqlodbcw.so");
  // IsDriver matches any key in the list, ignoring case.
  EXPECT_TRUE(c.IsDriver({"Excel;odbcjt32.dll", "postgresql;PSQLODBCW.SO"}));
  EXPECT_FALSE(c.IsDriver({"Excel;odbcjt32.dll"}));
  EXPECT_TRUE(c.IsDriver(std::vector<std::string>{"POSTGRESQL;psqlodbcw.so"}));
  EXPECT_EQ(c.GetInfoInteger(SQL_TXN_CAPABLE), static_cast<SQLUINTEGER>(SQL_TC_ALL));
  EXPECT_TRUE(c.FunctionSupported(SQL_API_SQLDESCRIBEPARAM));
  EXPECT_FALSE(c.NoDescribeParam());
  // A failed information request gives empty text, 0 or false, and raises nothing.
  EXPECT_EQ(c.GetInfoString(31999), "");
  EXPECT_EQ(c.GetInfoInteger(31999), 0u);
  EXPECT_FALSE(c.FunctionSupported(31999));

  c.Disconnect();
  EXPECT_FALSE(c.Connected());
  EXPECT_TRUE(c.Initialized());  // the handle stays until Terminate
  EXPECT_EQ(log, (Log{"BeforeConnect:closed", "AfterConnect:open", "BeforeDisconnect:open",
                      "AfterDisconnect:closed"}));
  c.Disconnect();  // closed already: nothing
  c.SetConnected(false);
  EXPECT_EQ(log.size(), 4u);

  // Terminate frees the handle, returns true and takes the connection out of the environment's
  // children.
  EXPECT_TRUE(c.Terminate());
  EXPECT_FALSE(c.Initialized());
  EXPECT_EQ(c.RawHandle(), nullptr);
  EXPECT_FALSE(Environment().Children().Contains(&c));
  // The next use starts again at Init and runs BeforeConnect again.
  c.SetConnected(true);
  EXPECT_TRUE(c.Connected());
  // The reconnect adds BeforeConnect and AfterConnect, which brings the log from 4 to 6 entries.
  EXPECT_EQ(log.size(), 6u);
}

TEST(THdbc, ConnectByDriverAndAttributes) {
  CORE_REQUIRE_SERVER();
  Log log;
  THdbc c;
  TargetServer(c, "db2");
  RecordEvents(c, log);
  ASSERT_TRUE(c.UsesDriverConnect());
  c.Connect();
  // With no DSN the string starts with the credentials, then DRIVER, then the attributes in the
  // order they were added.
  EXPECT_EQ(c.BuildConnectString(), "UID=" + Env("SELVAR_PG_USER") + ";PWD=" +
                                        Env("SELVAR_PG_PASSWORD") +
                                        ";DRIVER=SQL Server;SERVER=127.0.0.1;DATABASE=db2;");
  EXPECT_TRUE(c.Connected());
  EXPECT_EQ(c.GetInfoString(SQL_DATABASE_NAME), "db2");
  EXPECT_EQ(log, (Log{"BeforeConnect:closed", "AfterConnect:open"}));
}

TEST(THdbc, FailedOpenRaisesTheDriversRecords) {
  CORE_REQUIRE_SERVER();
  struct Case {
    const char* name;
    bool wrongPassword;
    const char* database;
    const char* text;
  };
  const Case cases[] = {
      {"wrong password", true, "db1", "password authentication failed"},
      {"unknown database", false, "no_such_db_xyz", "does not exist"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    THdbc c;
    TargetServer(c, k.database);
    // BeforeConnect counts each attempt and sets the password, so the later attempts can switch to
    // the right one.
    int before = 0;
    bool wrong = k.wrongPassword;
    c.BeforeConnect = [&](TComponent*) {
      ++before;
      c.SetUserName(Env("SELVAR_PG_USER"));
      c.SetPassword(wrong ? "not-the-password" : Env("SELVAR_PG_PASSWORD"));
    };
    int after = 0;
    c.AfterConnect = [&](TComponent*) { ++after; };
    try {
      c.Connect();
      ADD_FAILURE() << "connected";
    } catch (const EODBC& e) {
      EXPECT_EQ(e.Source(), &c);
      EXPECT_EQ(e.RetCode(), SQL_ERROR);
      ASSERT_GE(e.Count(), 1);
      // Both failures come back as 08001, and the cases differ only in the driver's message text.
      EXPECT_EQ(e.SqlState(), "08001");
      EXPECT_NE(e.ErrorMsg().find(k.text), std::string::npos) << e.ErrorMsg();
      EXPECT_EQ(e.Message(), e.Errors()[0].ErrorMsg);
      EXPECT_EQ(c.LastRetCode(), SQL_ERROR);
      // Inside the handler the connection is initialised and closed.
      EXPECT_TRUE(c.Initialized());
      EXPECT_FALSE(c.Connected());
    }
    // "08": once handled, the connection was terminated.
    EXPECT_FALSE(c.Initialized());
    EXPECT_FALSE(Environment().Children().Contains(&c));
    EXPECT_EQ(after, 0);

    // The connection was terminated, so this attempt starts over from Init and runs BeforeConnect
    // a second time.
    EXPECT_THROW(c.Connect(), EODBC);
    EXPECT_EQ(before, 2);  // the next attempt runs BeforeConnect again
    if (k.wrongPassword) {
      wrong = false;
      // A third attempt with the right password opens the connection, and AfterConnect runs for
      // the first time.
      c.Connect();
      EXPECT_TRUE(c.Connected());
      EXPECT_EQ(before, 3);
      EXPECT_EQ(after, 1);
    }
  }
}

TEST(THdbc, CursorLibraryChangeClosesTheConnection) {
  CORE_REQUIRE_SERVER();
  Log log;
  THdbc c;
  TargetDsn(c);
  c.Connect();
  RecordEvents(c, log);
  // Changing the cursor library on an open connection closes it, which fires the disconnect
  // events.
  c.SetCursorLib(SQL_CUR_USE_ODBC);
  EXPECT_FALSE(c.Connected());
  EXPECT_EQ(log, (Log{"BeforeDisconnect:open", "AfterDisconnect:closed"}));
  EXPECT_EQ(c.CursorLib(), static_cast<SQLUINTEGER>(SQL_CUR_USE_ODBC));
  // The handle stays allocated while closed, and it already carries the new value.
  EXPECT_EQ(ConnectAttr(c, SQL_ATTR_ODBC_CURSORS), static_cast<SQLUINTEGER>(SQL_CUR_USE_ODBC));
}

TEST(THdbc, IsolationLevelChangesOnTheOpenConnection) {
  CORE_REQUIRE_SERVER();
  THdbc c;
  TargetDsn(c);
  c.Connect();
  EXPECT_EQ(ConnectAttr(c, SQL_ATTR_TXN_ISOLATION), static_cast<SQLUINTEGER>(SQL_TXN_READ_COMMITTED));
  // The isolation level is applied to the open connection without closing it.
  c.SetIsolationLevel(SQL_TXN_SERIALIZABLE);
  EXPECT_TRUE(c.Connected());
  EXPECT_EQ(ConnectAttr(c, SQL_ATTR_TXN_ISOLATION), static_cast<SQLUINTEGER>(SQL_TXN_SERIALIZABLE));
  // Applied again on the next open.
  c.Disconnect();
  // The stored level is applied again on the new open.
  c.Connect();
  EXPECT_EQ(ConnectAttr(c, SQL_ATTR_TXN_ISOLATION), static_cast<SQLUINTEGER>(SQL_TXN_SERIALIZABLE));
}

TEST(THdbc, EnvironmentTerminateClosesEveryConnection) {
  CORE_REQUIRE_SERVER();
  THdbc a, b;
  TargetDsn(a);
  TargetServer(b);
  a.Connect();
  b.Connect();
  // The count assumes that no earlier test left connections registered with the environment.
  EXPECT_EQ(Environment().Children().Count(), 2);
  // Terminate returns false because the environment keeps its own handle, but it terminates every
  // child and empties the list.
  EXPECT_FALSE(Environment().Terminate());  // the environment handle stays
  EXPECT_TRUE(Environment().Initialized());
  EXPECT_FALSE(a.Connected());
  EXPECT_FALSE(b.Initialized());
  EXPECT_TRUE(Environment().Children().Empty());
  a.Connect();
  EXPECT_TRUE(a.Connected());
}

TEST(THdbc, PoolingChangeClosesEveryConnection) {
  CORE_REQUIRE_SERVER();
  THdbc a, b;
  TargetDsn(a);
  TargetServer(b);
  a.Connect();
  b.Connect();
  // Pooling belongs to the whole environment. Setting the current mode is a no-op, while a real
  // change closes and terminates every connection, b included.
  a.SetConnectionPooling(cpDefault);  // the current mode: nothing happens
  EXPECT_TRUE(a.Connected());
  EXPECT_TRUE(b.Connected());
  a.SetConnectionPooling(cpOff);
  EXPECT_EQ(b.ConnectionPooling(), cpOff);
  EXPECT_FALSE(a.Connected());
  EXPECT_FALSE(b.Connected());
  EXPECT_FALSE(b.Initialized());
  b.Connect();
  EXPECT_TRUE(b.Connected());
  // Restores the default mode for the tests that follow.
  a.SetConnectionPooling(cpDefault);
}

TEST(THdbc, DestroyingAnOpenConnectionLeavesNothingBehind) {
  CORE_REQUIRE_SERVER();
  Log log;
  auto c = std::make_unique<THdbc>();
  TargetDsn(*c);
  RecordEvents(*c, log);
  c->Connect();
  THdbc* raw = c.get();
  c.reset();
  // The destructor disconnected, which fired AfterDisconnect, and took the connection out of the
  // environment's list.
  EXPECT_FALSE(Environment().Children().Contains(raw));
  EXPECT_EQ(log.back(), "AfterDisconnect:closed");
  Environment().Terminate();  // would reach a dangling child
}

// A connection whose handle cannot be allocated is not left in the environment's list.
TEST(THdbc, FailedAllocationLeavesNoRegistration) {
  THenv& env = Environment();
  env.ReleaseHandle();  // SQLAllocHandle(SQL_HANDLE_DBC) now fails
  THdbc c;
  try {
    c.Connect();
    ADD_FAILURE() << "connected";
  } catch (const EODBC& e) {
    EXPECT_EQ(e.Source(), &c);
    // The failed allocation is reported as an EODBC from the connection, with SQL_INVALID_HANDLE.
    EXPECT_EQ(e.RetCode(), SQL_INVALID_HANDLE);
  }
  EXPECT_FALSE(c.Initialized());
  EXPECT_TRUE(env.Children().Empty());
  EXPECT_TRUE(env.Terminate());
  // Allocates the environment handle again for the tests that follow.
  env.Init();
}

// The application's window handle is no unixODBC window structure: a prompt must not
// make the driver manager read it as one.
TEST(THdbc, PromptWithTheApplicationWindow) {
  struct WindowHooks : TApplicationHooks {
    void* MainWindowHandle() override { return reinterpret_cast<void*>(0x2a00001); }
  } hooks;
  SetApplication(&hooks);
  // ODBCINSTUI is set to a name with nothing behind it, so the prompt cannot show a dialog and the
  // connect is expected to fail with an EODBC.
  setenv("ODBCINSTUI", "selvar_no_such_ui", 1);
  THdbc c;
  c.SetInfoPrompt(SQL_DRIVER_PROMPT);  // an empty connect string: the driver manager prompts
  EXPECT_THROW(c.Connect(), EODBC);
  EXPECT_FALSE(c.Connected());
  unsetenv("ODBCINSTUI");
  // Removes the hooks so that later tests run without an application window.
  SetApplication(nullptr);
}

TEST(THdbc, StoredStateIsReadTolerantly) {
  THdbc c;
  c.SetName("Database");
  TStringList stored{"Connected=True",          "DataSource=selvar_db1",
                     "OnConnect=DatabaseConnect", "ConnectionPooling=cpBogus",
                     "OnDisconnect=X",          "Attributes=SERVER=s",
                     "Attributes=DATABASE=d",   "IsolationLevel=8",
                     "InfoPrompt=0",            "CursorLib=2",
                     "Version=4.00"};
  // Reading the state starts loading. Connected=True is only remembered as StreamedConnected; no
  // connect is made until Loaded.
  c.ReadState(stored);
  EXPECT_TRUE(c.Loading());
  EXPECT_TRUE(c.StreamedConnected());
  EXPECT_FALSE(c.Connected());
  EXPECT_EQ(c.DataSource(), "selvar_db1");
  // Repeated Attributes lines add up in order. The unknown pooling name, the event lines and the
  // old version number raise nothing.
  EXPECT_EQ(c.Attributes().Text(), "SERVER=s\nDATABASE=d\n");
  EXPECT_EQ(c.IsolationLevel(), 8u);
  EXPECT_EQ(c.Version(), "5.05");

  // An unknown property, a non-numeric or out-of-range number, an unreadable boolean and a line
  // without '=' each raise EQuorvel.
  const char* const refused[] = {"Bogus=1", "IsolationLevel=abc", "InfoPrompt=70000",
                                 "Connected=maybe", "no equals sign"};
  for (const char* line : refused) {
    THdbc d;
    EXPECT_THROW(d.ReadState(TStringList{line}), EQuorvel) << line;
  }
  THdbc pending;
  pending.ReadState(TStringList{"ConnectionPooling=cpOnePerDriver"});
  // The pooling mode is only stored here, without allocating a handle.
  EXPECT_EQ(pending.ConnectionPooling(), cpOnePerDriver);  // applied by the next Init
  EXPECT_FALSE(pending.Initialized());
}

TEST(THdbc, LoadedConnectionThatFailsShowsTheErrorDialog) {
  CORE_REQUIRE_SERVER();
  RecordingHooks hooks;
  SetApplication(&hooks);
  {
    THdbc c;
    c.SetName("Database");
    c.BeginLoading();
    TargetServer(c);
    c.BeforeConnect = [&](TComponent*) {
      c.SetUserName(Env("SELVAR_PG_USER"));
      c.SetPassword("wrong");
    };
    // During loading this only records the wish to connect.
    c.SetConnected(true);
    EXPECT_FALSE(c.Connected());
    // Loaded tries the connect and catches the failure: it is shown through ShowErrorDialog, with
    // a headline naming the component, instead of being thrown.
    EXPECT_NO_THROW(c.Loaded());
    EXPECT_FALSE(c.Connected());
    EXPECT_FALSE(c.Loading());
  }
  {
    THdbc ok;
    ok.SetName("Other");
    ok.BeginLoading();
    TargetDsn(ok);
    ok.SetConnected(true);
    ok.Loaded();
    EXPECT_TRUE(ok.Connected());
  }
  SetApplication(nullptr);
  // Only the failing connection produced a dialog, because the second one connected.
  EXPECT_EQ(hooks.headlines, (Log{"Cannot connect Database to database."}));
  EXPECT_EQ(hooks.states, (Log{"08001"}));
}
