// The statement against PostgreSQL through the driver "SQL Server": what depends on a server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlext.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DriverManagerTrace.h"
#include "PrivatePgServer.h"
#include "StmtTestSupport.h"
#include <quorvel/framework/Application.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THenv.h>
#include <quorvel/odbc/THstmt.h>

using namespace quorvel;

using namespace stmttest;

namespace {

class ServerStmt : public ::testing::Test {
 protected:
  void SetUp() override {
    STMT_REQUIRE_SERVER();
    db = new THdbc(&form);
    db->SetName("Database");
    UseServer(*db);
    q = new THstmt(&form);
    q->SetName("hQuery");
    table = UniqueName("stmt");
  }
  void TearDown() override {
    if (!HaveServer()) return;
    try {
      q->Terminate();  // its open cursor would hold the table
      Exec(*db, "DROP TABLE IF EXISTS " + table);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "cleanup: " << e.what();
    }
  }

  void Run(const std::string& sql) { Exec(*db, sql); }

  TComponent form;
  THdbc* db = nullptr;
  THstmt* q = nullptr;
  std::string table;
};

// Traces the rows of the UPDATE below. Row 1 sits exactly on the lower bound and row 4 exactly on
// the upper bound, so the strict comparisons exclude both, and row 5 is NULL, so only rows 2 and 3
// change and NumRowsAffected is 2.
TEST_F(ServerStmt, CorrectingUpdateRunsUnchangedAndCountsItsRows) {
  Run("CREATE TABLE " + table + " (id integer, c timestamp)");
  Run("INSERT INTO " + table +
      " VALUES (1, '2010-01-01 00:00:00'), (2, '2010-01-01 12:00:00'), (3, '2050-06-15 08:30:00'),"
      " (4, '2110-01-01 00:00:00'), (5, NULL)");
  int afterExecute = 0;
  // Counts AfterExecute calls so the second run of the same UPDATE can show that a statement
  // affecting no rows fires no event.
  q->AfterExecute = [&](TComponent*) { ++afterExecute; };
  const std::string update = "UPDATE " + table + " SET c = c - 36525 WHERE c > '2010/01/01' AND c < '2110/01/01'";
  // The tool's sequence: Close, SQL, Execute, Close.
  q->SetConcurrencyType(4);
  q->Close();
  q->SetSQL(update);
  q->Execute();
  EXPECT_EQ(q->NumRowsAffected(), 2);
  // The UPDATE has no colon tokens, so the parameter list stays empty and the text runs as
  // written.
  EXPECT_TRUE(q->ParamNames().Empty());
  q->Close();
  EXPECT_EQ(afterExecute, 1);
  q->AfterExecute = nullptr;

  q->SetSQL("SELECT c FROM " + table + " ORDER BY id");
  q->Execute();
  std::vector<std::string> values;
  while (q->FetchNext()) values.push_back(q->ColNull(1) ? "NULL" : q->ColString(1));
  // Rows 2 and 3 read back a century earlier, the others are unchanged, and the fetched text
  // carries nine fraction digits.
  std::vector<std::string> expected = {"2010-01-01 00:00:00.000000000", "1910-01-01 12:00:00.000000000",
                                       "1950-06-15 08:30:00.000000000", "2110-01-01 00:00:00.000000000",
                                       "NULL"};
  EXPECT_EQ(values, expected);

  // Nothing left to move: no error and no AfterExecute.
  q->AfterExecute = [&](TComponent*) { ++afterExecute; };
  q->Close();
  // After the first run no row lies strictly between the bounds any more, since rows 2 and 3 now
  // fall before 2010, so this run affects nothing.
  q->SetSQL(update);
  EXPECT_NO_THROW(q->Execute());
  EXPECT_EQ(afterExecute, 1);
  // Executed still reports true although no AfterExecute fired.
  EXPECT_TRUE(q->Executed());
}

// Each of the two blob placements inserts one row with an integer, a date and two long values
// streamed from memory, then both rows are read back and compared byte for byte.
TEST_F(ServerStmt, ParametersNullsAndLongValuesInPieces) {
  Run("CREATE TABLE " + table + " (id integer, d date, t text, b bytea)");
  std::string text(100000, ' ');
  // The step of 7 through 26 letters cycles the whole alphabet, so a lost or reordered piece shows
  // up in the comparison.
  for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + (i * 7) % 26);
  std::string bin(50000, '\0');
  // Byte values wrap through the char range, including zero bytes, so the binary column must keep
  // bytes that a text path would stop at.
  for (size_t i = 0; i < bin.size(); ++i) bin[i] = char(i * 13);
  TMemoryStream textStream, binStream;
  textStream.Assign(text);
  binStream.Assign(bin);
  int32_t id = 0;
  SQL_DATE_STRUCT day{2005, 3, 7};
  // id is raised before each bind, so row 1 comes from bpByParts and row 2 from bpByExec.
  for (TBlobPlacement placement : {bpByParts, bpByExec}) {
    ++id;
    q->SetBlobPlacement(placement);
    q->SetSQL("INSERT INTO " + table + " VALUES (:id, :d, :t, :b)");
    q->Prepare();  // described by the driver
    q->BindParam(1, SQL_C_SLONG, SQL_INTEGER, &id);
    // Row 1 gets the date, and row 2 passes a null buffer, which binds SQL NULL, so it reads back
    // as empty text with ColNull true.
    q->BindParam(2, SQL_C_TYPE_DATE, SQL_TYPE_DATE, id == 1 ? &day : nullptr);
    // The same two streams serve both iterations, and both rows still read back the full values,
    // so each bind reads its stream whole again.
    q->BindParamStream(3, textStream, false);
    q->BindParamStream(4, binStream, true);
    q->Execute();
    EXPECT_EQ(q->NumRowsAffected(), 1);
  }
  // A long value sent in pieces to an UPDATE that matches nothing is no error either.
  q->SetBlobPlacement(bpByParts);
  q->SetSQL("UPDATE " + table + " SET t = :t WHERE id = 99");
  q->BindParamStream(1, textStream, false);
  EXPECT_NO_THROW(q->Execute());

  q->SetSQL("SELECT id, d, t, b FROM " + table + " ORDER BY id");
  q->Execute();
  for (int expected : {1, 2}) {
    ASSERT_TRUE(q->FetchNext());
    EXPECT_EQ(q->ColInteger(1), expected);
    EXPECT_EQ(q->ColString(2), expected == 1 ? "2005-03-07" : "");
    EXPECT_EQ(q->ColNull(2), expected != 1);
    EXPECT_TRUE(q->ColString(3) == text);
    EXPECT_TRUE(q->ColStream(4)->View() == bin);
  }
}

// SetBindByName is switched on before Prepare, and ParamByName turns each token into the number
// that BindParam takes.
TEST_F(ServerStmt, ParametersBoundAlsoByName) {
  Run("CREATE TABLE " + table + " (a integer, b varchar(10))");
  int32_t a = 7;
  char b[] = "seven";
  q->SetBindByName(true);
  q->SetSQL("INSERT INTO " + table + " (a, b) VALUES (:a, :b)");
  q->Prepare();
  q->BindParam(q->ParamByName("a"), SQL_C_SLONG, SQL_INTEGER, &a);
  q->BindParam(q->ParamByName("b"), SQL_C_CHAR, SQL_VARCHAR, b);
  q->Execute();
  q->SetSQL("SELECT a, b FROM " + table);
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->ColInteger(1), 7);
  EXPECT_EQ(q->ColString(2), "seven");
}

// psqlODBC's declare/fetch mode appends its own text after the statement's.
TEST_F(ServerStmt, TextEndingInACommentRuns) {
  // Runs the same commented text once directly and once prepared, closing between them so the
  // second pass starts without an open cursor.
  for (bool prepared : {false, true}) {
    SCOPED_TRACE(prepared);
    q->Close();
    q->SetSQL("SELECT CAST(:n AS integer) + 1 AS m -- the last line");
    if (prepared) q->Prepare();
    q->Bind("n", 6);
    q->Execute();
    ASSERT_TRUE(q->FetchNext());
    EXPECT_EQ(q->ColInteger(1), 7);
  }
}

// The 100000-character value is built by repeat on the server, so the expected text is rebuilt the
// same way on the client.
TEST_F(ServerStmt, LongValueIsReadInBlobSizePieces) {
  Run("CREATE TABLE " + table + " (id integer, t text)");
  Run("INSERT INTO " + table + " VALUES (1, repeat('0123456789', 10000))");
  // With deferral the long column is left unread at fetch, hence ColNull is true until ColString
  // pulls the value.
  q->SetBlobDeferral(true);
  q->SetSQL("SELECT id, t FROM " + table);
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  EXPECT_TRUE(q->ColNull(2));
  std::string value;
  {
    // The trace is scoped to the read alone, so only the SQLGetData calls for this one column are
    // counted.
    DriverManagerTrace trace(db->RawHandle());
    value = q->ColString(2);
    EXPECT_EQ(trace.Calls("SQLGetData").size(), 4u);  // 32768 * 3 + 1696
  }
  EXPECT_EQ(value.size(), 100000u);
  std::string expected;
  for (int i = 0; i < 10000; ++i) expected += "0123456789";
  EXPECT_TRUE(value == expected);
  // After the read, ColSize reports the full length, not the size of a piece.
  EXPECT_EQ(q->ColSize(2), 100000);
}

// A static cursor with a row set of 5 receives all three rows in one fetch, then each row's long
// value is read on demand, out of order.
TEST_F(ServerStmt, LongValuesOfLargerRowSetsAreReadOnDemand) {
  Run("CREATE TABLE " + table + " (id integer, t text)");
  Run("INSERT INTO " + table + " SELECT i, repeat(chr(96 + i), 40000 + i) FROM generate_series(1, 3) i");
  q->SetCursorType(SQL_CURSOR_STATIC);
  q->SetRowSetSize(5);
  q->SetSQL("SELECT id, t FROM " + table + " ORDER BY id");
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  ASSERT_EQ(q->NumRowsFetched(), 3);
  // Reading row 3 before rows 1 and 2 needs the cursor to position within the row set, so the test
  // stops when the driver lacks SQL_CA1_POS_POSITION.
  ASSERT_TRUE(q->CursorCapabilities() & SQL_CA1_POS_POSITION);
  for (int r : {3, 1, 2}) {
    TMemoryStream* s = q->ColStream(2, r);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Size(), 40000 + r);
    // chr(96 + i) in the INSERT gives the same letter as 'a' + r - 1 here, and each length is
    // 40000 plus the row number.
    EXPECT_EQ(q->ColString(2, r), std::string(40000 + r, char('a' + r - 1)));
  }
  EXPECT_EQ(q->ColString(2, 4), "");  // no row there
  // Short columns of any row in the set stay readable after the long reads.
  EXPECT_EQ(q->ColString(1, 3), "3");
}

// The function takes the unique table name, so runs do not clash, and the test drops it itself
// because TearDown only drops a table.
TEST_F(ServerStmt, OutputParameterOfAFunctionCall) {
  Run("CREATE FUNCTION " + table + "(x integer) RETURNS integer LANGUAGE sql AS 'SELECT x * 2'");
  int32_t in = 21, out = 0;
  q->SetSQL("{? = call " + table + "(?)}");
  // The output direction is set just before parameter 1, the slot of the return value, is bound,
  // and parameter 2 carries the call's argument.
  q->SetParamType(SQL_PARAM_OUTPUT);
  q->BindParam(1, SQL_C_SLONG, SQL_INTEGER, &out);
  q->BindParam(2, SQL_C_SLONG, SQL_INTEGER, &in);
  q->Execute();
  EXPECT_EQ(out, 42);
  // GetParamSize reports the 4 bytes written for the returned integer.
  EXPECT_EQ(q->GetParamSize(1), 4);
  // Close releases the call's cursor before the function is dropped.
  q->Close();
  Run("DROP FUNCTION " + table + "(integer)");
}

// 25 rows, of which WHERE a > 5 leaves 6 to 25, that is 20.
TEST_F(ServerStmt, RowCountFallsBackFromTheDriversCount) {
  Run("CREATE TABLE " + table + " AS SELECT i AS a FROM generate_series(1, 25) i");
  q->SetSQL("SELECT a FROM " + table + " WHERE a > 5 ORDER BY a");
  q->Execute();
  // With declare-fetch the driver cannot tell (-1): the counting statement answers.
  EXPECT_EQ(q->RowCount(), 20);
  // Switching to traversal must give the same 20 by fetching each row.
  q->SetRowCountMethod(rcTraverse);
  EXPECT_EQ(q->RowCount(), 20);
}

TEST_F(ServerStmt, ScrollingAndBookmarks) {
  Run("CREATE TABLE " + table + " AS SELECT i AS a FROM generate_series(1, 6) i");
  q->SetCursorType(SQL_CURSOR_STATIC);
  q->SetBindBookmarks(true);
  q->SetSQL("SELECT a FROM " + table + " ORDER BY a");
  q->Execute();
  ASSERT_TRUE(q->CursorCapabilities() & SQL_CA1_BOOKMARK);
  ASSERT_TRUE(q->FetchAbsolute(4));
  // The bookmark is taken at row 4 and later used to return there after moving to the end and back
  // one row.
  auto mark = q->GetBookmark();
  ASSERT_FALSE(mark.empty());
  ASSERT_TRUE(q->FetchLast());
  EXPECT_EQ(q->ColInteger(1), 6);
  ASSERT_TRUE(q->FetchPrior());
  EXPECT_EQ(q->ColInteger(1), 5);
  ASSERT_TRUE(q->FetchBookmark(mark.data()));
  EXPECT_EQ(q->ColInteger(1), 4);
  ASSERT_TRUE(q->FetchFirst());
  EXPECT_EQ(q->ColInteger(1), 1);
}

// Each column is read through the C type the statement chose for it: numeric arrives as double and
// real as float, and float text is the fixed 23-character exponent form.
TEST_F(ServerStmt, ColumnTypesOfTheServer) {
  Run("CREATE TABLE " + table +
      " (v varchar(12), n numeric(10,2), r real, f double precision, s smallint, b bigint,"
      " u uuid, tm time, ok boolean)");
  Run("INSERT INTO " + table +
      " VALUES ('abc', 12.5, 2.5, -0.125, -7, 9000000000, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11',"
      " '14:05:09', true)");
  q->SetSQL("SELECT v, n, r, f, s, b, u, tm, ok FROM " + table);
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->ColSqlType(1), SQL_VARCHAR);  // whether described wide or not
  EXPECT_EQ(q->ColCType(1), SQL_C_CHAR);
  EXPECT_EQ(q->ColString(1), "abc");
  EXPECT_EQ(q->ColCType(2), SQL_C_DOUBLE);
  EXPECT_EQ(q->ColDouble(2), 12.5);
  EXPECT_EQ(q->ColCType(3), SQL_C_FLOAT);
  EXPECT_EQ(q->ColString(3), " 2.50000000000000E+0000");
  // 2.5 comes back as 2 when read as an integer.
  EXPECT_EQ(q->ColInteger(3), 2);
  EXPECT_EQ(q->ColString(4), "-1.25000000000000E-0001");
  EXPECT_EQ(q->ColInteger(5), -7);
  EXPECT_EQ(q->ColInt64(6), 9000000000);
  EXPECT_EQ(q->ColSqlType(7), SQL_BINARY);  // a GUID is folded to binary
  EXPECT_EQ(q->ColCType(7), SQL_C_BINARY);
  // As binary, the uuid yields no text.
  EXPECT_EQ(q->ColString(7), "");
  EXPECT_EQ(q->ColString(8), "14:05:09");
  // The time column converts to a timestamp with hour 14.
  EXPECT_EQ(q->ColTimeStamp(8).hour, 14);
}

// Application hook whose ProcessMessages only counts its calls, installed so that pumping during
// asynchronous execution can be observed.
class PumpCounter : public TApplicationHooks {
 public:
  void ProcessMessages() override { ++pumps; }
  int pumps = 0;
};

TEST_F(ServerStmt, AsynchronousExecutionKeepsThePumpRunning) {
  PumpCounter hooks;
  // The hook is process-wide, so every exit path below resets it to null, including a rethrown
  // failure.
  SetApplication(&hooks);
  q->SetExecAsync(true);
  q->SetSQL("SELECT count(*) FROM generate_series(1, 200000)");
  try {
    q->Execute();
  } catch (...) {
    SetApplication(nullptr);
    throw;
  }
  SetApplication(nullptr);
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->ColInteger(1), 200000);
  // After the asynchronous run, asynchronous mode is off again, both in the statement's own state
  // and on the ODBC handle.
  EXPECT_FALSE(q->AsyncEnabled());
  // 99 is a start value that differs from SQL_ASYNC_ENABLE_OFF, so a read that writes nothing
  // would show.
  SQLULEN mode = 99;
  SQLGetStmtAttr(q->Handle(), SQL_ATTR_ASYNC_ENABLE, &mode, 0, nullptr);
  EXPECT_EQ(mode, SQL_ASYNC_ENABLE_OFF);
  // The pump count is only recorded, not checked.
  RecordProperty("pumps", hooks.pumps);
}

// --- Connection loss, on a server of the test's own ---

class StmtConnectionLoss : public ::testing::Test {
 protected:
  // One private server serves every test of the suite; it is created once and deleted after the
  // last test.
  static void SetUpTestSuite() { server = new PrivatePgServer; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    // A server that failed to start reports no port, and each test is then skipped with the
    // server's error.
    if (!server->Port()) GTEST_SKIP() << "no server of our own: " << server->Error();
    db = new THdbc(&form);
    db->SetDriver("SQL Server");
    db->Attributes().SetText(server->Attributes());
    // BeforeConnect runs on every connect, so connects counts reconnects and the user name is set
    // again each time.
    db->BeforeConnect = [this](TComponent*) {
      ++connects;
      db->SetUserName("postgres");
    };
    q = new THstmt(&form);
  }

  // Returns the process id of the backend serving this connection, closing the cursor so the
  // statement is free afterwards.
  int BackendPid() {
    q->SetSQL("SELECT pg_backend_pid()");
    q->Execute();
    EXPECT_TRUE(q->FetchNext());
    int pid = q->ColInteger(1);
    q->Close();
    return pid;
  }

  // The state of the failure of a statement on the connection, read in the handler.
  std::string FailingState(bool* connectedInHandler = nullptr) {
    try {
      q->SetSQL("SELECT 1");
      q->Execute();
    } catch (const EODBC& e) {
      EXPECT_EQ(e.Source(), q);
      // connectedInHandler is read inside the catch, while the exception is being handled, to
      // catch the connection state before any teardown that follows the handler.
      if (connectedInHandler) *connectedInHandler = db->Connected();
      return e.SqlState();
    }
    // Returned when the statement succeeds, so a comparison with an SQLSTATE fails visibly.
    return "(no error)";
  }

  // Runs a statement, giving a restarting server a few seconds.
  void ReconnectAndRun() {
    // Up to 51 attempts 200 ms apart, about 10 s in all; FAIL returns from the function on the
    // last one.
    for (int attempt = 0;; ++attempt) {
      try {
        q->SetSQL("SELECT 42");
        q->Execute();
        ASSERT_TRUE(q->FetchNext());
        EXPECT_EQ(q->ColInteger(1), 42);
        return;
      } catch (const EODBC& e) {
        if (attempt >= 50) FAIL() << e.Message();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  static PrivatePgServer* server;
  TComponent form;
  THdbc* db = nullptr;
  THstmt* q = nullptr;
  int connects = 0;
};

PrivatePgServer* StmtConnectionLoss::server = nullptr;

TEST_F(StmtConnectionLoss, KilledBackendTerminatesTheConnectionAfterTheHandler) {
  int pid = BackendPid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(connects, 1);
  // SIGKILL ends the backend without any message to the client, so the next statement meets only a
  // broken link.
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  bool connectedInHandler = false;
  EXPECT_EQ(FailingState(&connectedInHandler), "08S01");
  EXPECT_TRUE(connectedInHandler);  // torn down only once the handler has finished
  EXPECT_FALSE(db->Connected());
  EXPECT_FALSE(db->Initialized());
  EXPECT_EQ(db->RawHandle(), nullptr);
  // The statement handle went away along with the connection.
  EXPECT_FALSE(q->Initialized());
  ReconnectAndRun();
  EXPECT_GE(connects, 2);  // BeforeConnect ran again
  EXPECT_TRUE(db->Connected());
}

TEST_F(StmtConnectionLoss, TerminatedBackendFirstReportsAShutdownThatTerminatesNothing) {
  int pid = BackendPid();
  ASSERT_GT(pid, 0);
  {
    // A second connection on its own handle sends the terminate request, so the test's connection
    // is untouched until FailingState.
    THdbc killer;
    killer.SetDriver("SQL Server");
    killer.Attributes().SetText(server->Attributes());
    killer.SetUserName("postgres");
    Exec(killer, "SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
    // The call only signals the backend: the statement below is to meet a backend that has
    // said why it ended and is gone, not one still ending.
    THstmt gone;
    gone.SetHdbc(&killer);
    gone.SetSQL("SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(pid));
    // Polls pg_stat_activity every 100 ms, for up to about 10 s, until the backend's row is gone.
    for (int attempt = 0;; ++attempt) {
      gone.Execute();
      ASSERT_TRUE(gone.FetchNext());
      if (gone.ColInteger(1) == 0) break;
      ASSERT_LT(attempt, 100) << "the backend is still there after 10 s";
      gone.Close();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  // The first failure carries the backend's shutdown report, 57P01, and leaves the connection up.
  EXPECT_EQ(FailingState(), "57P01");
  EXPECT_TRUE(db->Connected());
  EXPECT_TRUE(db->Initialized());
  // The next attempt finds the link broken with 08S01, and only now is the connection torn down.
  EXPECT_EQ(FailingState(), "08S01");
  EXPECT_FALSE(db->Connected());
  ReconnectAndRun();
  // Exactly one reconnect happened.
  EXPECT_EQ(connects, 2);
}

}  // namespace
