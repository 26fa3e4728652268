// Opening, closing and moving: the ring of record buffers, Bof/Eof, bookmarks, filters.
#include <gtest/gtest.h>

#include "MemDataSet.h"
#include "RecordingLink.h"
#include <quorvel/framework/Application.h>
#include <quorvel/framework/TField.h>

using namespace quorvel;

namespace {
// The message every operation on a closed dataset raises.
const char* const kClosed = "Cannot perform this operation on a closed dataset";

class NavigationTest : public ::testing::Test {
 protected:
  // Ten rows N = 1..10 and a ring of three record buffers (a link asking for three).
  void SetUp() override {
    // Ten rows, and a link asking for three buffers, which sets the dataset's buffer count.
    ds.SetColumns({{"N", ftInteger}});
    for (int i = 1; i <= 10; ++i) ds.AddRow({i});
    source.SetDataSet(&ds);
    link.SetDataSource(&source);
    link.SetBufferCount(3);
  }
  int N() { return ds.FieldByName("N")->AsInteger(); }
  // The values of the whole walk forward from the current record, then back.
  std::vector<int> WalkForward() {
    std::vector<int> seen;
    // Eof turns true only after a Next fails past the last row, so the last row is included and
    // the cursor stays on it.
    while (!ds.Eof()) {
      seen.push_back(N());
      ds.Next();
    }
    return seen;
  }
  MemDataSet ds;
  TDataSource source;
  RecordingLink link;
};

TEST_F(NavigationTest, ClosedDatasetRefusesToMove) {
  // Moving, editing and even RecordCount all raise on a closed dataset.
  std::function<void()> operations[] = {[&] { ds.First(); }, [&] { ds.Next(); },
                                        [&] { ds.Last(); },  [&] { ds.MoveBy(2); },
                                        [&] { ds.Edit(); },  [&] { ds.RecordCount(); }};
  for (auto& op : operations) {
    try {
      op();
      ADD_FAILURE() << "no exception";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), kClosed);
    }
  }
  ds.Open();
  try {
    // Changing the columns of an open dataset raises the open-dataset error.
    ds.SetColumns({});
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Cannot perform this operation on an open dataset");
  }
}

TEST_F(NavigationTest, OpenFillsOnlyTheRing) {
  ds.Open();
  EXPECT_EQ(ds.BufferCount(), 3);
  // Opening fetches only as many rows as there are buffers: 3 of the 10.
  EXPECT_EQ(ds.FetchCount(), 3);
  EXPECT_EQ(N(), 1);
  EXPECT_TRUE(ds.Bof());
  EXPECT_FALSE(ds.Eof());
}

TEST_F(NavigationTest, WalksMoreRowsThanBuffersBothWays) {
  ds.Open();
  EXPECT_EQ(WalkForward(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(ds.Eof());
  EXPECT_EQ(N(), 10);  // Next past the last stays on the last
  std::vector<int> back;
  // Bof turns true only after a Prior fails on the first row, so row 1 is included.
  while (!ds.Bof()) {
    back.push_back(N());
    ds.Prior();
  }
  EXPECT_EQ(back, (std::vector<int>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(N(), 1);
  EXPECT_FALSE(ds.Eof());
}

TEST_F(NavigationTest, MoveByReportsTheDistanceMoved) {
  ds.Open();
  struct Step {
    int distance, moved, at;
    bool bof, eof;
  };
  // Each step starts where the last one ended, and moves stop at the ends: from 6, +100 moves 4 to
  // row 10 and sets Eof. From 7, −100 moves −6 to row 1 and sets Bof. A move of 0 keeps Eof, a
  // move of 1 at the end keeps it, and a move back clears it. RecNo equals N because N matches the
  // row position.
  const Step steps[] = {
      {4, 4, 5, false, false},   {2, 2, 7, false, false},    {-1, -1, 6, false, false},
      {100, 4, 10, false, true}, {0, 0, 10, false, true},    {1, 0, 10, false, true},
      {-3, -3, 7, false, false}, {-100, -6, 1, true, false}, {-1, 0, 1, true, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.distance);
    EXPECT_EQ(ds.MoveBy(s.distance), s.moved);
    EXPECT_EQ(N(), s.at);
    EXPECT_EQ(ds.Bof(), s.bof);
    EXPECT_EQ(ds.Eof(), s.eof);
    EXPECT_EQ(ds.RecNo(), s.at);
  }
}

TEST_F(NavigationTest, LastAndFirstRefillTheRing) {
  ds.Open();
  ds.Last();
  EXPECT_EQ(N(), 10);
  EXPECT_TRUE(ds.Eof());
  EXPECT_FALSE(ds.Bof());
  // Last refills the ring so that the last record is buffer 2 of 3.
  EXPECT_EQ(link.ActiveRecord(), 2);  // the last record sits at the end of the window
  ds.Prior();
  ds.Prior();
  ds.Prior();
  // Three Priors from 10 reach 7, beyond the refilled window of 8..10.
  EXPECT_EQ(N(), 7);
  ds.First();
  EXPECT_EQ(N(), 1);
  EXPECT_TRUE(ds.Bof());
  EXPECT_EQ(link.ActiveRecord(), 0);
}

TEST_F(NavigationTest, EmptyDatasetIsAtBothEnds) {
  MemDataSet empty;
  empty.SetColumns({{"N", ftInteger}});
  empty.Open();
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(empty.Bof());
  EXPECT_TRUE(empty.Eof());
  // An empty dataset is at both ends. A move goes nowhere, fields read null, the bookmark is empty
  // and the count is 0.
  EXPECT_EQ(empty.MoveBy(1), 0);
  empty.First();
  empty.Last();
  EXPECT_TRUE(empty.Eof());
  EXPECT_TRUE(empty.FieldByName("N")->IsNull());
  EXPECT_TRUE(empty.GetBookmark().empty());
  EXPECT_EQ(empty.RecordCount(), 0);
}

TEST_F(NavigationTest, BookmarksComeBackToTheirRecord) {
  ds.Open();
  // Moving 6 from row 1 gives row 7.
  ds.MoveBy(6);
  TBookmark seven = ds.GetBookmark();
  ASSERT_FALSE(seven.empty());
  ds.First();
  EXPECT_TRUE(ds.BookmarkValid(seven));
  ds.GotoBookmark(seven);
  EXPECT_EQ(N(), 7);
  // After GotoBookmark the active record is buffer 1 of 3, so both Prior and Next work from it.
  EXPECT_EQ(link.ActiveRecord(), 1);  // resynchronised with the record mid-ring
  ds.Prior();
  EXPECT_EQ(N(), 6);
  ds.Next();
  ds.Next();
  EXPECT_EQ(N(), 8);
  TBookmark eight = ds.GetBookmark();
  // Bookmarks compare by record order: 7 before 8 gives −1.
  EXPECT_EQ(ds.CompareBookmarks(seven, eight), -1);
  EXPECT_EQ(ds.CompareBookmarks(eight, seven), 1);
  EXPECT_EQ(ds.CompareBookmarks(seven, seven), 0);
  ds.SetRecNo(3);
  EXPECT_EQ(N(), 3);
}

TEST_F(NavigationTest, ScrollEventsSurroundEveryMove) {
  std::vector<std::string> events;
  ds.BeforeOpen = [&](TDataSet&) { events.push_back("before open"); };
  ds.AfterOpen = [&](TDataSet&) { events.push_back("after open"); };
  ds.BeforeScroll = [&](TDataSet& d) {
    events.push_back("before " + d.FieldByName("N")->AsString());
  };
  ds.AfterScroll = [&](TDataSet& d) {
    events.push_back("after " + d.FieldByName("N")->AsString());
  };
  ds.BeforeClose = [&](TDataSet&) { events.push_back("before close"); };
  ds.AfterClose = [&](TDataSet&) { events.push_back("after close"); };
  ds.Open();
  ds.Next();
  ds.Last();
  ds.Next();  // already at the end: no scroll
  ds.Close();
  // Opening fires AfterScroll ("after 1") without a BeforeScroll. Each move fires before with the
  // old value and after with the new one, and Last fires one pair. The Next at the end and Close
  // fire none.
  EXPECT_EQ(events,
            (std::vector<std::string>{"before open", "after open", "after 1", "before 1", "after 2",
                                      "before 2", "after 10", "before close", "after close"}));
}

TEST_F(NavigationTest, RefusingEventsKeepTheState) {
  ds.BeforeOpen = [](TDataSet&) { throw EAbort(); };
  // An EAbort from BeforeOpen propagates, the dataset stays closed and OpenCount stays 0. An
  // EAbort from BeforeClose keeps the dataset open.
  EXPECT_THROW(ds.Open(), EAbort);
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.OpenCount(), 0);
  ds.BeforeOpen = nullptr;
  ds.Open();
  ds.BeforeClose = [](TDataSet&) { throw EAbort(); };
  EXPECT_THROW(ds.Close(), EAbort);
  EXPECT_TRUE(ds.Active());
  ds.BeforeClose = nullptr;
}

TEST_F(NavigationTest, FailedFirstFetchLeavesTheDatasetClosed) {
  ds.FailFetchAfter(1);
  // The failing Open leaves the state inactive and discards the default fields. After
  // FailFetchAfter(−1), the next Open succeeds.
  EXPECT_THROW(ds.Open(), EDatabaseError);
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.State(), dsInactive);
  EXPECT_EQ(ds.FieldCount(), 0);  // the default fields went with the failed open
  ds.FailFetchAfter(-1);
  ds.Open();
  EXPECT_EQ(N(), 1);
  EXPECT_EQ(ds.FieldCount(), 1);
}

TEST_F(NavigationTest, FailedMoveLeavesAUsableDataset) {
  ds.Open();
  ds.MoveBy(2);
  ds.FailFetchAfter(0);
  // A fetch failure during a move raises, but First and a full walk work afterwards.
  EXPECT_THROW(ds.MoveBy(3), EDatabaseError);
  ds.First();
  EXPECT_EQ(WalkForward().size(), 10u);
}

TEST_F(NavigationTest, FilterHidesRecordsAndItsErrorsAreReported) {
  struct Hooks : TApplicationHooks {
    std::vector<std::string> shown;
    void ShowException(const std::exception& e) override { shown.push_back(e.what()); }
  } hooks;
  SetApplication(&hooks);
  // The filter accepts even rows and throws on 5.
  ds.SetOnFilterRecord([](TDataSet& d, bool& accept) {
    int n = d.FieldByName("N")->AsInteger();
    if (n == 5) throw EDatabaseError("filter failed on 5");
    accept = n % 2 == 0;
  });
  ds.SetFiltered(true);
  ds.Open();
  // 5 raises: the error is shown and the record counts as accepted.
  EXPECT_EQ(WalkForward(), (std::vector<int>{2, 4, 5, 6, 8, 10}));
  ds.Last();
  EXPECT_EQ(N(), 10);
  ds.SetFiltered(false);
  EXPECT_EQ(WalkForward().size(), 10u);
  // The application hooks are reset before the assertion, so the hooks are detached even when it
  // fails.
  SetApplication(nullptr);
  EXPECT_EQ(hooks.shown, (std::vector<std::string>{"filter failed on 5"}));
}

TEST_F(NavigationTest, RingGrowsAndShrinksAroundTheActiveRecord) {
  ds.Open();
  ds.MoveBy(5);  // on 6
  // Growing the ring to 5 and shrinking it to 2 both keep the active record on 6, and the link
  // sees that many records.
  link.SetBufferCount(5);
  EXPECT_EQ(ds.BufferCount(), 5);
  EXPECT_EQ(N(), 6);
  EXPECT_EQ(link.RecordCount(), 5);
  link.SetBufferCount(2);
  EXPECT_EQ(N(), 6);
  EXPECT_EQ(link.RecordCount(), 2);
  EXPECT_EQ(WalkForward(), (std::vector<int>{6, 7, 8, 9, 10}));
  link.SetDataSource(nullptr);
  // Without the link the dataset falls back to one buffer, and walking still visits all ten rows.
  EXPECT_EQ(ds.BufferCount(), 1);
  ds.First();
  EXPECT_EQ(WalkForward().size(), 10u);
}
}  // namespace

namespace {
TEST(DataSetLoading, OpenAskedForWhileLoadingHappensAfterIt) {
  MemDataSet ds;
  ds.SetColumns({{"N", ftInteger}});
  ds.BeginLoading();
  // While loading, Open is held back and takes effect in Loaded.
  ds.Open();
  EXPECT_FALSE(ds.Active());
  ds.Loaded();
  EXPECT_TRUE(ds.Active());
}
}  // namespace
