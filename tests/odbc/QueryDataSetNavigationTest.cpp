// The query dataset over real results: moving, the row cache, bookmarks, locating,
// filtering and field values, on SQLite and on the test server.
#include <sql.h>
#include <sqlext.h>

#include "DataSetTestSupport.h"
#include <quorvel/framework/Application.h>
#include <quorvel/framework/DateTimeEncoding.h>
#include <quorvel/odbc/EQuorvel.h>

using namespace quorvel;

using namespace dstest;

namespace {

// Each TEST_P of this suite runs on SQLite and on the server. The server cases are skipped when
// Use finds no server.
class QueryDataSetNav : public DataSetTest, public ::testing::WithParamInterface<TBackend> {
 protected:
  void SetUp() override {
    if (!Use(GetParam())) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server";
    // SQLite offers static cursors only; bookmarks come with them.
    if (GetParam() == TBackend::Sqlite) q->hStmt().SetCursorType(SQL_CURSOR_STATIC);
  }
  // Rows id 1..n, name "row <id>", and a timestamp that is NULL for every third row.
  std::string Numbered(int n) {
    // Every third row (i % 3 == 0) gets a NULL time stamp, and the others get day 10 + i % 20: i =
    // 1 gives '2050-01-11 10:00:00', i = 3 gives NULL. All rows go in through one INSERT.
    const std::string t = Table("id integer, name varchar(20), ts timestamp");
    std::string values;
    for (int i = 1; i <= n; ++i) {
      if (!values.empty()) values += ", ";
      values += "(" + std::to_string(i) + ", 'row " + std::to_string(i) + "', " +
                (i % 3 == 0 ? std::string("NULL")
                            : "'2050-01-" + std::to_string(10 + i % 20) + " 10:00:00'") +
                ")";
    }
    Run("INSERT INTO " + t + " VALUES " + values);
    return t;
  }
  int Id() { return q->FieldByName("id")->AsInteger(); }
  std::vector<int> Ids() {
    std::vector<int> ids;
    for (const std::string& s : Column("id")) ids.push_back(std::stoi(s));
    return ids;
  }
  void OpenOrdered(const std::string& t) { OpenQuery("SELECT * FROM " + t + " ORDER BY id"); }
};

INSTANTIATE_TEST_SUITE_P(Drivers, QueryDataSetNav,
                         ::testing::Values(TBackend::Sqlite, TBackend::Server), BackendName);

// Both ends are included, and a negative step counts down: Range(10, 1, -1) is 10..1 and Range(2,
// 10, 2) is 2, 4, 6, 8, 10.
std::vector<int> Range(int from, int to, int step = 1) {
  std::vector<int> v;
  for (int i = from; step > 0 ? i <= to : i >= to; i += step) v.push_back(i);
  return v;
}

TEST_P(QueryDataSetNav, ScrollsBothWaysAndReturnsToBookmarks) {
  OpenOrdered(Numbered(10));
  EXPECT_EQ(Ids(), Range(1, 10));
  EXPECT_TRUE(q->Eof());
  q->Last();
  EXPECT_EQ(Id(), 10);
  std::vector<int> backwards;
  while (!q->Bof()) {
    backwards.push_back(Id());
    q->Prior();
  }
  EXPECT_EQ(backwards, Range(10, 1, -1));

  q->First();
  q->MoveBy(2);
  const TBookmark third = q->GetBookmark();
  ASSERT_FALSE(third.empty());
  q->MoveBy(4);
  const TBookmark seventh = q->GetBookmark();
  EXPECT_EQ(Id(), 7);
  EXPECT_TRUE(q->BookmarkValid(third));
  q->GotoBookmark(third);
  EXPECT_EQ(Id(), 3);
  q->Next();
  EXPECT_EQ(Id(), 4);
  EXPECT_EQ(q->CompareBookmarks(third, third), 0);
  EXPECT_NE(q->CompareBookmarks(third, seventh), 0);
  EXPECT_EQ(q->CompareBookmarks(third, seventh), -q->CompareBookmarks(seventh, third));
  // Two empty bookmarks compare equal, but an empty one against a real one gives 1 in either
  // order, and an empty bookmark is never valid.
  EXPECT_EQ(q->CompareBookmarks({}, {}), 0);
  EXPECT_EQ(q->CompareBookmarks(third, {}), 1);
  EXPECT_EQ(q->CompareBookmarks({}, third), 1);
  EXPECT_FALSE(q->BookmarkValid({}));
  EXPECT_EQ(q->RecNo(), -1);  // not cached: no record numbers

  // Absolute moves, negative ones from the end; a number out of range lands on the first
  // or the last record.
  const std::pair<int, int> moves[] = {{5, 5}, {100, 10}, {1, 1}, {0, 1}, {-3, 8}, {-100, 1}};
  // A positive n goes to the nth record and 0 to the first. A negative n counts from the end: -3
  // of 10 is record 8. Numbers out of range stop at the first or last record, and Next after the
  // final move gives record 2.
  for (const auto& [n, id] : moves) {
    q->MoveAbsolute(n);
    EXPECT_EQ(Id(), id) << n;
  }
  q->Next();
  EXPECT_EQ(Id(), 2);
}

TEST_P(QueryDataSetNav, EmptyResult) {
  for (bool cached : {false, true}) {
    q->Close();
    // A row set size of 4 makes the second pass cached.
    if (cached) q->hStmt().SetRowSetSize(4);
    const std::string t = Table("id integer");
    int fetches = 0;
    q->Statement().BeforeFetch = [&](TComponent*) { ++fetches; };
    OpenQuery("SELECT * FROM " + t);
    EXPECT_TRUE(q->IsEmpty());
    EXPECT_TRUE(q->Eof());
    EXPECT_TRUE(q->Bof());
    // On an empty result the field reads as null.
    EXPECT_TRUE(q->FieldByName("id")->IsNull());
    if (cached) {
      // Once the end is seen, the statement is not asked again.
      const int seen = fetches;
      q->First();
      q->Last();
      EXPECT_EQ(fetches, seen);
      EXPECT_EQ(q->RecNo(), 0);
    }
  }
}

// With four rows per row set, opening fetches rows 1 to 4 and SetRecNo(6) fetches 5 to 8. Record 8
// needs no fetch, and SetRecNo(20) fetches the remaining 9 and 10, then stops at 10. SetRecNo(0)
// goes to record 1. Moving through every row, then Last and Prior, fetches nothing more.
TEST_P(QueryDataSetNav, CachedRowSetsAreFetchedOnlyAsFarAsNeeded) {
  const std::string t = Numbered(10);
  q->hStmt().SetRowSetSize(4);
  ASSERT_TRUE(q->Cached());
  int rowSets = 0;
  q->Statement().AfterFetch = [&](TComponent*) { ++rowSets; };
  OpenOrdered(t);
  EXPECT_EQ(rowSets, 1);
  EXPECT_EQ(Id(), 1);
  q->MoveBy(2);
  EXPECT_EQ(q->RecNo(), 3);
  q->SetRecNo(6);
  EXPECT_EQ(Id(), 6);
  EXPECT_EQ(rowSets, 2);  // rows 1 to 8 are cached
  q->SetRecNo(8);
  EXPECT_EQ(rowSets, 2);
  q->SetRecNo(20);  // fetches the rest, lands on the last record
  EXPECT_EQ(rowSets, 3);
  EXPECT_EQ(Id(), 10);
  EXPECT_EQ(q->RecNo(), 10);
  q->SetRecNo(0);
  EXPECT_EQ(Id(), 1);
  EXPECT_EQ(q->RecNo(), 1);
  EXPECT_EQ(Ids(), Range(1, 10));
  q->Last();
  EXPECT_EQ(Id(), 10);
  q->Prior();
  EXPECT_EQ(Id(), 9);
  EXPECT_EQ(rowSets, 3);

  // Record numbers are the bookmarks and compare in fetch order.
  q->SetRecNo(2);
  const TBookmark second = q->GetBookmark();
  q->SetRecNo(9);
  const TBookmark ninth = q->GetBookmark();
  EXPECT_EQ(q->CompareBookmarks(second, ninth), -1);
  q->GotoBookmark(second);
  EXPECT_EQ(Id(), 2);
  EXPECT_EQ(q->RecNo(), 2);
  try {
    // A bookmark for a record beyond the ten cached ones raises instead of moving.
    q->GotoBookmark(TBookmark{0, 0, 0, 11});
    ADD_FAILURE() << "no error";
  } catch (const EQuorvel& e) {
    EXPECT_EQ(e.Message(), "Bookmark not found in cache.");
  }
}

// With 300 rows in row sets of 50, records 2 and 257 must still compare in fetch order, and Last
// reaches record 300.
TEST_P(QueryDataSetNav, CachedBookmarksKeepFetchOrderPastOneByte) {
  const std::string t = Table("id integer");
  std::string values;
  for (int i = 1; i <= 300; ++i) values += (i > 1 ? ", (" : "(") + std::to_string(i) + ")";
  Run("INSERT INTO " + t + " VALUES " + values);
  q->hStmt().SetRowSetSize(50);
  OpenOrdered(t);
  q->SetRecNo(2);
  const TBookmark early = q->GetBookmark();
  q->SetRecNo(257);
  const TBookmark late = q->GetBookmark();
  EXPECT_EQ(q->CompareBookmarks(early, late), -1);
  EXPECT_EQ(q->CompareBookmarks(late, early), 1);
  q->Last();
  EXPECT_EQ(Id(), 300);
  EXPECT_EQ(q->RecNo(), 300);
}

TEST_P(QueryDataSetNav, ForwardOnlyCursorCannotGoBack) {
  q->SetUniDirectional(true);
  OpenOrdered(Numbered(5));
  q->Next();
  EXPECT_EQ(Id(), 2);
  // MoveBy(-1) on a forward-only cursor returns 0, stays on record 2 and sets Bof. Next still
  // moves forward.
  EXPECT_EQ(q->MoveBy(-1), 0);  // an error result, not an exception
  EXPECT_EQ(Id(), 2);
  EXPECT_TRUE(q->Bof());
  q->Next();
  EXPECT_EQ(Id(), 3);
}

TEST_P(QueryDataSetNav, NullTimestampsAndTrimmedText) {
  const std::string t = Table("id integer, s varchar(12), ts timestamp");
  Run("INSERT INTO " + t + " VALUES (1, '  ab  ', NULL), (2, 'cd   ', '2050-06-15 08:30:00')");
  const std::pair<TStringTrimming, std::vector<std::string>> cases[] = {
      {stTrimTrailing, {"  ab", "cd"}},
      {stTrimNone, {"  ab  ", "cd   "}},
      {stTrimLeading, {"ab  ", "cd   "}},
      {stTrimBoth, {"ab", "cd"}},
  };
  for (const auto& [trimming, expected] : cases) {
    // Closing first lets the new trimming apply to the values read when the query is opened again.
    q->Close();
    q->hStmt().SetStringTrimming(trimming);
    OpenOrdered(t);
    EXPECT_EQ(Column("s"), expected) << trimming;
  }
  q->First();
  TField* ts = q->FieldByName("ts");
  EXPECT_TRUE(ts->IsNull());
  double raw = -1;
  // GetData on a null field returns false.
  EXPECT_FALSE(ts->GetData(&raw));
  q->Next();
  EXPECT_FALSE(ts->IsNull());
  EXPECT_EQ(ts->AsDateTime(), EncodeDate(2050, 6, 15) + EncodeTime(8, 30, 0, 0));
}

TEST_P(QueryDataSetNav, LocateMatchesByPrefixSubstringAndCase) {
  const std::string t = Table("id integer, name varchar(20), amount double precision");
  Run("INSERT INTO " + t +
      " VALUES (1, 'Alpha', 1.5), (2, 'the alphabet', 2.5),"
      " (3, 'Beta  ', NULL), (4, 'alpine', 4), (5, NULL, 5)");
  struct Case {
    std::string key;
    TLocateOptions options;
    TOELocateOption where;
    int id;  // 0: not found
  };
  // Each case starts from the last record (id 5), so a miss shows id 5. Without loPartialKey the
  // whole value must match. With it, loPrefix matches the start and loSubString any part. "alp"
  // finds 4 ("alpine"), not 1, because case counts. "bet" finds 2 before 3, so the search runs
  // from the first record, not from the current one.
  const Case cases[] = {
      {"Alpha", 0, loPrefix, 1},
      {"alpha", 0, loPrefix, 0},
      {"alpha", loCaseInsensitive, loPrefix, 1},
      {"Alp", 0, loPrefix, 0},
      {"Alp", loPartialKey, loPrefix, 1},
      {"alp", loPartialKey, loPrefix, 4},
      {"alph", loPartialKey, loSubString, 2},
      {"ALPH", loPartialKey | loCaseInsensitive, loSubString, 1},
      {"bet", loPartialKey | loCaseInsensitive, loSubString, 2},
      {"Beta", 0, loPrefix, 3},  // stored trailing blanks are trimmed
      {"eta", loPartialKey, loPrefix, 0},
      {"eta", loPartialKey, loSubString, 3},
  };
  OpenOrdered(t);
  for (const Case& c : cases) {
    q->SetLocateOption(c.where);
    q->Last();
    const bool found = q->Locate("name", Variant(c.key), c.options);
    EXPECT_EQ(found, c.id != 0) << c.key << " " << c.options << " " << c.where;
    EXPECT_EQ(Id(), found ? c.id : 5) << c.key;  // a miss leaves the record alone
  }
  // A null key finds the row whose name is NULL.
  EXPECT_TRUE(q->Locate("name", Variant(), 0));
  EXPECT_EQ(Id(), 5);
  EXPECT_TRUE(q->Locate("amount", Variant(4), 0));
  EXPECT_EQ(Id(), 4);
  // Several fields are named with ';' and matched against an array of values in the same order.
  EXPECT_TRUE(q->Locate("id;name", Variant::ArrayOf({Variant(3), Variant("Beta")}), 0));
  EXPECT_EQ(Id(), 3);
  EXPECT_FALSE(q->Locate("id;name", Variant::ArrayOf({Variant(3), Variant("Alpha")}), 0));
  // A null field is no zero, and a key that is no number matches nothing.
  EXPECT_FALSE(q->Locate("amount", Variant(0), 0));
  EXPECT_FALSE(q->Locate("id", Variant("not a number"), 0));
  EXPECT_EQ(Id(), 3);
  // After a locate the ring continues from the found record.
  q->Locate("id", Variant(2), 0);
  q->Next();
  EXPECT_EQ(Id(), 3);
}

TEST_P(QueryDataSetNav, LookupLeavesTheCurrentRecord) {
  OpenOrdered(Numbered(6));
  q->MoveBy(1);
  // Lookup returns the result fields' values without moving. A miss gives null, and several result
  // fields give an array.
  EXPECT_EQ(q->Lookup("id", Variant(5), "name").AsString(), "row 5");
  EXPECT_TRUE(q->Lookup("id", Variant(50), "name").IsNull());
  const Variant both = q->Lookup("name", Variant("row 4"), "id;name");
  ASSERT_TRUE(both.IsArray());
  EXPECT_EQ(both[0].AsInteger(), 4);
  EXPECT_EQ(Id(), 2);
  q->Next();
  EXPECT_EQ(Id(), 3);
}

TEST_P(QueryDataSetNav, FilterAppliesToScrollingLocateAndFind) {
  const std::string t = Numbered(10);
  OpenOrdered(t);
  // The handler accepts rows with even ids.
  auto even = [](TDataSet& d, bool& accept) { accept = d.FieldByName("id")->AsInteger() % 2 == 0; };
  q->SetOnFilterRecord(even);
  EXPECT_EQ(Ids(), Range(1, 10));  // not filtered yet
  // Find honours the handler without Filtered.
  ASSERT_TRUE(q->FindFirst());
  EXPECT_EQ(Id(), 2);
  ASSERT_TRUE(q->FindNext());
  EXPECT_EQ(Id(), 4);
  ASSERT_TRUE(q->FindLast());
  EXPECT_EQ(Id(), 10);
  ASSERT_TRUE(q->FindPrior());
  EXPECT_EQ(Id(), 8);

  // Once filtered, Locate cannot reach the rejected row 3, and Next from 6 skips to 8.
  q->SetFiltered(true);  // reopens
  EXPECT_TRUE(q->Active());
  EXPECT_EQ(Ids(), Range(2, 10, 2));
  EXPECT_FALSE(q->Locate("id", Variant(3), 0));
  EXPECT_TRUE(q->Locate("id", Variant(6), 0));
  EXPECT_EQ(Id(), 6);
  q->Next();
  EXPECT_EQ(Id(), 8);

  // A failing handler is reported and the row counts as accepted.
  class Hooks : public TApplicationHooks {
   public:
    int shown = 0;
    void ShowException(const std::exception&) override { ++shown; }
  } hooks;
  SetApplication(&hooks);
  // The handler throws for row 3. The exception reaches the hooks' ShowException, and the row
  // counts as accepted, so the ids are 3, 9 and 10.
  q->SetOnFilterRecord([&](TDataSet& d, bool& accept) {
    if (d.FieldByName("id")->AsInteger() == 3) throw EDatabaseError("bad row");
    accept = d.FieldByName("id")->AsInteger() > 8;
  });
  const std::vector<int> ids = Ids();
  // The hooks are removed right after the rows are read, since hooks is a local object.
  SetApplication(nullptr);
  EXPECT_EQ(ids, (std::vector<int>{3, 9, 10}));
  EXPECT_GE(hooks.shown, 1);
}

TEST_P(QueryDataSetNav, FieldsAreWrittenOnlyWhileEditing) {
  OpenOrdered(Numbered(2));
  try {
    // Writing a field while browsing raises and leaves the value as fetched.
    q->FieldByName("name")->SetAsString("x");
    ADD_FAILURE() << "no error";
  } catch (const EQuorvel& e) {
    EXPECT_EQ(e.Message(), "DataSet not in edit or insert mode.");
  }
  EXPECT_EQ(q->FieldByName("name")->AsString(), "row 1");
}

TEST_P(QueryDataSetNav, CachedRecordCountFetchesEverythingOnce) {
  const std::string t = Numbered(10);
  q->hStmt().SetRowSetSize(3);
  // With rcCustom and three rows per row set, RecordCount reads all ten rows. It leaves the
  // current record on 2, and Next goes on to 3.
  q->hStmt().SetRowCountMethod(rcCustom);
  OpenOrdered(t);
  q->MoveBy(1);
  EXPECT_EQ(q->RecordCount(), 10);
  EXPECT_EQ(Id(), 2);
  q->Next();
  EXPECT_EQ(Id(), 3);
}

}  // namespace
