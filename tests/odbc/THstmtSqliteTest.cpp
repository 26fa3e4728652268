// The statement over SQLite ODBC: life cycle, parameters, fetching, counting, typed values.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "StmtTestSupport.h"
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

using namespace quorvel;

using namespace stmttest;

namespace {

// Runs f and returns the message of a thrown Exception, or "(no error)" when f returns normally;
// exceptions of other types pass through.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

// A form that owns a connection to a fresh SQLite file and a statement on it.
class SqliteStmt : public ::testing::Test {
 protected:
  // Built in the constructor rather than SetUp, so SqliteValues::SetUp can run statements at once;
  // both components are owned by form and never deleted here, and the name hQuery appears in error
  // messages tested below.
  SqliteStmt() : file(".db") {
    db = new THdbc(&form);
    db->SetName("Database");
    UseSqlite(*db, file.str());
    q = new THstmt(&form);
    q->SetName("hQuery");
  }

  void Run(const std::string& sql) { Exec(*db, sql); }

  // Runs `sql` on q with the given options and returns each row's first column as text.
  std::vector<std::string> Rows(const std::string& sql) {
    q->SetSQL(sql);
    q->Execute();
    std::vector<std::string> rows;
    // A row-set size above 1 delivers several rows per fetch, so rows 1 to NumRowsFetched of every
    // set are taken.
    while (q->FetchNext())
      for (int r = 1; r <= q->NumRowsFetched(); ++r) rows.push_back(q->ColString(1, r));
    return rows;
  }

  // Fills table n with the rows (i, 'ri'); for example, count 3 gives (1,'r1'), (2,'r2') and
  // (3,'r3').
  void MakeNumbers(int count) {
    Run("CREATE TABLE n (a INTEGER, b VARCHAR(10))");
    for (int i = 1; i <= count; ++i)
      Run("INSERT INTO n VALUES (" + std::to_string(i) + ", 'r" + std::to_string(i) + "')");
  }

  TempPath file;
  TComponent form;
  THdbc* db;
  THstmt* q;
};

// --- Ownership and life cycle ---

TEST(StmtOwnership, TakesAdoptsAndDropsTheOwnersConnection) {
  TempPath file(".db");
  TComponent form;
  // Created before any connection exists among its owner's components, so it starts without one.
  auto* early = new THstmt(&form);
  EXPECT_EQ(early->hDbc(), nullptr);
  auto* db = new THdbc(&form);
  UseSqlite(*db, file.str());
  EXPECT_EQ(early->hDbc(), db);  // adopted when added
  auto* second = new THdbc(&form);
  EXPECT_EQ(early->hDbc(), db);  // a later one does not replace it
  auto* late = new THstmt(&form);
  EXPECT_EQ(late->hDbc(), db);  // the first connection among the owner's components

  early->SetSQL("SELECT 1");
  early->Execute();
  EXPECT_TRUE(early->Initialized());
  // Only early has allocated a handle, and late has never run, so the connection lists one child.
  EXPECT_EQ(db->Children().Count(), 1);
  delete db;  // removal drops the connection and terminates the statement
  EXPECT_EQ(early->hDbc(), nullptr);
  EXPECT_FALSE(early->Initialized());
  // late loses the deleted connection too, although it never allocated a handle.
  EXPECT_EQ(late->hDbc(), nullptr);
  (void)second;
}

TEST(StmtOwnership, ForgetsAConnectionOwnedElsewhere) {
  TempPath file(".db");
  // The connection is held by a unique_ptr, not by a component owner, yet its deletion still
  // reaches the statement.
  auto db = std::make_unique<THdbc>();
  UseSqlite(*db, file.str());
  THstmt s;
  s.SetHdbc(db.get());
  s.SetSQL("SELECT 1");
  s.Execute();
  db.reset();
  EXPECT_EQ(s.hDbc(), nullptr);
  EXPECT_FALSE(s.Initialized());
  // The statement has no name, which leaves the double space in the message.
  EXPECT_EQ(MessageOf([&] { s.Execute(); }), "Property Hdbc of  not set.");
}

TEST_F(SqliteStmt, NeedsAConnection) {
  // With Hdbc cleared by hand, both Execute and Close fail, naming the statement.
  q->SetHdbc(nullptr);
  EXPECT_EQ(MessageOf([&] { q->Execute(); }), "Property Hdbc of hQuery not set.");
  EXPECT_EQ(MessageOf([&] { q->Close(); }), "Property Hdbc of hQuery not set.");
}

TEST_F(SqliteStmt, CloseConnectsAClosedConnectionAndDisconnectTerminates) {
  ASSERT_FALSE(db->Connected());
  // Close on an unconnected statement connects, allocates its handle and registers the statement
  // among the connection's children.
  q->Close();
  EXPECT_TRUE(db->Connected());
  EXPECT_TRUE(q->Initialized());
  EXPECT_TRUE(db->Children().Contains(q));
  // Disconnect terminates each child statement and removes it from the list.
  db->Disconnect();
  EXPECT_FALSE(q->Initialized());
  EXPECT_FALSE(db->Children().Contains(q));
  // The next use allocates again and so connects again.
  EXPECT_EQ(Rows("SELECT 7"), std::vector<std::string>{"7"});
  EXPECT_TRUE(db->Connected());
}

TEST_F(SqliteStmt, OptionSetters) {
  // 1024 reads back as 32768, while 1025 is kept as given.
  q->SetBlobSize(1024);
  EXPECT_EQ(q->BlobSize(), 32768);
  q->SetBlobSize(1025);
  EXPECT_EQ(q->BlobSize(), 1025);
  // A row-set size of zero is stored as 1.
  q->SetRowSetSize(0);
  EXPECT_EQ(q->RowSetSize(), 1u);
  q->SetRowSetSize(5);
  q->SetMaxRows(2);
  EXPECT_EQ(q->MaxRows(), 2u);
  SQLULEN size = 0;
  // The row-set size is passed on to the ODBC handle as SQL_ATTR_ROW_ARRAY_SIZE.
  SQLGetStmtAttr(q->Handle(), SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr);
  EXPECT_EQ(size, 5u);
  // An attribute change closes the statement: a prepared text is executed directly next.
  q->SetSQL("SELECT 1");
  q->Prepare();
  EXPECT_TRUE(q->Prepared());
  q->SetRowSetSize(3);
  EXPECT_FALSE(q->Prepared());
  q->Terminate();
  q->SetCursorType(SQL_CURSOR_STATIC);
  EXPECT_EQ(q->CursorCapabilities(), 0u);  // no handle yet
  // Handle allocates, and afterwards the capabilities are those the connection reports for static
  // cursors.
  q->Handle();
  EXPECT_EQ(q->CursorCapabilities(), db->GetInfoInteger(SQL_STATIC_CURSOR_ATTRIBUTES1));
  SQLULEN type = 0;
  SQLGetStmtAttr(q->Handle(), SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr);
  EXPECT_EQ(type, SQL_CURSOR_STATIC);
}

TEST_F(SqliteStmt, EventsAroundPrepareExecuteAndFetch) {
  std::vector<std::string> log;
  // note builds a handler that appends its label; the label is a string literal, so the captured
  // pointer stays valid.
  auto note = [&log](const char* what) { return [&log, what](TComponent*) { log.push_back(what); }; };
  q->BeforePrepare = note("BeforePrepare");
  q->AfterPrepare = note("AfterPrepare");
  q->BeforeExecute = note("BeforeExecute");
  q->AfterExecute = note("AfterExecute");
  q->BeforeFetch = note("BeforeFetch");
  q->AfterFetch = note("AfterFetch");
  q->SetSQL("SELECT 1");
  q->Prepare();
  q->Execute();
  EXPECT_TRUE(q->FetchNext());
  EXPECT_FALSE(q->FetchNext());
  // The failing second FetchNext fires BeforeFetch but no AfterFetch.
  std::vector<std::string> expected = {"BeforePrepare", "AfterPrepare", "BeforeExecute",
                                       "AfterExecute",  "BeforeFetch",  "AfterFetch",
                                       "BeforeFetch"};
  EXPECT_EQ(log, expected);
}

TEST_F(SqliteStmt, ParameterNames) {
  // The quoted 'x:y' is literal text, not a token; names keep their case, and a repeat in another
  // case gets its own entry.
  q->SetSQL("SELECT :a, :B, :A, 'x:y' WHERE 1 = :c");
  auto& names = q->ParamNames();
  EXPECT_EQ(names.Lines(), (std::vector<std::string>{"a", "B", "A", "c"}));
  // Lookup ignores case: "b" finds B at 2, and "A" matches both a and A, returning the first.
  EXPECT_EQ(q->ParamByName("b"), 2);
  EXPECT_EQ(q->ParamByName("A"), 1);  // the first of two
  // The missing name is reported in upper case.
  EXPECT_EQ(MessageOf([&] { q->ParamByName("zz"); }), "Token ZZ not found in SQL statement.");
  // A colon with no name is rejected only when Execute parses the text.
  q->SetSQL("SELECT a FROM t WHERE a = :");
  EXPECT_EQ(MessageOf([&] { q->Execute(); }), "Invalid parameter token in SQL statement.");
}

TEST_F(SqliteStmt, FailedStatementRaisesEodbcWithTheStatementAsSource) {
  q->SetSQL("SELECT * FROM no_such_table");
  try {
    q->Execute();
    // Reached only if Execute did not throw.
    FAIL() << "no error";
  } catch (const EODBC& e) {
    EXPECT_EQ(e.Source(), q);
    EXPECT_EQ(e.RetCode(), SQL_ERROR);
    // The driver's message names the table; it is printed when the check fails.
    EXPECT_NE(e.Message().find("no_such_table"), std::string::npos) << e.Message();
  }
}

// --- Parameters ---

struct ParamCase {
  const char* column;  // declared type of the column the value goes to
  // C type of the bound buffer.
  SQLSMALLINT cType;
  // SQL type declared for the parameter.
  SQLSMALLINT sqlType;
  // Raw bytes of the buffer, as made by Bytes or Chars.
  std::vector<unsigned char> value;
  const char* text;  // the value read back as text
};

// Copies the object representation of v, so the buffer holds exactly sizeof v bytes in native
// layout.
template <class T>
std::vector<unsigned char> Bytes(const T& v) {
  std::vector<unsigned char> b(sizeof v);
  std::memcpy(b.data(), &v, sizeof v);
  return b;
}

// Keeps the terminating zero byte, so size() is the text length plus one.
std::vector<unsigned char> Chars(const char* s) { return {s, s + std::strlen(s) + 1}; }

// Pairs C types with wider or narrower SQL types and columns, such as an unsigned 16-bit 65535
// into an INTEGER, so each C type is converted on the way in; floating values read back in the
// 23-character exponent form.
std::vector<ParamCase> ParamCases() {
  return {
      {"INTEGER", SQL_C_SLONG, SQL_INTEGER, Bytes<int32_t>(-123456), "-123456"},
      {"BIGINT", SQL_C_ULONG, SQL_BIGINT, Bytes<uint32_t>(2000000000u), "2000000000"},
      {"SMALLINT", SQL_C_SSHORT, SQL_SMALLINT, Bytes<int16_t>(-32768), "-32768"},
      {"INTEGER", SQL_C_USHORT, SQL_SMALLINT, Bytes<uint16_t>(65535), "65535"},
      {"TINYINT", SQL_C_STINYINT, SQL_TINYINT, Bytes<int8_t>(-7), "-7"},
      {"INTEGER", SQL_C_UTINYINT, SQL_TINYINT, Bytes<uint8_t>(200), "200"},
      {"BIGINT", SQL_C_SBIGINT, SQL_BIGINT, Bytes<int64_t>(-9000000000000000000), "-9000000000000000000"},
      {"BIGINT", SQL_C_UBIGINT, SQL_BIGINT, Bytes<uint64_t>(123), "123"},
      {"BIT", SQL_C_BIT, SQL_BIT, Bytes<uint8_t>(1), "1"},
      {"DOUBLE", SQL_C_DOUBLE, SQL_DOUBLE, Bytes<double>(2.5), " 2.50000000000000E+0000"},
      {"DOUBLE", SQL_C_FLOAT, SQL_REAL, Bytes<float>(-0.25f), "-2.50000000000000E-0001"},
      {"VARCHAR(20)", SQL_C_CHAR, SQL_VARCHAR, Chars("hello"), "hello"},
      {"VARCHAR(20)", SQL_C_CHAR, SQL_CHAR, Chars("it's"), "it's"},
      {"DATE", SQL_C_TYPE_DATE, SQL_TYPE_DATE, Bytes(SQL_DATE_STRUCT{2005, 3, 7}), "2005-03-07"},
      {"TIME", SQL_C_TYPE_TIME, SQL_TYPE_TIME, Bytes(SQL_TIME_STRUCT{14, 5, 9}), "14:05:09"},
      {"TIMESTAMP", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP,
       Bytes(TSqlTimeStamp{2005, 3, 7, 14, 5, 9, 0}), "2005-03-07 14:05:09.000000000"},
  };
}

TEST_F(SqliteStmt, ParametersOfEveryCTypeDirectAndPrepared) {
  int n = 0;
  for (bool prepared : {false, true}) {
    for (auto c : ParamCases()) {
      // n keeps counting through both passes, so the 16 cases give the tables p0 to p31 and no
      // table is reused.
      std::string table = "p" + std::to_string(n++);
      Run(std::string("CREATE TABLE ") + table + " (v " + c.column + ")");
      q->SetSQL("INSERT INTO " + table + " (v) VALUES (:v)");
      if (prepared) q->Prepare();
      q->BindParam(1, c.cType, c.sqlType, c.value.data());
      // As the query dataset does: texts get their length (SQLite describes every parameter
      // as a long text, which is sent at execution).
      if (c.cType == SQL_C_CHAR) q->SetParamSize(1, static_cast<SQLLEN>(c.value.size() - 1));
      q->Execute();
      EXPECT_EQ(q->NumRowsAffected(), 1);
      auto rows = Rows("SELECT v FROM " + table);
      ASSERT_EQ(rows.size(), 1u);
      EXPECT_EQ(rows[0], c.text) << c.column << " C type " << c.cType << (prepared ? " prepared" : "");
    }
  }
}

TEST_F(SqliteStmt, NullParametersAndParamSizes) {
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(10))");
  int32_t a = 5;
  char b[] = "xyz";
  q->SetSQL("INSERT INTO t VALUES (:a, :b)");
  q->BindParam(1, SQL_C_SLONG, SQL_INTEGER, nullptr);  // no buffer: NULL
  q->BindParam(2, SQL_C_CHAR, SQL_VARCHAR, b);
  // An unbound number such as 9 reports 0.
  EXPECT_EQ(q->GetParamSize(1), SQL_NULL_DATA);
  EXPECT_EQ(q->GetParamSize(2), SQL_NTS);
  EXPECT_EQ(q->GetParamSize(9), 0);
  q->Execute();
  q->SetSQL("INSERT INTO t VALUES (:a, :b)");
  q->BindParam(1, SQL_C_SLONG, SQL_INTEGER, &a);
  q->BindParam(2, SQL_C_CHAR, SQL_VARCHAR, b);
  // Setting the size to SQL_NULL_DATA after binding turns the bound text into NULL.
  q->SetParamSize(2, SQL_NULL_DATA);
  q->Execute();
  q->SetSQL("INSERT INTO t VALUES (:a, :b)");
  q->BindParam(1, SQL_C_SLONG, SQL_INTEGER, &a);
  q->BindParam(2, SQL_C_CHAR, SQL_VARCHAR, b);
  q->SetParamSize(2, 2);  // only "xy"
  q->Execute();
  q->SetSQL("SELECT a, b FROM t");
  q->Execute();
  std::vector<std::string> got;
  while (q->FetchNext())
    got.push_back((q->ColNull(1) ? "NULL" : q->ColString(1)) + "|" +
                  (q->ColNull(2) ? "NULL" : q->ColString(2)));
  // The three rows trace the three bindings: a NULL integer, a NULL text, and the text cut to two
  // characters.
  EXPECT_EQ(got, (std::vector<std::string>{"NULL|xyz", "5|NULL", "5|xy"}));
}

TEST_F(SqliteStmt, OneShotDirectionAndRebinding) {
  Run("CREATE TABLE t (a INTEGER)");
  int32_t first = 1, second = 2;
  q->SetParamType(99);  // ignored
  // A valid direction replaces the ignored one, and the insert still takes its value from the
  // rebound buffer.
  q->SetParamType(SQL_PARAM_INPUT_OUTPUT);
  q->SetSQL("INSERT INTO t VALUES (:a)");
  q->BindParam(1, SQL_C_SLONG, SQL_INTEGER, &first);
  q->BindParam(1, SQL_C_SLONG, SQL_INTEGER, &second);  // same number: the buffer is replaced
  q->Execute();
  // The row holds 2, so the second bind replaced the first rather than adding a parameter.
  EXPECT_EQ(Rows("SELECT a FROM t"), std::vector<std::string>{"2"});
}

TEST_F(SqliteStmt, DescribeParamFallsBackOnTheDriverTable) {
  struct Case {
    SQLSMALLINT type;
    SQLULEN size;
    SQLSMALLINT digits;
  } cases[] = {{SQL_CHAR, 255, 0},           {SQL_VARCHAR, 255, 0},
               {SQL_LONGVARCHAR, 2147483647, 0}, {SQL_VARBINARY, 255, 0},
               {SQL_DECIMAL, 15, 15},        {SQL_TYPE_TIMESTAMP, 19, 0},
               {SQL_INTEGER, 0, 0}};
  // Unprepared, each description comes from the fallback table keyed by the incoming type: 255 for
  // short texts and binaries, 15 and 15 for decimals, 19 for timestamps, 0 for integers.
  q->SetSQL("SELECT :a");
  for (const auto& c : cases) {
    // digits -1 and size 1 are start values the call must overwrite, and nullable 0 must become
    // SQL_NULLABLE_UNKNOWN.
    SQLSMALLINT type = c.type, nullable = 0, digits = -1;
    SQLULEN size = 1;
    q->DescribeParam(1, type, true, nullable, digits, size);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.size) << c.type;
    EXPECT_EQ(digits, c.digits) << c.type;
    EXPECT_EQ(nullable, SQL_NULLABLE_UNKNOWN);
  }
  // Prepared, the driver describes it (SQLite: always as a long text).
  q->Prepare();
  SQLSMALLINT type = SQL_INTEGER, nullable = 0, digits = 0;
  SQLULEN size = 0;
  // Once the text is prepared, the driver's description replaces the incoming SQL_INTEGER.
  q->DescribeParam(1, type, false, nullable, digits, size);
  EXPECT_EQ(type, SQL_LONGVARCHAR);
}

TEST_F(SqliteStmt, PreparedTextExecutesAgainOverAnOpenCursor) {
  MakeNumbers(3);
  q->SetSQL("SELECT a FROM n ORDER BY a");
  q->Prepare();
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  q->Execute();  // CursorLib 2: the open cursor is closed first
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->ColInteger(1), 1);
  // Executing again over the open cursor keeps the statement prepared.
  EXPECT_TRUE(q->Prepared());
  q->Close();
  EXPECT_FALSE(q->Prepared());  // executed directly from now on
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->ColInteger(1), 1);
}

TEST_F(SqliteStmt, TextForALongParameterSentWholeRunsToItsZeroByte) {
  Run("CREATE TABLE t (v TEXT)");
  char text[] = "whole text";
  q->SetBlobPlacement(bpByExec);
  q->SetSQL("INSERT INTO t VALUES (:v)");
  q->Prepare();  // SQLite describes it as a long text
  q->BindParam(1, SQL_C_CHAR, SQL_VARCHAR, text);
  // An unsized text binds as SQL_NTS, so the whole text up to its zero byte is sent at execution.
  EXPECT_EQ(q->GetParamSize(1), SQL_NTS);
  q->Execute();
  EXPECT_EQ(Rows("SELECT v FROM t"), std::vector<std::string>{"whole text"});
}

TEST_F(SqliteStmt, ParameterArrays) {
  Run("CREATE TABLE t (a INTEGER, b VARCHAR(255))");
  // Each array holds three rows; b has 256 bytes per row, room for 255 characters and a
  // terminator, matching the size 255 passed to BindParamMain.
  int32_t a[3] = {10, 20, 30};
  char b[3][256] = {"x", "yy", "zzz"};
  q->SetSQL("INSERT INTO t VALUES (:a, :b)");
  q->BindParamMain(1, SQL_C_SLONG, 3, SQL_NULLABLE, 0, 0, SQL_INTEGER, a);
  q->BindParamMain(2, SQL_C_CHAR, 3, SQL_NULLABLE, 0, 255, SQL_VARCHAR, b);
  q->Execute();
  // The concatenation shows that each row got the matching elements of both arrays.
  EXPECT_EQ(Rows("SELECT a || b FROM t ORDER BY a"),
            (std::vector<std::string>{"10x", "20yy", "30zzz"}));
  // A long SQL type cannot be bound as an array and is refused at bind time.
  q->SetSQL("INSERT INTO t VALUES (1, :b)");
  EXPECT_EQ(MessageOf([&] {
              q->BindParamMain(1, SQL_C_CHAR, 3, SQL_NULLABLE, 0, 255, SQL_LONGVARCHAR, b);
            }),
            "Cannot insert bulk blobs.");
}

TEST_F(SqliteStmt, LongParametersWholeAndInPieces) {
  // v and b are long columns; each placement inserts the same two streams once, with its id
  // written into the text.
  Run("CREATE TABLE t (id INTEGER, v TEXT, b LONGVARBINARY)");
  std::string text(100000, ' ');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char('a' + i % 26);
  TMemoryStream textStream, binStream, empty;
  textStream.Assign(text);
  std::string bin(70000, '\0');
  for (size_t i = 0; i < bin.size(); ++i) bin[i] = char(i * 7);
  binStream.Assign(bin);
  int id = 0;
  // bpDetect is included, so all three placements write rows 1 to 3.
  for (TBlobPlacement placement : {bpByParts, bpByExec, bpDetect}) {
    ++id;
    q->SetBlobPlacement(placement);
    q->SetSQL("INSERT INTO t VALUES (" + std::to_string(id) + ", :v, :b)");
    q->BindParamStream(1, textStream, false);
    q->BindParamStream(2, binStream, true);
    // The size of a stream parameter is the stream's byte count.
    EXPECT_EQ(q->GetParamSize(1), 100000);
    q->Execute();
  }
  q->SetSQL("INSERT INTO t VALUES (9, :v, :b)");
  q->BindParamStream(1, empty, false);  // an empty stream is NULL
  q->BindParamStream(2, empty, true);
  q->Execute();

  q->SetSQL("SELECT id, v, b FROM t ORDER BY id");
  q->Execute();
  for (int expected : {1, 2, 3}) {
    ASSERT_TRUE(q->FetchNext());
    EXPECT_EQ(q->ColInteger(1), expected);
    EXPECT_TRUE(q->ColIsBlob(2));
    // ColIsBlob reports the TEXT column as long, and ColSize gives its full length.
    EXPECT_EQ(q->ColSize(2), 100000);
    EXPECT_TRUE(q->ColString(2) == text) << "row " << expected;
    ASSERT_NE(q->ColStream(3), nullptr);
    EXPECT_TRUE(q->ColStream(3)->View() == bin) << "row " << expected;
  }
  ASSERT_TRUE(q->FetchNext());
  EXPECT_TRUE(q->ColNull(2));
  EXPECT_TRUE(q->ColNull(3));
  // A NULL long column reads as empty text.
  EXPECT_EQ(q->ColString(2), "");
}

// --- Fetching ---

TEST_F(SqliteStmt, RowSetsOverThreeRowsAndNone) {
  MakeNumbers(3);
  struct Case {
    SQLUINTEGER rowSet;
    const char* where;
    std::vector<int> fetched;  // NumRowsFetched of each successful fetch
  } cases[] = {
      {1, "", {1, 1, 1}},
      {10, "", {3}},
      {1, " WHERE a > 5", {}},
      {10, " WHERE a > 5", {}},
  };
  // Traces each case: a row set of 1 over three rows takes three fetches of one row, a row set of
  // 10 takes one fetch of three, and a WHERE that matches nothing gives no successful fetch at
  // all.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.rowSet) + c.where);
    q->SetRowSetSize(c.rowSet);
    q->SetSQL(std::string("SELECT a, b FROM n") + c.where + " ORDER BY a");
    q->Execute();
    std::vector<int> fetched;
    std::vector<std::string> values;
    while (q->FetchNext()) {
      fetched.push_back(q->NumRowsFetched());
      for (int r = 1; r <= q->NumRowsFetched(); ++r) {
        EXPECT_TRUE(q->RowValid(r));
        values.push_back(q->ColString(1, r) + q->ColString(2, r));
      }
    }
    EXPECT_EQ(fetched, c.fetched);
    EXPECT_EQ(q->NumRowsFetched(), 0);  // after the fetch that found none
    EXPECT_EQ(values.size(), c.fetched.empty() ? 0u : 3u);
    if (!values.empty()) {
      // The third value joins columns a and b of row 3.
      EXPECT_EQ(values[2], "3r3");
    }
  }
  // With ten slots and three rows, slot 5 is empty.
  q->SetRowSetSize(10);
  q->SetSQL("SELECT a FROM n");
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->NumRowsFetched(), 3);
  EXPECT_FALSE(q->RowValid(5));
  // Slots outside 1 to 10, and slot 0, report SQL_ROW_NOROW just like the empty slot 5.
  EXPECT_EQ(q->RowStatus(5), SQL_ROW_NOROW);
  EXPECT_EQ(q->RowStatus(11), SQL_ROW_NOROW);
  EXPECT_EQ(q->RowStatus(0), SQL_ROW_NOROW);
  EXPECT_EQ(q->ColString(1, 11), "");  // outside the row set: neutral
  EXPECT_EQ(q->ColInteger(9, 1), 0);  // unknown column
}

TEST_F(SqliteStmt, ResultOfACatalogFunctionOnTheHandle) {
  MakeNumbers(1);
  Run("CREATE TABLE other (x INTEGER)");
  q->SetRowSetSize(5);
  // Close allocates the handle with the row-set size already set, so SQLTables called directly on
  // it returns its rows through the statement's own fetch.
  q->Close();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLTables(q->Handle(), nullptr, 0, nullptr, 0, nullptr, 0,
                                      (SQLCHAR*)"TABLE", SQL_NTS)));
  ASSERT_TRUE(q->FetchNext());
  // A row set of 5 holds both tables in one fetch.
  EXPECT_EQ(q->NumRowsFetched(), 2);
  // ColByName also works on the columns of a catalog result.
  EXPECT_EQ(q->ColString(q->ColByName("TABLE_NAME"), 1) + "," +
                q->ColString(q->ColByName("TABLE_NAME"), 2),
            "n,other");
  EXPECT_FALSE(q->FetchNext());
}

TEST_F(SqliteStmt, ScrollingWithAStaticCursor) {
  MakeNumbers(5);
  q->SetCursorType(SQL_CURSOR_STATIC);
  q->SetSQL("SELECT a FROM n ORDER BY a");
  q->Execute();
  std::vector<int> seen;
  ASSERT_TRUE(q->FetchLast());
  seen.push_back(q->ColInteger(1));
  ASSERT_TRUE(q->FetchPrior());
  seen.push_back(q->ColInteger(1));
  ASSERT_TRUE(q->FetchFirst());
  seen.push_back(q->ColInteger(1));
  ASSERT_TRUE(q->FetchAbsolute(3));
  seen.push_back(q->ColInteger(1));
  ASSERT_TRUE(q->FetchNext());
  seen.push_back(q->ColInteger(1));
  // Last gives 5, Prior gives 4, First gives 1, Absolute gives 3, and Next from there gives 4.
  EXPECT_EQ(seen, (std::vector<int>{5, 4, 1, 3, 4}));
  // Only five rows exist, so position 9 fails.
  EXPECT_FALSE(q->FetchAbsolute(9));
  EXPECT_FALSE(q->FetchPrior() && q->ColInteger(1) == 0);
}

TEST_F(SqliteStmt, BookmarksBoundAndRead) {
  MakeNumbers(4);
  // The same round trip runs with bookmarks bound and with them only read; in both cases the mark
  // taken at row 3 leads back there from row 1.
  for (bool bind : {false, true}) {
    SCOPED_TRACE(bind ? "bound" : "read");
    q->SetCursorType(SQL_CURSOR_STATIC);
    q->SetBindBookmarks(bind);
    q->Terminate();  // bookmarks are switched on when the handle is allocated
    q->SetSQL("SELECT a FROM n ORDER BY a");
    q->Execute();
    ASSERT_TRUE(q->CursorCapabilities() & SQL_CA1_BOOKMARK);
    EXPECT_EQ(q->BindBookmarks(), bind);
    ASSERT_TRUE(q->FetchAbsolute(3));
    auto mark = q->GetBookmark();
    // The mark has exactly the length the statement reports.
    ASSERT_EQ(mark.size(), static_cast<size_t>(q->BookmarkLength()));
    ASSERT_TRUE(q->FetchFirst());
    EXPECT_EQ(q->ColInteger(1), 1);
    ASSERT_TRUE(q->FetchBookmark(mark.data()));
    EXPECT_EQ(q->ColInteger(1), 3);
  }
  // A forward-only cursor offers none: bookmarks stay off.
  q->SetCursorType(SQL_CURSOR_FORWARD_ONLY);
  q->SetBindBookmarks(true);
  q->Terminate();
  q->SetSQL("SELECT a FROM n");
  q->Execute();
  // Checked only when the driver's forward-only cursor has no bookmark capability.
  if (!(q->CursorCapabilities() & SQL_CA1_BOOKMARK)) {
    EXPECT_FALSE(q->BindBookmarks());
    ASSERT_TRUE(q->FetchNext());
    EXPECT_TRUE(q->GetBookmark().empty());
  }
}

TEST_F(SqliteStmt, RowFlagsKeepTheCallersBits) {
  MakeNumbers(3);
  q->SetRowSetSize(4);
  q->SetSQL("SELECT a FROM n");
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  q->SetRowFlags(2, 0x1234);  // pending operation 4 (refresh) and the caller's bits
  EXPECT_EQ(q->RowFlags(2), 4);
  q->SetRowFlags(2, 0x0001);
  EXPECT_EQ(q->RowFlags(2), 1);
  q->SetRowFlags(2, 0);
  EXPECT_EQ(q->RowFlags(2), 0);
  q->SetRowFlags(9, 8);  // outside: nothing
  EXPECT_EQ(q->RowFlags(9), 0);
  // The flag set on row 1 must not survive the next fetch.
  q->SetRowFlags(1, 8);
  q->CloseCursor();
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->RowFlags(1), 0);  // every fetch clears them
}

TEST_F(SqliteStmt, ColumnsByName) {
  MakeNumbers(1);
  // The alias b names column 3, which is the table's a, while the table's own b appears as Second.
  q->SetSQL("SELECT a, b AS Second, a AS b FROM n");
  q->Execute();
  EXPECT_EQ(q->NumCols(), 3);
  EXPECT_EQ(q->ColNames().Lines(), (std::vector<std::string>{"a", "Second", "b"}));
  // Lookup by name ignores case.
  EXPECT_EQ(q->ColByName("SECOND"), 2);
  EXPECT_EQ(MessageOf([&] { q->ColByName("nope"); }), "Identifier nope not found in result set.");
  EXPECT_EQ(q->ColCType(1), SQL_C_SLONG);
  EXPECT_EQ(q->ColSqlType(2), SQL_VARCHAR);
  EXPECT_EQ(q->ColCType(2), SQL_C_CHAR);
  // The column size is the declared VARCHAR length, 10.
  EXPECT_EQ(q->ColColumnSize(2), 10);
  // A column past the last reports C type 0 and unknown nullability rather than failing.
  EXPECT_EQ(q->ColCType(7), 0);
  EXPECT_EQ(q->ColNullable(7), SQL_NULLABLE_UNKNOWN);
}

// --- Counting ---

TEST_F(SqliteStmt, RowCountByEachMethod) {
  MakeNumbers(6);
  // In the cases, a plain or filtered select is counted with one fetch of the counting statement,
  // select distinct is walked instead with 6 rows plus one fetch that finds none, and rcCustom
  // takes 42 from OnRowCount without fetching.
  struct Case {
    TRowCountMethod method;
    const char* sql;
    int32_t rows;
    int fetches;  // fetches of the temporary statement: 1 counts, rows + 1 traverses
  } cases[] = {
      {rcSelect, "select a from n order by a", 6, 1},
      {rcSelect, "SELECT a FROM n WHERE a > 2", 4, 1},
      {rcSelect, "select distinct a from n", 6, 7},
      {rcTraverse, "SELECT a FROM n", 6, 7},
      {rcCustom, "SELECT a FROM n", 42, 0},
      {rcSelect, "SELECT a FROM n WHERE a > 100", 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    q->SetRowCountMethod(c.method);
    // The handler is set for every case, but only rcCustom uses its answer.
    q->OnRowCount = [](TComponent*) { return 42; };
    q->SetSQL(c.sql);
    q->Execute();
    std::vector<std::string> traced;
    // The hook records each traced operation during RowCount alone, and the previous hook is put
    // back afterwards.
    auto previous = SetTraceHook([&](const char* op) { traced.emplace_back(op); });
    int32_t count = q->RowCount();
    SetTraceHook(previous);
    EXPECT_EQ(count, c.rows);
    EXPECT_EQ(std::count(traced.begin(), traced.end(), "THstmt.Fetch"), c.fetches);
  }
  // rcCustom without an answer counts like rcSelect.
  q->SetRowCountMethod(rcCustom);
  // RowCount works here on the new text without an Execute before it.
  q->OnRowCount = nullptr;
  q->SetSQL("SELECT a FROM n");
  EXPECT_EQ(q->RowCount(), 6);
  // The temporary statement takes the limit on rows: traversal stops there, Count(*) does not.
  q->SetMaxRows(4);
  q->SetRowCountMethod(rcTraverse);
  EXPECT_EQ(q->RowCount(), 4);
  q->SetRowCountMethod(rcSelect);
  EXPECT_EQ(q->RowCount(), 6);
}

TEST_F(SqliteStmt, RowCountWithParameters) {
  MakeNumbers(6);
  int32_t low = 2, high = 5;
  q->SetRowCountMethod(rcSelect);
  q->SetSQL("SELECT a FROM n WHERE a > :low AND a < :high");
  q->BindParam(1, SQL_C_SLONG, SQL_INTEGER, &low);
  q->BindParam(2, SQL_C_SLONG, SQL_INTEGER, &high);
  q->Execute();
  // a > 2 and a < 5 leave 3 and 4.
  EXPECT_EQ(q->RowCount(), 2);
  // A token before FROM would shift the numbers in the counting text: traversal instead.
  q->SetSQL("SELECT :low AS x, a FROM n WHERE a < :high");
  q->BindParam(1, SQL_C_SLONG, SQL_INTEGER, &low);
  q->BindParam(2, SQL_C_SLONG, SQL_INTEGER, &high);
  q->Execute();
  // a < 5 leaves rows 1 to 4.
  EXPECT_EQ(q->RowCount(), 4);
}

TEST_F(SqliteStmt, FailedCountingFallsBackToTraversal) {
  MakeNumbers(3);
  // The rewritten text loses the alias that its WHERE needs, so counting fails.
  q->SetRowCountMethod(rcSelect);
  q->SetSQL("SELECT x.a FROM (SELECT a FROM n) x WHERE x.a IN (SELECT a FROM n) ORDER BY 1");
  q->Execute();
  // After the failure the count still comes out right, 3, by fetching the rows.
  EXPECT_EQ(q->RowCount(), 3);
}

// --- Typed reads and writes ---

class SqliteValues : public SqliteStmt {
 protected:
  // The table holds one row of values and one row of NULLs; SetUp fetches the first, so tests
  // start on the values and reach the NULL row with one more FetchNext.
  void SetUp() override {
    Run("CREATE TABLE v (d DATE, t TIME, ts TIMESTAMP, r REAL, txt VARCHAR(8), i INTEGER, "
        "big BIGINT, s SMALLINT, bin VARBINARY(4), lt TEXT)");
    Run("INSERT INTO v VALUES ('2005-03-07', '14:05:09', '2005-03-07 14:05:09', 2.5, '2.5  ', "
        "-17, 9000000000, -3, NULL, 'long')");
    Run("INSERT INTO v VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    q->SetSQL("SELECT d, t, ts, r, txt, i, big, s, bin, lt FROM v");
    q->Execute();
    ASSERT_TRUE(q->FetchNext());
  }
};

TEST_F(SqliteValues, ReadsAsText) {
  std::vector<std::string> texts;
  for (int c = 1; c <= 8; ++c) texts.push_back(q->ColString(c));
  // The txt value '2.5  ' loses its trailing spaces by default, while the real keeps its leading
  // space.
  std::vector<std::string> expected = {"2005-03-07", "14:05:09", "2005-03-07 14:05:09.000000000",
                                       " 2.50000000000000E+0000", "2.5", "-17", "9000000000",
                                       "-3"};
  EXPECT_EQ(texts, expected);
  // stTrimNone keeps the trailing spaces, and stTrimBoth also drops the leading space of the
  // number text.
  q->SetStringTrimming(stTrimNone);
  EXPECT_EQ(q->ColString(5), "2.5  ");
  q->SetStringTrimming(stTrimBoth);
  EXPECT_EQ(q->ColString(4), "2.50000000000000E+0000");
}

TEST_F(SqliteValues, ReadsAsNumbersAndTimestamps) {
  EXPECT_EQ(q->ColInteger(4), 2);  // 2.5: halves to even
  EXPECT_EQ(q->ColDouble(4), 2.5);
  EXPECT_EQ(q->ColDouble(5), 2.5);  // text read as a number
  EXPECT_EQ(q->ColInteger(5), 0);   // but it is no integer
  EXPECT_EQ(q->ColInt64(7), 9000000000);
  // 9000000000 does not fit in 32 bits, so ColInteger gives its low 32 bits.
  EXPECT_EQ(q->ColInteger(7), int32_t(9000000000 & 0xFFFFFFFF));
  EXPECT_EQ(q->ColDouble(1), 0);  // a date is no number
  TSqlTimeStamp d = q->ColTimeStamp(1), t = q->ColTimeStamp(2), ts = q->ColTimeStamp(3);
  EXPECT_EQ(TimeStampText(d), "2005-03-07 00:00:00.000000000");
  // A time alone gets the date 1899-12-30, the same date the zero timestamp of a text column has.
  EXPECT_EQ(TimeStampText(t), "1899-12-30 14:05:09.000000000");
  EXPECT_EQ(TimeStampText(ts), "2005-03-07 14:05:09.000000000");
  EXPECT_EQ(TimeStampText(q->ColTimeStamp(5)), "1899-12-30 00:00:00.000000000");  // text
}

TEST_F(SqliteValues, NullsReadAsEmptyZeroAndTheZeroTimestamp) {
  ASSERT_TRUE(q->FetchNext());
  // Every one of the ten columns, the long text included, gives each reader's neutral value.
  for (int c = 1; c <= 10; ++c) {
    SCOPED_TRACE(c);
    EXPECT_TRUE(q->ColNull(c));
    EXPECT_EQ(q->ColString(c), "");
    EXPECT_EQ(q->ColInteger(c), 0);
    EXPECT_EQ(q->ColDouble(c), 0);
    EXPECT_EQ(TimeStampText(q->ColTimeStamp(c)), "1899-12-30 00:00:00.000000000");
  }
}

TEST_F(SqliteValues, WritesGoThroughTheTextOfTheColumnsType) {
  q->SetColString(1, "2005-3-7");  // too short: the old date stays
  EXPECT_EQ(q->ColString(1), "2005-03-07");
  // ColSize 6 is the size of the date structure, unchanged by the refused write.
  EXPECT_EQ(q->ColSize(1), 6);
  q->SetColString(1, "2010-12-31");
  EXPECT_EQ(q->ColString(1), "2010-12-31");
  q->SetColString(3, "2005-03-07 14:05:09.5");
  // The fraction digits are taken as a number, so ".5" stores 5, which reads back as .000000005.
  EXPECT_EQ(q->ColTimeStamp(3).fraction, 5u);
  q->SetColString(3, "2006-04-08 15:06:10");  // no fraction: too short, nothing stored
  EXPECT_EQ(q->ColString(3), "2005-03-07 14:05:09.000000005");
  // Only the time part goes into the time column, and below, only the date part goes into the date
  // column.
  q->SetColTimeStamp(2, TSqlTimeStamp{2001, 1, 1, 23, 59, 58, 0});
  EXPECT_EQ(q->ColString(2), "23:59:58");
  q->SetColTimeStamp(1, TSqlTimeStamp{1999, 12, 31, 23, 59, 58, 0});
  EXPECT_EQ(q->ColString(1), "1999-12-31");

  q->SetColDouble(4, -1.25);
  EXPECT_EQ(q->ColDouble(4), -1.25);
  q->SetColDouble(5, 1.5);  // into text: the 23-character form (varchar(8) holds 32 bytes)
  EXPECT_EQ(q->ColString(5), " 1.50000000000000E+0000");
  EXPECT_EQ(q->ColSize(5), 23);
  // SetColWord stores 65535 into the INTEGER column, which reads back whole.
  q->SetColSmallint(6, -2);
  EXPECT_EQ(q->ColInteger(6), -2);
  q->SetColWord(6, 65535);
  EXPECT_EQ(q->ColInteger(6), 65535);
  q->SetColInteger(8, 70000);  // too wide for a smallint: unchanged
  EXPECT_EQ(q->ColInteger(8), -3);
  // The smallint column keeps its 2-byte size.
  EXPECT_EQ(q->ColSize(8), 2);
  q->SetColInt64(7, -5000000000);
  EXPECT_EQ(q->ColInt64(7), -5000000000);
  q->SetColString(6, "abc");  // not a number: unchanged
  EXPECT_EQ(q->ColInteger(6), 65535);
}

TEST_F(SqliteValues, TextWritesStayInsideTheBuffer) {
  // The element of row 1 is 33 bytes (8 characters of up to 4 bytes, and a terminator) and
  // row 2 follows it directly.
  q->SetRowSetSize(2);
  // Changing the row-set size closes the statement, so it runs again to fill two rows.
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  ASSERT_EQ(q->NumRowsFetched(), 2);
  q->SetColString(5, "abcdefghijklmnopqrstuvwxyz0123456789");
  // 36 characters are cut to the 32 that fit before the terminator.
  EXPECT_EQ(q->ColString(5), "abcdefghijklmnopqrstuvwxyz012345");
  EXPECT_EQ(q->ColSize(5), 32);
  // Row 2 is still NULL, so the write did not reach its element.
  EXPECT_TRUE(q->ColNull(5, 2));
  q->SetColString(9, "0123456789");  // binary: cut to its 4 bytes
  EXPECT_EQ(q->ColSize(9), 4);
  EXPECT_EQ(std::string(static_cast<char*>(q->ColMemory(9)), 4), "0123");
}

TEST_F(SqliteValues, EmptyTextToNull) {
  struct Case {
    TEmptyToNull mode;
    bool null;
  } cases[] = {{enNever, false}, {enAlways, true}, {enIfNullable, true}};
  // Each mode first writes "x", so the NULL state comes only from the empty write; txt is declared
  // nullable, so enIfNullable acts like enAlways.
  for (const auto& c : cases) {
    q->SetEmptyStringToNull(c.mode);
    q->SetColString(5, "x");
    q->SetColString(5, "");
    EXPECT_EQ(q->ColNull(5), c.null) << c.mode;
  }
}

TEST_F(SqliteValues, LongColumnStreams) {
  // lt is TEXT, which the statement treats as long, while d is not.
  EXPECT_TRUE(q->ColIsBlob(10));
  EXPECT_EQ(q->ColString(10), "long");
  EXPECT_EQ(q->ColSize(10), 4);
  EXPECT_EQ(q->ColStream(1), nullptr);  // not long
  TMemoryStream replacement;
  replacement.Assign("replaced");
  // Replacing the stream sets the size to 8, the length of "replaced".
  q->SetColStream(10, replacement);
  EXPECT_EQ(q->ColSize(10), 8);
  EXPECT_EQ(q->ColString(10), "replaced");
  q->SetColString(10, "new text  ");
  EXPECT_EQ(q->ColSize(10), 8);  // trimmed
  // The buffer holds a zero-terminated copy.
  EXPECT_STREQ(static_cast<char*>(q->ColMemory(10)), "new text");
  q->SetColDouble(10, 1.0);  // no numeric writes into long columns
  EXPECT_EQ(q->ColString(10), "new text");
  // SetColNull and SetColIgnore do apply to long columns.
  q->SetColNull(10, true);
  EXPECT_TRUE(q->ColNull(10));
  q->SetColIgnore(10, true);
  EXPECT_TRUE(q->ColIgnore(10));
}

TEST_F(SqliteStmt, HundredThousandByteTextReadInBlobSizePieces) {
  Run("CREATE TABLE t (id INTEGER, v TEXT)");
  std::string text(100000, ' ');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char('A' + (i * 31) % 26);
  // The 100000 characters are letters only, so they go in as one literal with no quote to escape.
  Run("INSERT INTO t VALUES (1, '" + text + "')");
  Run("INSERT INTO t VALUES (2, 'short')");
  // Both modes must read the value whole through ColStream; only deferral leaves it NULL until
  // then.
  for (bool deferred : {false, true}) {
    SCOPED_TRACE(deferred ? "deferred" : "at fetch");
    q->SetBlobDeferral(deferred);
    q->SetSQL("SELECT id, v FROM t ORDER BY id");
    q->Execute();
    ASSERT_TRUE(q->FetchNext());
    EXPECT_EQ(q->ColNull(2), deferred);  // deferred: NULL until read
    TMemoryStream* s = q->ColStream(2);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Size(), 100000);
    EXPECT_TRUE(s->View() == text);
    EXPECT_FALSE(q->ColNull(2));
    EXPECT_EQ(q->ColSize(2), 100000);
    ASSERT_TRUE(q->FetchNext());
    // The next row's short value is read normally after the long one.
    EXPECT_EQ(q->ColString(2), "short");
  }
}

TEST_F(SqliteStmt, StoredPropertiesOfOlderVersionsAreTolerated) {
  // The stored lines include event entries, a trimming value the enumeration lacks, and a set in
  // brackets, alongside plain properties.
  TStrings stored{"SQL=SELECT 1",     "RowSetSize=20",          "OnPrepare=DoIt",
                  "OnFetch=Fetched",  "StringTrimming=stTrimOld", "NoRowsAffected=[nrByInsert,nrByDelete]",
                  "BlobPlacement=bpByParts"};
  q->ReadState(stored);
  // Loaded runs after ReadState, as after reading a stored form.
  q->Loaded();
  EXPECT_EQ(q->SQL(), "SELECT 1");
  EXPECT_EQ(q->RowSetSize(), 20u);
  // The unknown trimming value falls back to stTrimNone.
  EXPECT_EQ(q->StringTrimming(), stTrimNone);
  EXPECT_EQ(q->NoRowsAffected(), unsigned(nrByInsert | nrByDelete));
  EXPECT_EQ(q->BlobPlacement(), bpByParts);
  // An unknown property and a value that is not a number are errors that name the property.
  EXPECT_NE(MessageOf([&] { q->ReadState(TStrings{"Colour=red"}); }).find("Colour"), std::string::npos);
  EXPECT_NE(MessageOf([&] { q->ReadState(TStrings{"RowSetSize=many"}); }).find("RowSetSize"),
            std::string::npos);
}

}  // namespace
