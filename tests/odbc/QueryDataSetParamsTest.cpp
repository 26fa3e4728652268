// Parameters of the query dataset on SQLite and on the test server: created from the text's
// markers or a function's catalog entry, bound by name, NULLs, long values, output values,
// master and detail; and blob fields of a forward-only dataset.
#include <sql.h>
#include <sqlext.h>

#include <functional>

#include "DataSetTestSupport.h"
#include <quorvel/framework/TDataSource.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/EQuorvel.h>

using namespace quorvel;
using namespace dstest;

namespace {

// Compares long values without printing them.
::testing::AssertionResult SameValue(const std::string& got, const std::string& want) {
  // On a mismatch, the loop walks the common prefix, so the message gives both lengths and the
  // first index that differs. For example, "abcd" against "abxd" reports 4 bytes instead of 4,
  // first difference at 2. When one value is a prefix of the other, the index is the shorter
  // length.
  if (got == want) return ::testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return ::testing::AssertionFailure() << got.size() << " bytes instead of " << want.size()
                                       << ", first difference at " << at;
}

// Returns the text of a std::exception thrown by the action, or an empty string when the action
// returns normally; other exception types pass through. Tests compare the result with the exact
// message.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Each test runs once per backend in the instantiation below. The fixture counts preparations so a
// test can tell a reopen that reuses the prepared statement from one that prepares again.
class QueryDataSetParams : public DataSetTest, public ::testing::WithParamInterface<TBackend> {
 protected:
  void SetUp() override {
    // When the backend cannot be used, the test is skipped rather than failed.
    if (!Use(GetParam())) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server";
    // Every prepare of the dataset's statement bumps the counter; each test zeroes it before the
    // step it measures.
    q->Statement().AfterPrepare = [this](TComponent*) { ++prepares; };
  }
  bool Server() const { return GetParam() == TBackend::Server; }
  // Runs the dataset's text as a statement without a result.
  void ExecQuery(const std::string& sql) {
    // Nothing runs here: the text is only replaced. The statement runs at a later ExecSQL, with
    // parameters made from the new text's markers.
    q->Close();
    q->SQL().Clear();
    q->SQL().Add(sql);
  }
  // Closing first makes each call run the statement again with the values set since the last call.
  std::vector<std::string> Rows(const std::string& field) {
    q->Close();
    q->Open();
    return Column(field);
  }
  // Reads the first field after opening as text, then closes, so the dataset is inactive for the
  // test's next step.
  std::string Scalar(const std::string& sql) {
    OpenQuery(sql);
    const std::string value = q->Fields()[0]->AsString();
    q->Close();
    return value;
  }
  // The number of AfterPrepare events since the test last set it to zero.
  int prepares = 0;
};

INSTANTIATE_TEST_SUITE_P(Drivers, QueryDataSetParams,
                         ::testing::Values(TBackend::Sqlite, TBackend::Server), BackendName);

TEST_P(QueryDataSetParams, MarkersSetByNameSelectRowsAndReopenWithoutPreparing) {
  const std::string t = Table("id integer, name varchar(20)");
  Run("INSERT INTO " + t + " VALUES (1, 'ann'), (2, 'bob'), (3, 'cid'), (4, 'dan')");
  // The same checks run in both bind modes. The text is set again each round, which prepares the
  // statement once per mode.
  for (TOEParamBindMode mode : {pbByNumber, pbByName}) {
    SCOPED_TRACE(mode == pbByName ? "by name" : "by number");
    q->SetParamBindMode(mode);
    q->SQL().Clear();
    q->SQL().Add("SELECT id FROM " + t + " WHERE id = :id OR name = :name ORDER BY id");
    prepares = 0;
    q->Params().ParamByName("id").SetAsInteger(2);
    // Lookup ignores case, so "NAME" finds the :name marker. With id 2 or name dan, rows 2 and 4
    // match.
    q->Params().ParamByName("NAME").SetAsString("dan");
    EXPECT_EQ(Rows("id"), (std::vector<std::string>{"2", "4"}));
    q->Params().ParamByName("id").SetAsInteger(1);
    q->Params().ParamByName("name").SetAsString("cid");
    EXPECT_EQ(Rows("id"), (std::vector<std::string>{"1", "3"}));
    // A cleared parameter binds NULL, and name = NULL is never true, so only id 1 remains.
    q->Params().ParamByName("name").Clear();
    EXPECT_EQ(Rows("id"), (std::vector<std::string>{"1"}));
    // Three opens with new values but one preparation: changing values alone does not prepare
    // again.
    EXPECT_EQ(prepares, 1);
    q->Close();
  }
}

TEST_P(QueryDataSetParams, OptionsThatFreeTheStatementLeaveTheParametersBoundOnReopen) {
  const std::string t = Table("id integer");
  Run("INSERT INTO " + t + " VALUES (1), (2)");
  q->SQL().Add("SELECT id FROM " + t + " WHERE id = :id");
  q->Params().ParamByName("id").SetAsInteger(2);
  const std::vector<std::function<void()>> changes{
      [&] { q->SetRequestLive(!q->RequestLive()); },
      [&] { q->SetCached(!q->Cached()); },
      [&] { q->hStmt().SetRowSetSize(2); },
      [&] { q->SetHdbc(db); },
  };
  // Each change is made while the dataset is closed. The next open must prepare exactly once and
  // still find :id bound to 2.
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Rows("id"), (std::vector<std::string>{"2"}));
    q->Close();
    changes[i]();
    prepares = 0;
    EXPECT_EQ(Rows("id"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(prepares, 1);  // the freed statement is prepared again, once
    // The second open after a change reuses the statement, so the counter stays at 1.
    EXPECT_EQ(Rows("id"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(prepares, 1);
  }
  // A statement executed again and again keeps its parameters when the connection was
  // closed in between.
  const std::string t2 = Table("id integer");
  ExecQuery("INSERT INTO " + t2 + " VALUES (:id)");
  // Disconnecting after each run means the second ExecSQL runs on a connection closed since the
  // first. The count of 2 below shows both inserts were stored with their own id.
  for (int id : {1, 2}) {
    q->Params().ParamByName("id").SetAsInteger(id);
    q->ExecSQL();
    db->Disconnect();
  }
  EXPECT_EQ(Scalar("SELECT count(*) FROM " + t2 + " WHERE id IN (1, 2)"), "2");
}

TEST_P(QueryDataSetParams, AMarkerWrittenTwiceIsOneParameterBoundAtBothPlaces) {
  const std::string t = Table("a integer, b integer");
  Run("INSERT INTO " + t + " VALUES (1, 2), (3, 3), (4, 4)");
  // Both places use :v, and the list holds it once. With v = 3 only row (3, 3) matches; (1, 2) and
  // (4, 4) fail both tests.
  q->SQL().Add("SELECT a FROM " + t + " WHERE a = :v OR b = :v ORDER BY a");
  ASSERT_EQ(q->Params().Count(), 1);
  q->Params().ParamByName("v").SetAsInteger(3);
  EXPECT_EQ(Rows("a"), (std::vector<std::string>{"3"}));
}

TEST_P(QueryDataSetParams, TwoMarkersGiveInputParametersOfTheirDescribedTypes) {
  const std::string t = Table("a integer, b varchar(20)");
  q->SQL().Add("SELECT * FROM " + t + " WHERE a = :A AND b = :B");
  TOEParams& params = q->Params();
  // Markers give parameters in text order, named as written without the colon.
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params[0].Name(), "A");
  EXPECT_EQ(params[1].Name(), "B");
  EXPECT_EQ(params[0].ParamType(), ptInput);
  EXPECT_EQ(params[1].ParamType(), ptInput);
  // psqlODBC describes from the server (a varchar of unknown length as long text); SQLite
  // ODBC calls every parameter long text.
  EXPECT_EQ(params[0].DataType(), Server() ? ftInteger : ftMemo);
  EXPECT_EQ(params[1].DataType(), ftMemo);
  // An untyped value then keeps the described type.
  params[0].SetValue(Variant(5));
  Run("INSERT INTO " + t + " VALUES (5, 'x')");
  params[1].SetValue(Variant("x"));
  EXPECT_EQ(Rows("a"), (std::vector<std::string>{"5"}));
}

TEST_P(QueryDataSetParams, NullAndEmptyTextAsNull) {
  const std::string t = Table("id integer, s varchar(10)");
  ExecQuery("INSERT INTO " + t + " (id, s) VALUES (:id, :s)");
  // Each case writes one row: either a cleared parameter or an empty string under a given
  // empty-to-NULL mode. It also records whether the stored s should be NULL.
  struct Case {
    int id;
    bool null;
    TEmptyToNull mode;
    bool stored;  // the row reads back NULL
  } cases[] = {
      {1, true, enNever, true},   {2, false, enNever, false},     {3, false, enAlways, true},
      {4, false, enIfNullable, true},
  };
  for (const Case& c : cases) {
    // The mode is set on the statement before each run, so each row is written under its own
    // case's mode while the text stays the same.
    q->hStmt().SetEmptyStringToNull(c.mode);
    q->Params().ParamByName("id").SetAsInteger(c.id);
    if (c.null)
      q->Params().ParamByName("s").Clear();
    else
      q->Params().ParamByName("s").SetAsString("");
    q->ExecSQL();
  }
  // Checked after all inserts. Only case 2 (empty string, enNever) keeps a non-NULL value; case 4
  // stores NULL under enIfNullable for s, which is declared without NOT NULL.
  for (const Case& c : cases)
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + t + " WHERE id = " + std::to_string(c.id) +
                     " AND s IS NULL"),
              c.stored ? "1" : "0")
        << c.id;
}

TEST_P(QueryDataSetParams, LongTextAndBlobArriveWhole) {
  // SQLite ODBC reports "blob" columns as short binary; "longvarbinary" as long.
  const std::string t = Table(Server() ? "id integer, txt text, v varchar(10), b bytea"
                                       : "id integer, txt text, v varchar(10), b longvarbinary");
  std::string text(10000, ' ');
  // The text cycles through the 26 lowercase letters. The bytes include zero, so a value cut at a
  // zero byte would show a shorter length.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  std::string bytes(100000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 256);
  // Long values go whole or, by parts, through data at execution.
  for (TBlobPlacement placement : {bpDetect, bpByParts}) {
    // Ids 1 and 2 are written with bpDetect and ids 3 and 4 with bpByParts. Each placement writes
    // a full row, then a row with doubled text and an empty blob.
    const int id = placement == bpDetect ? 1 : 3;
    q->hStmt().SetBlobPlacement(placement);
    // The text is set anew after the placement changes, so every parameter is set again below.
    ExecQuery("INSERT INTO " + t + " (id, txt, v, b) VALUES (:id, :txt, :v, :b)");
    TOEParams& params = q->Params();
    params.ParamByName("id").SetAsInteger(id);
    params.ParamByName("txt").SetAsString(text);  // a string, far longer than its buffer
    params.ParamByName("v").SetAsString("short");
    params.ParamByName("b").SetAsBlob(bytes);
    q->ExecSQL();
    params.ParamByName("id").SetAsInteger(id + 1);
    params.ParamByName("txt").SetAsMemo(text + text);
    // An empty blob is a value, not NULL: the reads below expect "" with IsNull false.
    params.ParamByName("b").SetAsBlob("");
    q->ExecSQL();
  }
  q->SQL().Clear();
  q->SQL().Add("SELECT txt, b FROM " + t + " WHERE id = :id");
  // For each placement, reads the first id (full values) and then the next (20000 characters of
  // text, empty blob).
  for (int id : {1, 3}) {
    SCOPED_TRACE(id);
    q->Params().ParamByName("id").SetAsInteger(id);
    q->Close();
    q->Open();
    EXPECT_TRUE(SameValue(q->FieldByName("txt")->AsString(), text));
    EXPECT_TRUE(SameValue(q->FieldByName("b")->AsString(), bytes));
    q->Params().ParamByName("id").SetAsInteger(id + 1);
    q->Close();
    q->Open();
    EXPECT_TRUE(SameValue(q->FieldByName("txt")->AsString(), text + text));
    EXPECT_EQ(q->FieldByName("b")->AsString(), "");
    EXPECT_FALSE(q->FieldByName("b")->IsNull());
  }
}

TEST_P(QueryDataSetParams, RecordCountOfAQueryWithMarkers) {
  const std::string t = Table("id integer");
  Run("INSERT INTO " + t + " VALUES (1), (2), (3), (4), (5)");
  q->hStmt().SetRowCountMethod(rcSelect);
  q->SQL().Add("SELECT id FROM " + t + " WHERE id > :low ORDER BY id");
  // With low set to 2, rows 3, 4 and 5 match, so the count must use the bound value and gives 3.
  q->Params().ParamByName("low").SetAsInteger(2);
  q->Open();
  EXPECT_EQ(q->RecordCount(), 3);
}

TEST_P(QueryDataSetParams, TextLongerThanItsColumnIsNeverCutSilently) {
  const std::string t = Table("id integer, v varchar(10)");
  ExecQuery("INSERT INTO " + t + " (id, v) VALUES (1, :v)");
  // Thirty characters against a column of ten.
  const std::string value(30, 'z');
  q->Params().ParamByName("v").SetAsString(value);
  if (Server()) {
    // The server refuses a value too long for the column.
    EXPECT_THROW(q->ExecSQL(), EODBC);
    // The refused insert left no row behind.
    EXPECT_EQ(Scalar("SELECT count(*) FROM " + t), "0");
  } else {
    // SQLite keeps what it is given.
    q->ExecSQL();
    EXPECT_EQ(Scalar("SELECT length(v) FROM " + t), "30");
  }
}

TEST_P(QueryDataSetParams, ValuesOfEveryKindRoundTrip) {
  const std::string t = Table(
      "i integer, s smallint, l bigint, f double precision, d date, tm time, ts timestamp");
  ExecQuery("INSERT INTO " + t + " VALUES (:i, :s, :l, :f, :d, :tm, :ts)");
  TOEParams& params = q->Params();
  // The values lie outside narrower types: -70000 does not fit a smallint and 5000000000 does not
  // fit 32 bits. 2.25 is exact in binary, so the float compares equal.
  params.ParamByName("i").SetAsInteger(-70000);
  params.ParamByName("s").SetAsSmallInt(-3);
  params.ParamByName("l").SetAsLargeInt(5000000000);
  params.ParamByName("f").SetAsFloat(2.25);
  params.ParamByName("d").SetAsDate(EncodeDate(2050, 6, 15));
  params.ParamByName("tm").SetAsTime(EncodeTime(8, 30, 15, 0));
  params.ParamByName("ts").SetAsDateTime(EncodeDate(1910, 1, 1) + EncodeTime(12, 0, 1, 0));
  q->ExecSQL();
  OpenQuery("SELECT * FROM " + t);
  EXPECT_EQ(q->FieldByName("i")->AsInteger(), -70000);
  EXPECT_EQ(q->FieldByName("s")->AsInteger(), -3);
  // The bigint is read as text rather than through AsInteger.
  EXPECT_EQ(q->FieldByName("l")->AsString(), "5000000000");
  EXPECT_DOUBLE_EQ(q->FieldByName("f")->AsFloat(), 2.25);
  EXPECT_EQ(q->FieldByName("d")->AsDateTime(), EncodeDate(2050, 6, 15));
  EXPECT_EQ(q->FieldByName("tm")->AsDateTime(), EncodeTime(8, 30, 15, 0));
  EXPECT_EQ(q->FieldByName("ts")->AsDateTime(), EncodeDate(1910, 1, 1) + EncodeTime(12, 0, 1, 0));
}

TEST_P(QueryDataSetParams, DetailFollowsTheMastersCurrentRow) {
  const std::string master = Table("id integer, name varchar(10)");
  const std::string detail = Table("id integer, x integer");
  Run("INSERT INTO " + master + " VALUES (1, 'one'), (2, 'two'), (3, 'three')");
  Run("INSERT INTO " + detail + " VALUES (1, 10), (1, 11), (2, 20), (3, 30), (3, 31), (3, 32)");
  // A second query owned by the form acts as master. The data source links it to q, whose :id
  // takes the master's current id.
  auto* m = new TOEQuery(&form);
  m->SQL().Add("SELECT id, name FROM " + master + " ORDER BY id");
  // On SQLite the master gets a static cursor; First below moves it back to the first row.
  if (!Server()) m->hStmt().SetCursorType(SQL_CURSOR_STATIC);
  auto* source = new TDataSource(&form);
  source->SetDataSet(m);
  q->SetDataSource(source);
  q->SQL().Add("SELECT x FROM " + detail + " WHERE id = :id ORDER BY x");
  m->Open();
  q->Open();
  const std::vector<std::vector<std::string>> expected{
      {"10", "11"}, {"20"}, {"30", "31", "32"}};
  // Each Next changes the master's current row, and q then shows only that id's rows: id 1 gives
  // 10 and 11, id 2 gives 20, and id 3 gives 30, 31 and 32.
  for (const auto& rows : expected) {
    SCOPED_TRACE(m->FieldByName("id")->AsString());
    EXPECT_EQ(Column("x"), rows);
    m->Next();
  }
  // Going back to the first master row brings the detail back to id 1's rows.
  m->First();
  EXPECT_EQ(Column("x"), expected[0]);
  q->Close();
  m->Close();
}

TEST_P(QueryDataSetParams, DesignTimeCreateParamsKeepsTheNamesThatRemain) {
  // In design mode, a new text keeps the existing TParam objects whose names still appear,
  // matching names regardless of case.
  q->SetDesigning(true);
  q->SQL().Add("SELECT 1 WHERE :a = 1 AND :b = 2");
  TOEParams& params = q->Params();
  ASSERT_EQ(params.Count(), 2);
  TParam* a = params.FindParam("a");
  a->SetAsInteger(7);
  q->SQL().Clear();
  // The new text has :c and :A. Parameter a survives as A with its value 7, b goes, and c is added
  // after it, so the kept parameter comes first even though :c comes first in the text.
  q->SQL().Add("SELECT 1 WHERE :c = 1 AND :A = 2");
  ASSERT_EQ(q->Params().Count(), 2);
  EXPECT_EQ(params.FindParam("A"), a);  // the same parameter with its value
  EXPECT_EQ(a->AsInteger(), 7);
  EXPECT_EQ(params.FindParam("b"), nullptr);
  EXPECT_EQ(params[1].Name(), "c");

  // At run time the parameters are made anew.
  q->SetDesigning(false);
  // Out of design mode the list is rebuilt from scratch, so the same text gives a fresh A with no
  // value.
  q->SQL().Clear();
  q->SQL().Add("SELECT 1 WHERE :c = 1 AND :A = 2");
  EXPECT_TRUE(q->Params().FindParam("a")->IsNull());
}

TEST_P(QueryDataSetParams, AParameterWithoutAMarkerIsRefused) {
  q->SQL().Add("SELECT 1 AS one WHERE 1 = :a");
  q->Params().ParamByName("a").SetAsInteger(1);
  // A parameter with no marker in the text; opening reports its name in capitals and leaves the
  // dataset closed.
  q->Params().CreateParam(ftInteger, "stray", ptInput).SetAsInteger(2);
  EXPECT_EQ(ErrorOf([&] { q->Open(); }), "Token STRAY not found in SQL statement.");
  EXPECT_FALSE(q->Active());
}

// Blob fields of a dataset whose blobs are read on demand: each of the four records a grid
// shows holds its own row's value, whether the cursor can go back to the row (static) or
// not (forward-only, and the row cache).
TEST_P(QueryDataSetParams, BlobsReadOnDemandAreThoseOfTheirOwnRecords) {
  const std::string t = Table("id integer, memo text");
  Run("INSERT INTO " + t + " VALUES (1, 'first'), (2, 'second'), (3, NULL), (4, 'fourth')");
  auto* source = new TDataSource(&form);
  source->SetDataSet(q);
  for (const char* cursor : {"forward-only", "static", "cached"}) {
    SCOPED_TRACE(cursor);
    const std::string kind = cursor;
    // Three cursor setups share one data source. Each round sets caching, direction and cursor
    // type before opening, with blobs not cached so memos are read when asked for.
    q->SetCached(kind == "cached");
    q->SetUniDirectional(kind != "static");
    if (kind == "static") q->hStmt().SetCursorType(SQL_CURSOR_STATIC);
    q->SetCacheBlobs(false);
    TDataLink grid;
    // A link with four buffers stands in for a grid showing four rows.
    grid.SetBufferCount(4);
    grid.SetDataSource(source);
    OpenQuery("SELECT id, memo FROM " + t + " ORDER BY id");
    // Moving to the fourth row fills all four buffers.
    q->MoveBy(3);
    ASSERT_EQ(grid.RecordCount(), 4);
    const std::vector<std::string> expected{"first", "second", "", "fourth"};
    // Each record is visited twice. On the second pass the values must still belong to the record
    // made active, not to the one read last.
    for (int pass = 0; pass < 2; ++pass)
      for (int i = 0; i < 4; ++i) {
        grid.SetActiveRecord(i);
        EXPECT_EQ(q->FieldByName("id")->AsInteger(), i + 1);
        EXPECT_EQ(q->FieldByName("memo")->AsString(), expected[i]) << "record " << i;
        EXPECT_EQ(q->FieldByName("memo")->IsNull(), i == 2) << "record " << i;
      }
    q->Close();
    // The link is detached before it goes out of scope at the end of the round.
    grid.SetDataSource(nullptr);
  }
}

// Several rows per fetch on a forward-only cursor, which cannot position on a row to read
// its long values: each row's memo and blob arrive whole, NULL stays NULL, whether blobs are
// cached or read on demand, with and without the row cache.
TEST_P(QueryDataSetParams, LongValuesOfEveryRowOfARowSetArriveWhole) {
  const std::string t = Table(std::string("id integer, memo text, data ") +
                              (Server() ? "bytea" : "LONGVARBINARY"));
  // The 40000-letter text goes into the INSERT as a literal. The 300 bytes, zeros included, go
  // through a stream bound on a separate statement.
  std::string text(40000, 'x'), bytes(300, '\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 256);
  Run("INSERT INTO " + t + " (id, memo) VALUES (1, 'first'), (2, NULL), (3, '" + text +
      "'), (4, 'fourth')");
  THstmt writer;
  writer.SetHdbc(db);
  writer.SetSQL("UPDATE " + t + " SET data = ? WHERE id = 4");
  TMemoryStream blob;
  blob.Assign(bytes);
  writer.BindParamStream(1, blob, true);
  writer.Execute();
  const std::vector<std::string> memos{"first", "", text, "fourth"};
  // Four runs: the row cache on and off, with blobs cached and read on demand.
  for (bool cached : {true, false})
    for (bool cacheBlobs : {true, false}) {
      SCOPED_TRACE(std::string(cached ? "cached" : "not cached") +
                   (cacheBlobs ? ", blobs cached" : ", blobs on demand"));
      q->SetCached(cached);
      q->SetUniDirectional(true);
      q->SetCacheBlobs(cacheBlobs);
      // Three rows per fetch: rows 1 to 3 come in the first rowset and row 4 in the second, so the
      // reads cross a rowset boundary.
      q->hStmt().SetRowSetSize(3);
      OpenQuery("SELECT id, memo, data FROM " + t + " ORDER BY id");
      for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(q->Eof());
        EXPECT_EQ(q->FieldByName("id")->AsInteger(), i + 1);
        // Compared with == so that a failure prints only the size, not 40000 characters.
        EXPECT_TRUE(q->FieldByName("memo")->AsString() == memos[static_cast<size_t>(i)])
            << "record " << i << ": " << q->FieldByName("memo")->AsString().size() << " bytes";
        EXPECT_EQ(q->FieldByName("memo")->IsNull(), i == 1) << "record " << i;
        // Only row 4 had data written; the other rows hold NULL.
        EXPECT_EQ(q->FieldByName("data")->IsNull(), i != 3) << "record " << i;
        if (i == 3) {
          EXPECT_TRUE(q->FieldByName("data")->AsString() == bytes);
        }
        q->Next();
      }
      // After four Next calls the cursor is past the last row.
      EXPECT_TRUE(q->Eof());
      q->Close();
    }
}

// ---- a function with input, output and input/output arguments (the server only)

class QueryDataSetProc : public DataSetTest {
 protected:
  void SetUp() override {
    // Skipped without the server. The function's results depend on who: said is 'user ' followed
    // by who - 5 x's (none below 6) and then who, and tally grows by who. label is upper-cased
    // with who exclamation marks appended, and stamp is a fixed timestamp plus who days.
    if (!Use(TBackend::Server)) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server";
    name = UniqueName("audit_add");
    Run("CREATE FUNCTION " + name +
        "(who integer, OUT said text, INOUT tally integer, OUT stamp timestamp, "
        "INOUT label varchar) AS $$ "
        "BEGIN said = 'user ' || repeat('x', greatest(who - 5, 0)) || who; tally = tally + who; "
        "label = upper(label) || repeat('!', who); "
        "stamp = timestamp '2050-06-15 08:30:00' + who * interval '1 day'; END $$ "
        "LANGUAGE plpgsql");
  }
  void TearDown() override {
    DataSetTest::TearDown();
    // Only the input and input/output argument types identify the function, so the drop lists
    // integer, integer and varchar.
    Run("DROP FUNCTION " + name + "(integer, integer, varchar)");
  }
  std::string name;
};

TEST_F(QueryDataSetProc, ParametersComeFromTheCatalogAndOutputsAreReadBack) {
  q->SetStoredProcName(name);
  TOEParams& params = q->Params();
  // One parameter per argument, in declared order, with direction and type taken from the catalog.
  ASSERT_EQ(params.Count(), 5);
  struct Expect {
    const char* name;
    TParamType type;
    TFieldType dataType;
  } expected[] = {{"who", ptInput, ftInteger},
                  {"said", ptOutput, ftMemo},
                  {"tally", ptInputOutput, ftInteger},
                  {"stamp", ptOutput, ftDateTime},
                  {"label", ptInputOutput, ftString}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(params[i].Name(), expected[i].name);
    EXPECT_EQ(params[i].ParamType(), expected[i].type) << expected[i].name;
    EXPECT_EQ(params[i].DataType(), expected[i].dataType) << expected[i].name;
  }
  // Preparing turns the name into an ODBC call escape with a marker for every argument, outputs
  // included.
  q->Prepare();
  EXPECT_EQ(q->Statement().SQL(),
            "{CALL " + name + "(:who, :said, :tally, :stamp, :label)}");
  // who 3 gives said 'user 3', tally 103, label 'AB!!!' and a stamp three days later. who 5 still
  // gives 'user 5', because greatest(5 - 5, 0) adds no x.
  for (int who : {3, 5}) {
    params.ParamByName("who").SetAsInteger(who);
    params.ParamByName("tally").SetAsInteger(100);
    params.ParamByName("label").SetAsString("ab");
    q->ExecSQL();
    EXPECT_EQ(params.ParamByName("said").AsString(), "user " + std::to_string(who));
    EXPECT_EQ(params.ParamByName("tally").AsInteger(), 100 + who);
    EXPECT_EQ(params.ParamByName("stamp").AsDateTime(),
              EncodeDate(2050, 6, 15 + who) + EncodeTime(8, 30, 0, 0));
    EXPECT_EQ(params.ParamByName("label").AsString(), "AB" + std::string(who, '!'));
  }
  // A NULL comes back as a cleared parameter.
  params.ParamByName("tally").Clear();
  q->ExecSQL();
  EXPECT_TRUE(params.ParamByName("tally").IsNull());
  // A value longer than the room it was given is an error, not a cut value.
  params.ParamByName("who").SetAsInteger(100000);
  EXPECT_EQ(ErrorOf([&] { q->ExecSQL(); }),
            "Output parameter said holds 100006 bytes, more than the 65536 it was given room "
            "for.");
}

TEST_F(QueryDataSetProc, DesignTimeKeepsTheArgumentsWhoseNamesRemain) {
  const std::string other = UniqueName("other");
  Run("CREATE FUNCTION " + other + "(extra integer, who integer) RETURNS void AS '' LANGUAGE sql");
  q->SetDesigning(true);
  q->SetStoredProcName(name);
  ASSERT_EQ(q->Params().Count(), 5);
  TParam* who = q->Params().FindParam("who");
  who->SetAsInteger(7);
  // The kept who parameter stays first with its value 7. The new extra is added after it, although
  // it comes first among the function's arguments, and the first function's outputs are gone.
  q->SetStoredProcName(other);
  TOEParams& params = q->Params();
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params.FindParam("who"), who);
  EXPECT_EQ(who->AsInteger(), 7);
  EXPECT_EQ(params[1].Name(), "extra");
  EXPECT_EQ(params.FindParam("said"), nullptr);
  Run("DROP FUNCTION " + other + "(integer, integer)");
}

TEST_F(QueryDataSetProc, AReturnValueComesFirstAndIsBoundForOutput) {
  const std::string twice = UniqueName("twice");
  Run("CREATE FUNCTION " + twice + "(n integer) RETURNS integer AS 'SELECT 2 * n' LANGUAGE sql");
  // The returned value gets a ptResult parameter ahead of the arguments.
  q->SetStoredProcName(twice);
  TOEParams& params = q->Params();
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params[0].ParamType(), ptResult);
  EXPECT_EQ(params[0].Name(), "Result");  // the catalog gives it no name
  EXPECT_EQ(params[1].ParamType(), ptInput);
  EXPECT_EQ(params[1].Name(), "n");
  q->Prepare();
  // The result marker precedes CALL in the escape; with n set to 21, the result reads back 42.
  EXPECT_EQ(q->Statement().SQL(),
            "{:Result = CALL " + twice + "(:n)}");
  params.ParamByName("n").SetAsInteger(21);
  q->ExecSQL();
  EXPECT_EQ(params[0].AsInteger(), 42);
  q->Close();
  Run("DROP FUNCTION " + twice + "(integer)");
}

}  // namespace
