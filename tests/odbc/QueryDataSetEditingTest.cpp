// Editing through the query dataset on real drivers: posts, inserts, deletes and refreshes
// checked through a second connection, old values, the update object, cached updates and
// picture masks.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DataSetTestSupport.h"
#include <quorvel/framework/DateTimeEncoding.h>
#include <quorvel/framework/TStream.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TOEUpdateObject.h>

using namespace quorvel;
using namespace dstest;

namespace {

// How the rows are written: by the SQLite driver with the default settings (whose
// positioned operations the statement never uses: they empty long columns and write
// columns marked to be left out), or on the server by positioned operations or by
// generated statements.
enum class TPath { Sqlite, ServerPositioned, ServerGenerated };

std::string PathName(const ::testing::TestParamInfo<TPath>& info) {
  switch (info.param) {
    case TPath::Sqlite:
      return "Sqlite";
    case TPath::ServerPositioned:
      return "ServerPositioned";
    default:
      return "ServerGenerated";
  }
}

class QueryDataSetEditing : public DataSetTest, public ::testing::WithParamInterface<TPath> {
 protected:
  void SetUp() override {
    // Only the SQLite path runs on the SQLite backend; the two server paths share the test server
    // and differ only in the statement and connection settings made below, all before any table is
    // opened.
    const bool server = GetParam() != TPath::Sqlite;
    if (!Use(server ? TBackend::Server : TBackend::Sqlite))
      GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server";
    UseSame(*reader);
    if (GetParam() == TPath::Sqlite) q->hStmt().SetCursorType(SQL_CURSOR_STATIC);
    if (GetParam() == TPath::ServerPositioned) {
      // psqlODBC offers positioned operations on updatable static cursors.
      db->Attributes().Add("UpdatableCursors=1");
      db->Attributes().Add("UseDeclareFetch=0");
      q->hStmt().SetCursorType(SQL_CURSOR_STATIC);
    }
    if (GetParam() == TPath::ServerGenerated) {
      // With both skip flags set, the statement writes through generated statements instead of by
      // position or cursor.
      q->hStmt().SetSkipByPosition(true);
      q->hStmt().SetSkipByCursor(true);
    }
    // Every test in the suite runs with RequestLive set true.
    q->SetRequestLive(true);
  }
  // True on both server paths; it picks the server's SQL forms, such as bytea columns and '\x0102'
  // literals instead of longvarbinary and X'0102'.
  bool Server() const { return GetParam() != TPath::Sqlite; }

  // id 1..n, name "row <id>", amount id * 10.
  std::string Numbered(int n, const std::string& extra = "") {
    // The extra text is appended to the column list, so it can add a column (", note varchar(10)
    // DEFAULT 'dflt'") or a table constraint (", CHECK (amount >= 0)"). For n = 3 the rows are (1,
    // 'row 1', 10), (2, 'row 2', 20) and (3, 'row 3', 30).
    const std::string t = Table("id integer primary key, name varchar(20), amount integer" + extra);
    for (int i = 1; i <= n; ++i)
      Run("INSERT INTO " + t + " (id, name, amount) VALUES (" + std::to_string(i) + ", 'row " +
          std::to_string(i) + "', " + std::to_string(i * 10) + ")");
    return t;
  }
  // Ordering by id makes dataset positions and Column results follow the ids, so Go, Next and the
  // expected lists agree.
  void OpenTable(const std::string& t) { OpenQuery("SELECT * FROM " + t + " ORDER BY id"); }
  // The assertion returns only from Go, not from the calling test, so a failed Go is followed by
  // more checks on whatever record is current.
  void Go(int id) { ASSERT_TRUE(q->Locate("id", Variant(id), 0)) << "no row " << id; }
  TField& F(const char* name) { return *q->FieldByName(name); }

  // The rows of a query through the second connection, each as "a|b|c", NULL as "NULL".
  std::vector<std::string> Rows(const std::string& sql) {
    // A fresh statement on the second connection checks what reached the database, apart from the
    // dataset's buffers. Columns are counted from 1, and NULL is spelled out so that it differs
    // from an empty string: "11|NULL|NULL" against "|2".
    THstmt s;
    s.SetHdbc(reader);
    s.SetSQL(sql);
    s.Execute();
    std::vector<std::string> rows;
    while (s.FetchNext()) {
      std::string row;
      for (int c = 1; c <= s.NumCols(); ++c) {
        if (c > 1) row += "|";
        row += s.ColNull(c) ? std::string("NULL") : s.ColString(c);
      }
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> Names(const std::string& t) {
    return Rows("SELECT name FROM " + t + " ORDER BY id");
  }

  // Built in the member initializer with &form, the same owner the update objects get below; the
  // fixture never deletes it.
  THdbc* reader = [this] { return new THdbc(&form); }();
};

// Each TEST_P of this suite runs once per path, and PathName supplies the names.
INSTANTIATE_TEST_SUITE_P(Paths, QueryDataSetEditing,
                         ::testing::Values(TPath::Sqlite, TPath::ServerPositioned,
                                           TPath::ServerGenerated),
                         PathName);

// OldValue is null while browsing, holds the fetched "row 2" during the edit, and is null again
// after the post. Moving to First and Last and then back to row 2 shows that the stored record
// keeps the posted value. The second edit then posts the same row again.
TEST_P(QueryDataSetEditing, EditPostWritesTheRowAndOldValuesShowTheFetchedOnes) {
  const std::string t = Numbered(3);
  OpenTable(t);
  Go(2);
  EXPECT_TRUE(F("name").OldValue().IsNull());
  q->Edit();
  F("name").SetAsString("changed");
  EXPECT_EQ(F("name").OldValue().AsString(), "row 2");
  EXPECT_EQ(F("name").AsString(), "changed");
  q->Post();
  EXPECT_EQ(q->State(), dsBrowse);
  EXPECT_TRUE(F("name").OldValue().IsNull());
  EXPECT_EQ(Names(t), (std::vector<std::string>{"row 1", "changed", "row 3"}));
  // Scrolling back shows the posted values.
  q->First();
  q->Last();
  Go(2);
  EXPECT_EQ(F("name").AsString(), "changed");
  // A second post of the same row.
  q->Edit();
  F("amount").SetAsInteger(-5);
  q->Post();
  EXPECT_EQ(Rows("SELECT name, amount FROM " + t + " WHERE id = 2"),
            std::vector<std::string>{"changed|-5"});
}

// The first appended row leaves note unset, so the database default 'dflt' applies. Once
// SetEmptyFieldToNull is on, the unset name and note are written as NULL, and the NULL overrides
// the default.
TEST_P(QueryDataSetEditing, AppendedNullFieldsTakeTheDefaultUnlessEmptyFieldToNull) {
  const std::string t = Numbered(2, ", note varchar(10) DEFAULT 'dflt'");
  OpenTable(t);
  q->Append();
  F("id").SetAsInteger(10);
  F("name").SetAsString("new");
  q->Post();
  q->SetEmptyFieldToNull(true);
  q->Append();
  F("id").SetAsInteger(11);
  q->Post();
  EXPECT_EQ(Rows("SELECT id, name, note FROM " + t + " WHERE id >= 10 ORDER BY id"),
            (std::vector<std::string>{"10|new|dflt", "11|NULL|NULL"}));
}

// After Delete, the current record is the following row, id 3. The row is gone both from the
// database and from the dataset's own rows.
TEST_P(QueryDataSetEditing, DeleteRemovesTheRowAndHidesIt) {
  const std::string t = Numbered(4);
  OpenTable(t);
  Go(2);
  q->Delete();
  EXPECT_EQ(F("id").AsInteger(), 3);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"row 1", "row 3", "row 4"}));
  EXPECT_EQ(Column("id"), (std::vector<std::string>{"1", "3", "4"}));
}

// The handler fires once for the single Refresh, with the statement as sender. The record stays on
// id 2 and shows the values written through the other connection.
TEST_P(QueryDataSetEditing, RefreshReadsWhatAnotherConnectionWrote) {
  const std::string t = Numbered(3);
  OpenTable(t);
  Go(2);
  int refreshed = 0;
  q->OnRefreshRecord = [&](TComponent* sender) {
    EXPECT_EQ(sender, &q->Statement());
    ++refreshed;
  };
  Exec(*reader, "UPDATE " + t + " SET name = 'elsewhere', amount = 7 WHERE id = 2");
  q->Refresh();
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(F("id").AsInteger(), 2);
  EXPECT_EQ(F("name").AsString(), "elsewhere");
  EXPECT_EQ(F("amount").AsInteger(), 7);
}

// The CHECK constraint, added through Numbered's extra text, makes the driver refuse amount -1.
// Post raises EODBC, the state stays dsEdit and the typed values stay, so a corrected value posts
// the same edit. For row 2, Cancel after a refused post restores "row 2", and moving Next then
// Prior shows amount 20, not the refused -2.
TEST_P(QueryDataSetEditing, ARefusedPostRaisesKeepsTheEditAndWritesNothing) {
  const std::string t = Numbered(3, ", CHECK (amount >= 0)");
  OpenTable(t);
  Go(3);
  q->Edit();
  F("name").SetAsString("never");
  F("amount").SetAsInteger(-1);
  EXPECT_THROW(q->Post(), EODBC);
  EXPECT_EQ(q->State(), dsEdit);
  EXPECT_EQ(F("name").AsString(), "never");
  EXPECT_EQ(Rows("SELECT name, amount FROM " + t + " WHERE id = 3"),
            std::vector<std::string>{"row 3|30"});
  // Corrected, the same edit goes through.
  F("amount").SetAsInteger(1);
  q->Post();
  EXPECT_EQ(Rows("SELECT name, amount FROM " + t + " WHERE id = 3"),
            std::vector<std::string>{"never|1"});
  // Given up, the record shows what the database holds.
  Go(2);
  q->Edit();
  F("name").SetAsString("refused");
  F("amount").SetAsInteger(-2);
  EXPECT_THROW(q->Post(), EODBC);
  q->Cancel();
  EXPECT_EQ(F("name").AsString(), "row 2");
  q->Next();
  q->Prior();
  EXPECT_EQ(F("amount").AsInteger(), 20);
}

TEST_P(QueryDataSetEditing, LocateInsertLandsOnTheInsertedRow) {
  const std::string t = Numbered(5);
  OpenTable(t);
  // LocateInsert needs the primary columns, and here id is named on the target by hand.
  q->hStmt().Target().PrimaryCols().Add("id");
  q->SetLocateInsert(true);
  Go(2);
  q->Insert();
  F("id").SetAsInteger(4000);
  F("name").SetAsString("inserted");
  q->Post();
  // After the post the current record is the inserted row, and Next reaching Eof shows that no
  // record follows it.
  EXPECT_EQ(F("id").AsInteger(), 4000);
  EXPECT_EQ(F("name").AsString(), "inserted");
  q->Next();
  EXPECT_TRUE(q->Eof());
}

// The table has no key, and no primary column is named.
TEST_P(QueryDataSetEditing, LocateInsertWithoutKnownKeyReportsIt) {
  const std::string t = Table("id integer, name varchar(20)");
  OpenQuery("SELECT * FROM " + t);
  q->SetLocateInsert(true);
  q->Append();
  F("id").SetAsInteger(1);
  try {
    q->Post();
    FAIL() << "no error";
  } catch (const EQuorvel& e) {
    EXPECT_STREQ(e.what(), "Cannot detect primary columns to locate inserted row.");
  }
  // The row is in already.
  EXPECT_EQ(Rows("SELECT id FROM " + t), std::vector<std::string>{"1"});
}

TEST_P(QueryDataSetEditing, MemoAndLargeBlobWrittenThroughStreamsArriveWhole) {
  const std::string t = Table(std::string("id integer primary key, memo text, data ") +
                              (Server() ? "bytea" : "longvarbinary"));
  Run("INSERT INTO " + t + " (id) VALUES (1)");
  OpenTable(t);
  std::string text;
  // Text is added line by line until it reaches at least 20000 characters. The exact length is
  // checked against length(memo), so it must be computed from text and not assumed.
  for (int i = 0; text.size() < 20000; ++i) text += "line " + std::to_string(i) + "\n";
  std::string bytes(100000, '\0');
  // The pattern i * 7 % 251 puts zero bytes into the value (at i = 0, for example), so a write or
  // read that stops at a zero byte would give a short length.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 251);
  q->Edit();
  q->CreateBlobStream(&F("memo"), bmWrite)->Write(text.data(), static_cast<int64_t>(text.size()));
  q->CreateBlobStream(&F("data"), bmWrite)->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
  q->Post();
  EXPECT_EQ(Rows("SELECT length(memo), length(data) FROM " + t),
            std::vector<std::string>{std::to_string(text.size()) + "|100000"});
  q->Close();
  // Reopening reads both values back from the database instead of from the buffer that was
  // written.
  OpenTable(t);
  EXPECT_TRUE(F("memo").AsString() == text) << F("memo").AsString().size();
  EXPECT_TRUE(F("data").AsString() == bytes) << F("data").AsString().size();
}

TEST_P(QueryDataSetEditing, ABlobReadOnDemandAndNeverReadIsLeftAsItIs) {
  const std::string t = Table(std::string("id integer primary key, name varchar(10), data ") +
                              (Server() ? "bytea" : "longvarbinary"));
  Run("INSERT INTO " + t + " VALUES (1, 'a', " + (Server() ? "'\\x0102'" : "X'0102'") + ")");
  // With CacheBlobs off, the blob is not fetched with the row. Posting a change to name alone must
  // leave the 2-byte value in place.
  q->SetCacheBlobs(false);
  OpenTable(t);
  q->Edit();
  F("name").SetAsString("b");
  q->Post();
  EXPECT_EQ(Rows("SELECT name, length(data) FROM " + t), std::vector<std::string>{"b|2"});
}

// A blob set or cleared without ever being read is written; one left alone is not, even
// when nothing changed.
TEST_P(QueryDataSetEditing, ABlobWrittenButNeverReadIsWritten) {
  // Each case makes its own table with memo 'abc' and a 2-byte blob, changes the fields without
  // reading them, and checks memo and length(data) through the other connection. "memo set empty"
  // expects "|2": an empty string, not NULL. "nothing changed" expects both values kept.
  const struct {
    const char* change;
    std::function<void(TField& memo, TField& data)> edit;
    const char* expected;  // memo and length(data) afterwards
  } cases[] = {
      {"memo cleared", [](TField& memo, TField&) { memo.Clear(); }, "NULL|2"},
      {"data cleared", [](TField&, TField& data) { data.Clear(); }, "abc|NULL"},
      {"memo set empty", [](TField& memo, TField&) { memo.SetAsString(""); }, "|2"},
      {"nothing changed", [](TField&, TField&) {}, "abc|2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    const std::string t = Table(std::string("id integer primary key, memo text, data ") +
                                (Server() ? "bytea" : "longvarbinary"));
    Run("INSERT INTO " + t + " VALUES (1, 'abc', " + (Server() ? "'\\x0102'" : "X'0102'") + ")");
    q->SetCacheBlobs(false);
    OpenTable(t);
    q->Edit();
    c.edit(F("memo"), F("data"));
    q->Post();
    EXPECT_EQ(Rows("SELECT memo, length(data) FROM " + t), std::vector<std::string>{c.expected});
    // Closing lets the next case's OpenTable open its own table.
    q->Close();
  }
}

// SQLite reports its BLOB columns as binary of 255 bytes; a longer value reads cut.
TEST_P(QueryDataSetEditing, ABinaryValueLongerThanItsFieldIsLeftAsItIs) {
  if (Server()) GTEST_SKIP() << "a SQLite case";
  const std::string t = Table("id integer primary key, name varchar(10), data blob");
  // randomblob(300) is longer than the 255-byte field, so the value that is read is shorter than
  // the stored one. Posting a change to name must still leave all 300 stored bytes, as the
  // expected "x|300|0" shows.
  Run("INSERT INTO " + t + " VALUES (1, 'a', randomblob(300))");
  Run("INSERT INTO " + t + " VALUES (2, 'b', X'0000FF')");
  OpenTable(t);
  EXPECT_EQ(F("data").Size(), 255);
  q->Edit();
  F("name").SetAsString("x");
  q->Post();
  q->Next();
  q->Edit();
  F("name").SetAsString("y");
  q->Post();
  // The hex check is 0 for the random 300-byte value and 1 only for row 2, whose three bytes must
  // come back exactly.
  EXPECT_EQ(Rows("SELECT name, length(data), hex(data) = '0000FF' FROM " + t + " ORDER BY id"),
            (std::vector<std::string>{"x|300|0", "y|3|1"}));
}

// With SetCached on, each Post still writes at once, as the reader shows. The dataset keeps the
// inserted row 30 where Insert put it, before row 3, while the database orders it after 3.
// Deleting row 4 removes it from both.
TEST_P(QueryDataSetEditing, CachedRowsArePostedAndStayInTheCache) {
  const std::string t = Numbered(4);
  q->SetCached(true);
  OpenTable(t);
  Go(2);
  q->Edit();
  F("name").SetAsString("two");
  q->Post();
  Go(3);
  q->Insert();
  F("id").SetAsInteger(30);
  F("name").SetAsString("thirty");
  q->Post();
  Go(4);
  q->Delete();
  EXPECT_EQ(Column("id"), (std::vector<std::string>{"1", "2", "30", "3"}));
  EXPECT_EQ(Column("name"), (std::vector<std::string>{"row 1", "two", "thirty", "row 3"}));
  EXPECT_EQ(Rows("SELECT id, name FROM " + t + " ORDER BY id"),
            (std::vector<std::string>{"1|row 1", "2|two", "3|row 3", "30|thirty"}));
}

// Editing one column writes every other column back unchanged, whatever its type.
TEST_P(QueryDataSetEditing, EveryFieldTypeIsWrittenBackExactly) {
  const bool server = Server();
  const std::string t =
      Table(std::string("id integer primary key, s smallint, i integer, ") +
            "b bigint, f double precision, d date, tm time, ts timestamp, " + "v varchar(20), " +
            (server ? "u uuid, bo boolean" : "u blob, bo bit"));
  // Both sides compute 1/3 as a double, so the equality below checks that the stored double is
  // written back bit for bit, not rounded through text.
  const std::string third = server ? "CAST(1 AS double precision) / 3" : "1.0 / 3";
  const std::string binary = server ? "'00000000-0000-0000-0000-0000000000ff'" : "X'00010000FF20'";
  Run("INSERT INTO " + t + " VALUES (1, -3, 123456, 9000000000, " + third +
      ", '2050-06-15', '08:30:15', '2050-06-15 10:20:30.125', 'before', " + binary + ", " +
      (server ? "true" : "1") + ")");
  // This query counts rows whose other columns still equal the inserted values. It must give 1
  // before and after an edit that changes only v.
  const std::string sameAsFetched =
      "SELECT count(*) FROM " + t +
      " WHERE s = -3 AND i = 123456 AND b = 9000000000 AND f = " + third +
      " AND d = '2050-06-15' AND tm = '08:30:15' AND " +
      // SQLite holds the time stamp as text of its own form.
      (server ? "ts = '2050-06-15 10:20:30.125'"
              : "julianday(ts) = julianday('2050-06-15 10:20:30.125')") +
      " AND u = " + binary + " AND bo = " + (server ? "true" : "1");
  ASSERT_EQ(Rows(sameAsFetched), std::vector<std::string>{"1"});
  OpenTable(t);
  q->Edit();
  F("v").SetAsString("after");
  q->Post();
  EXPECT_EQ(Rows(sameAsFetched), std::vector<std::string>{"1"});
  EXPECT_EQ(Rows("SELECT v FROM " + t), std::vector<std::string>{"after"});

  // Every field written: each type's value arrives exactly.
  q->Edit();
  F("s").SetAsInteger(-4);
  F("i").SetAsInteger(654321);
  F("b").SetAsLargeInt(9000000001);
  F("f").SetAsFloat(2.0 / 3);
  F("d").SetAsDateTime(EncodeDate(2051, 7, 16));
  F("tm").SetAsDateTime(EncodeTime(9, 31, 16, 0));
  // 250 milliseconds is the .25 seconds expected below; on SQLite the two time stamps are compared
  // through julianday because the stored text form may differ.
  F("ts").SetAsDateTime(EncodeDate(2051, 7, 16) + EncodeTime(11, 21, 31, 250));
  F("bo").SetAsBoolean(false);
  // psqlODBC takes no binary value for a uuid column; SQLite's binary field is 255 bytes.
  if (!server) F("u").SetAsString(std::string("\0\0\1\2\3", 5));
  q->Post();
  const std::string twoThirds = server ? "CAST(2 AS double precision) / 3" : "2.0 / 3";
  EXPECT_EQ(Rows("SELECT count(*) FROM " + t +
                 " WHERE s = -4 AND i = 654321 AND b = 9000000001 AND f = " + twoThirds +
                 " AND d = '2051-07-16' AND tm = '09:31:16' AND " +
                 (server ? "ts = '2051-07-16 11:21:31.25'"
                         : "julianday(ts) = julianday('2051-07-16 11:21:31.250')") +
                 " AND " +
                 (server ? "u = " + binary + " AND bo = false"
                         : "length(u) = 255 AND substr(u, 1, 5) = X'0000010203' AND bo = 0")),
            std::vector<std::string>{"1"});
}

// A generated update finds the row by its key with the values it writes: a changed key
// would write another row or none, so only a positioned update may change it.
TEST_P(QueryDataSetEditing, AKeyChangesOnlyByAPositionedUpdate) {
  const std::string t = Numbered(3);
  OpenTable(t);
  Go(2);
  q->Edit();
  // The new key 3 belongs to another row, so writing by the new key would hit row 3.
  F("id").SetAsInteger(3);
  F("name").SetAsString("moved");
  // Only the positioned path can move the row; there the key becomes 20 and the row keeps its new
  // name.
  if (GetParam() == TPath::ServerPositioned) {
    F("id").SetAsInteger(20);
    q->Post();
    EXPECT_EQ(Rows("SELECT id, name FROM " + t + " ORDER BY id"),
              (std::vector<std::string>{"1|row 1", "3|row 3", "20|moved"}));
    return;
  }
  try {
    q->Post();
    FAIL() << "posted";
  } catch (const EQuorvel& e) {
    EXPECT_STREQ(e.what(), "Key column id cannot be changed: the row is found by its key.");
  }
  // The refused post keeps the edit open, and all three rows are as inserted.
  EXPECT_EQ(q->State(), dsEdit);
  EXPECT_EQ(Rows("SELECT id, name FROM " + t + " ORDER BY id"),
            (std::vector<std::string>{"1|row 1", "2|row 2", "3|row 3"}));
}

// ---- confirmations and the update object

// Records what it is asked; applies updates itself by a statement of its own.
class TRecordingUpdateObject : public TOEUpdateObject {
 public:
  using TOEUpdateObject::TOEUpdateObject;
  TCustomOEDataSet* GetDataSet() const override { return dataSet_; }
  void SetDataSet(TCustomOEDataSet* dataSet) override { dataSet_ = dataSet; }
  // True only for modifications. Inserts and deletes fall back to the statement, which is why the
  // Delete below removes the row from the database.
  bool CanApply(TUpdateKind kind) override { return kind == ukModify; }
  // Apply writes nothing to the database. It records the kind and the name field's current and old
  // values, read from the dataset at the moment of the call, as "new<-old".
  void Apply(TUpdateKind kind) override {
    applied.push_back(kind);
    names.push_back(dataSet_->FieldByName("name")->AsString() + "<-" +
                    dataSet_->FieldByName("name")->OldValue().AsString());
  }
  std::vector<TUpdateKind> applied;
  std::vector<std::string> names;

 private:
  // Null until the dataset sets itself through SetDataSet.
  TCustomOEDataSet* dataSet_ = nullptr;
};

TEST_P(QueryDataSetEditing, AnUpdateObjectThatAppliesReplacesTheStatementsOperation) {
  const std::string t = Numbered(3);
  auto* updater = new TRecordingUpdateObject(&form);
  q->SetUpdateObject(updater);
  // SetUpdateObject hands the dataset to the object, as GetDataSet shows.
  EXPECT_EQ(updater->GetDataSet(), q);
  OpenTable(t);
  Go(1);
  q->Edit();
  F("name").SetAsString("by object");
  q->Post();
  EXPECT_EQ(updater->applied, std::vector<TUpdateKind>{ukModify});
  EXPECT_EQ(updater->names, std::vector<std::string>{"by object<-row 1"});
  // The object took the modification and wrote nothing, so the database still has "row 1".
  EXPECT_EQ(Names(t), (std::vector<std::string>{"row 1", "row 2", "row 3"}));
  // It does not take deletes: the statement deletes.
  q->Delete();
  EXPECT_EQ(Names(t), (std::vector<std::string>{"row 2", "row 3"}));

  // Moved to another dataset, it leaves the first.
  auto* other = new TwwOEDataSet(&form);
  // Giving the object to another dataset clears it from q, so q's next edit is posted by the
  // statement and applied stays at one entry.
  other->SetUpdateObject(updater);
  EXPECT_EQ(updater->GetDataSet(), other);
  EXPECT_EQ(q->UpdateObject(), nullptr);
  Go(2);
  q->Edit();
  F("name").SetAsString("by statement");
  q->Post();
  EXPECT_EQ(updater->applied.size(), 1u);
  EXPECT_EQ(Names(t), (std::vector<std::string>{"by statement", "row 3"}));
  // Freed, it is gone from its dataset.
  delete updater;
  EXPECT_EQ(other->UpdateObject(), nullptr);
}

TEST_P(QueryDataSetEditing, OnUpdateRecordCanSkipTheOperation) {
  const std::string t = Numbered(2);
  std::vector<TUpdateKind> asked;
  // Setting apply to false skips the database operation for every kind. The handler is asked for a
  // modify, an insert and a delete in the order they are posted, and the database keeps both rows.
  q->OnUpdateRecord = [&](TDataSet& ds, TUpdateKind kind, bool& apply) {
    EXPECT_EQ(&ds, q);
    asked.push_back(kind);
    apply = false;
  };
  OpenTable(t);
  q->Edit();
  F("name").SetAsString("skipped");
  q->Post();
  q->Append();
  F("id").SetAsInteger(3);
  q->Post();
  q->First();
  q->Delete();
  EXPECT_EQ(asked, (std::vector<TUpdateKind>{ukModify, ukInsert, ukDelete}));
  EXPECT_EQ(Names(t), (std::vector<std::string>{"row 1", "row 2"}));
}

// ---- cached updates

class CachedUpdates : public QueryDataSetEditing {
 protected:
  void SetUp() override {
    QueryDataSetEditing::SetUp();
    // GTEST_SKIP in the base SetUp returns only from that function, so this check is what keeps a
    // skipped test from setting up a table.
    if (IsSkipped()) return;
    // Cached updates are switched on before the table is opened.
    q->SetCachedUpdates(true);
    t = Numbered(10);
    OpenTable(t);
  }
  // Edits rows 2 and 5 (5 twice), deletes 3 and 8 (8 after an edit), inserts 100 before
  // row 6 and appends 101.
  void MakeChanges() {
    Go(2);
    q->Edit();
    F("name").SetAsString("two");
    q->Post();
    Go(5);
    // Two posts to row 5 leave one pending modification. Applied, it reports the fetched old value
    // ("FIVE<-row 5"), while a new edit shows "FIVE" as its old value.
    for (const char* name : {"five", "FIVE"}) {
      q->Edit();
      F("name").SetAsString(name);
      q->Post();
    }
    Go(3);
    q->Delete();
    Go(8);
    q->Edit();
    F("name").SetAsString("eight");
    q->Post();
    // Row 8 is edited and then deleted, so applying writes only a delete; the update object is
    // never asked about "eight".
    q->Delete();
    Go(6);
    // Insert places 100 before row 6 in the dataset; Append places 101 after the last record.
    q->Insert();
    F("id").SetAsInteger(100);
    F("name").SetAsString("hundred");
    q->Post();
    q->Append();
    F("id").SetAsInteger(101);
    F("name").SetAsString("hundred one");
    q->Post();
  }
  // The names as fetched, "row 1" to "row 10": what the database holds while changes are pending.
  std::vector<std::string> Fetched() {
    std::vector<std::string> names;
    for (int i = 1; i <= 10; ++i) names.push_back("row " + std::to_string(i));
    return names;
  }
  std::string t;
};

// The positioned path is not run for cached updates.
INSTANTIATE_TEST_SUITE_P(Paths, CachedUpdates,
                         ::testing::Values(TPath::Sqlite, TPath::ServerGenerated), PathName);

TEST_P(CachedUpdates, ChangesStayInTheCacheWithTheirStatus) {
  MakeChanges();
  EXPECT_EQ(Names(t), Fetched());
  EXPECT_TRUE(q->UpdatesPending());
  std::vector<std::string> seen;
  q->First();
  while (!q->Eof()) {
    // Unchanged rows show 0, edited rows 1 and inserted rows 2, as the list below shows. The
    // deleted rows 3 and 8 are not visited.
    seen.push_back(F("id").AsString() + ":" + std::to_string(q->UpdateStatus()));
    q->Next();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1:0", "2:1", "4:0", "5:1", "100:2", "6:0", "7:0",
                                            "9:0", "10:0", "101:2"}));
  Go(5);
  q->Edit();
  EXPECT_EQ(F("name").OldValue().AsString(), "FIVE");
  q->Cancel();
}

TEST_P(CachedUpdates, ApplyUpdatesWritesExactlyTheChanges) {
  MakeChanges();
  q->ApplyUpdates();
  EXPECT_FALSE(q->UpdatesPending());
  EXPECT_EQ(Rows("SELECT id, name FROM " + t + " ORDER BY id"),
            (std::vector<std::string>{"1|row 1", "2|two", "4|row 4", "5|FIVE", "6|row 6", "7|row 7",
                                      "9|row 9", "10|row 10", "100|hundred", "101|hundred one"}));
  Go(100);
  EXPECT_EQ(q->UpdateStatus(), usUnmodified);
  // Nothing is left to apply a second time.
  Exec(*reader, "DELETE FROM " + t + " WHERE id >= 100");
  // The reader has deleted rows 100 and 101. A second ApplyUpdates must not insert them again: 10
  // rows, minus 2 deleted, plus 2 inserted, minus 2 removed, leaves 8.
  q->ApplyUpdates();
  EXPECT_EQ(Rows("SELECT count(*) FROM " + t).front(), "8");
}

TEST_P(CachedUpdates, CancelUpdatesRestoresTheFetchedRecords) {
  MakeChanges();
  Go(4);
  // CancelUpdates drops every pending change but keeps the current record on id 4. The deleted
  // rows 3 and 8 come back, and the inserted rows 100 and 101 go away.
  q->CancelUpdates();
  EXPECT_FALSE(q->UpdatesPending());
  EXPECT_EQ(F("id").AsInteger(), 4);
  EXPECT_EQ(Column("name"), Fetched());
  EXPECT_EQ(Column("id"),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}));
  Go(8);
  EXPECT_EQ(q->UpdateStatus(), usUnmodified);
  q->ApplyUpdates();
  EXPECT_EQ(Names(t), Fetched());
}

TEST_P(CachedUpdates, AFailedRecordGoesToOnUpdateErrorAndStaysPending) {
  // Created through the other connection, the unique index makes "row 9" on row 2 fail when it is
  // applied.
  Exec(*reader, "CREATE UNIQUE INDEX " + t + "_name ON " + t + " (name)");
  q->hStmt().Target().PrimaryCols().Add("id");
  Go(2);
  q->Edit();
  F("name").SetAsString("row 9");  // taken
  q->Post();
  Go(4);
  q->Edit();
  F("name").SetAsString("four");
  q->Post();
  std::vector<std::string> errors;
  bool raise = true;
  // The handler runs with the failing record current, so the id read here is 2, and the kind
  // prints as 0 for the edited row. The raiseError it sets decides whether ApplyUpdates throws.
  q->OnUpdateError = [&](TDataSet&, const EODBC& e, TUpdateKind kind, bool& raiseError) {
    errors.push_back(std::to_string(kind) + ":" + q->FieldByName("id")->AsString());
    EXPECT_FALSE(std::string(e.what()).empty());
    raiseError = raise;
  };
  EXPECT_THROW(q->ApplyUpdates(), EODBC);
  EXPECT_EQ(errors, std::vector<std::string>{"0:2"});
  // Raising stops the apply before row 4, which still has its fetched name.
  EXPECT_EQ(Names(t)[3], "row 4");

  raise = false;
  // Without raising, the failure is reported again, row 4 is written, and row 2 stays pending as
  // modified until CancelUpdates restores "row 2".
  q->ApplyUpdates();
  EXPECT_EQ(errors, (std::vector<std::string>{"0:2", "0:2"}));
  EXPECT_EQ(Names(t)[3], "four");
  EXPECT_EQ(Names(t)[1], "row 2");
  EXPECT_TRUE(q->UpdatesPending());
  Go(2);
  EXPECT_EQ(q->UpdateStatus(), usModified);
  q->CancelUpdates();
  EXPECT_EQ(F("name").AsString(), "row 2");
  EXPECT_FALSE(q->UpdatesPending());
}

// Failures the library finds itself are failures of the record too.
TEST_P(CachedUpdates, ARecordTheLibraryRefusesGoesToOnUpdateError) {
  q->hStmt().Target().PrimaryCols().Add("id");
  Go(2);
  q->Edit();
  // On this path the changed key is refused by the library before any statement runs.
  F("id").SetAsInteger(200);  // a generated update finds its row by the key
  q->Post();
  q->Append();  // nothing set: every column left out
  q->Post();
  std::vector<std::string> errors;
  bool raise = true;
  q->OnUpdateError = [&](TDataSet&, const EODBC& e, TUpdateKind kind, bool& raiseError) {
    errors.push_back(std::to_string(kind) + ":" + e.what());
    // These errors come from the library, not the driver, so they carry an empty SQL state.
    EXPECT_EQ(e.SqlState(), "");
    raiseError = raise;
  };
  const std::string noColumn = "1:No column to write: every column of the row is ignored or read-only.";
  // With raising on, only the appended record's error is reported, so it is applied before the
  // edited row 2.
  EXPECT_THROW(q->ApplyUpdates(), EQuorvel);
  EXPECT_EQ(errors, std::vector<std::string>{noColumn});

  raise = false;
  // Without raising, the two records fail again in the same order and stay pending, and the
  // database keeps the fetched names.
  q->ApplyUpdates();
  EXPECT_EQ(errors, (std::vector<std::string>{
                        noColumn, noColumn, "0:Key column id cannot be changed: the row is found by its key."}));
  EXPECT_TRUE(q->UpdatesPending());
  EXPECT_EQ(Names(t), Fetched());
}

TEST_P(CachedUpdates, AnUpdateObjectReadsTheRecordBeingAppliedAndItsOldValues) {
  auto* updater = new TRecordingUpdateObject(&form);
  q->SetUpdateObject(updater);
  MakeChanges();
  // Nothing is applied while the changes are only cached.
  EXPECT_TRUE(updater->applied.empty());
  q->ApplyUpdates();
  // Only the edits of rows 2 and 5 reach the object, each with its fetched old value. Row 8's edit
  // ended in a delete.
  EXPECT_EQ(updater->names, (std::vector<std::string>{"two<-row 2", "FIVE<-row 5"}));
  // It took the edits; the statement did the deletes and inserts.
  EXPECT_EQ(Rows("SELECT id, name FROM " + t + " WHERE id IN (2, 3, 5, 8, 100) ORDER BY id"),
            (std::vector<std::string>{"2|row 2", "5|row 5", "100|hundred"}));
  EXPECT_FALSE(q->UpdatesPending());
}

// ---- picture masks

TEST_P(QueryDataSetEditing, PictureMasksAreCheckedBeforeThePost) {
  const std::string t = Numbered(2);
  // Each entry is tab-separated text starting with the field name. "NAME" is found for the field
  // name.
  q->PictureMasks().Add("NAME\t&&-###\tT\tF");
  q->PictureMasks().Add("amount\t*#");
  OpenTable(t);
  std::vector<std::string> invalid;
  q->OnInvalidValue = [&](TDataSet& ds, TField& field) {
    EXPECT_EQ(&ds, q);
    invalid.push_back(field.FieldName());
  };
  q->Edit();
  F("name").SetAsString("ab-12");
  try {
    // With the mask on, "ab-12" is refused and "ab-123" accepted.
    q->Post();
    FAIL() << "posted";
  } catch (const EDatabaseError& e) {
    // OnInvalidValue runs once, before the raise. The edit stays open, and nothing is written.
    EXPECT_STREQ(e.what(), "Invalid value for field name");
  }
  EXPECT_EQ(invalid, std::vector<std::string>{"name"});
  EXPECT_EQ(q->State(), dsEdit);
  EXPECT_EQ(Names(t).front(), "row 1");

  F("name").SetAsString("ab-123");
  q->Post();
  // The posted value comes back uppercased, both in the database and in the field.
  EXPECT_EQ(Names(t).front(), "AB-123");
  EXPECT_EQ(F("name").AsString(), "AB-123");

  // Unchecked when switched off, when read-only and when null.
  q->SetValidateWithMask(false);
  q->Edit();
  F("name").SetAsString("free");
  q->Post();
  q->SetValidateWithMask(true);
  // A read-only field and a null value are not checked. name holds "free" and amount is cleared,
  // yet the post goes through and invalid stays at one entry.
  F("name").SetReadOnly(true);
  q->Edit();
  F("amount").Clear();
  q->Post();
  EXPECT_EQ(Rows("SELECT name, amount FROM " + t + " WHERE id = 1"),
            std::vector<std::string>{"free|NULL"});
  EXPECT_EQ(invalid.size(), 1u);

  // A mask with an unmatched '{' is reported when the post checks the id field, not when the entry
  // is added.
  q->PictureMasks().Add("id\t{#");
  q->Edit();
  F("id").SetAsInteger(1);
  try {
    q->Post();
    FAIL() << "posted";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Invalid picture mask for field id: '{' without its '}'");
  }
  q->Cancel();
}

}  // namespace
