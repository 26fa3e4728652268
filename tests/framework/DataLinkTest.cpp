// Data sources and links: what each dataset operation tells them, DisableControls, and
// lifetimes that cross.
#include <gtest/gtest.h>

#include "MemDataSet.h"
#include "RecordingLink.h"

using namespace quorvel;

namespace {
using Events = std::vector<std::string>;

// The fixture has five rows of an integer N and a five-character S. The source's handlers record
// each state as its number and each data change with the field name, or "-" when there is none.
// The link records its own events.
class DataLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.SetColumns({{"N", ftInteger}, {"S", ftString, 5}});
    for (int i = 1; i <= 5; ++i) ds.AddRow({i, "x"});
    source.SetDataSet(&ds);
    source.OnStateChange = [this](TDataSource& s) {
      sourceEvents.push_back("state " + std::to_string(s.State()));
    };
    source.OnDataChange = [this](TDataSource&, TField* f) {
      sourceEvents.push_back("data " + (f ? f->FieldName() : std::string("-")));
    };
    link.SetDataSource(&source);
  }
  // Returns the link's events and clears them, so each check sees only what happened since the
  // last Take.
  Events Take() { return std::exchange(link.events, {}); }
  Events sourceEvents;  // outlives the source that writes to it
  MemDataSet ds;
  TDataSource source;
  RecordingLink link;
};

// The steps run in order on one dataset. After each one, the link must have received exactly the
// listed events.
TEST_F(DataLinkTest, EachOperationNotifiesTheLinks) {
  struct Step {
    const char* name;
    std::function<void()> op;
    Events expected;
  };
  const Step steps[] = {
      {"open", [&] { ds.Open(); }, {"active"}},
      {"next", [&] { ds.Next(); }, {"check browse", "scrolled -1"}},
      {"edit", [&] { ds.Edit(); }, {"check browse", "editing", "record -"}},
      {"write", [&] { ds.FieldByName("S")->SetAsString("y"); }, {"record S"}},
      {"post", [&] { ds.Post(); }, {"update data", "check browse", "not editing", "changed"}},
      {"last", [&] { ds.Last(); }, {"check browse", "changed"}},
      {"append", [&] { ds.Append(); }, {"check browse", "editing", "changed"}},
      {"cancel", [&] { ds.Cancel(); }, {"check browse", "not editing", "changed"}},
      {"close", [&] { ds.Close(); }, {"inactive"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.op();
    EXPECT_EQ(Take(), s.expected);
  }
  // The source's record covers the whole sequence. Its states run 1 after open, 2 after edit, 1
  // after post, 3 after append, 1 after cancel and 0 after close.
  EXPECT_EQ(sourceEvents,
            (Events{"state 1", "data -", "state 2", "data -", "data S", "state 1", "data -",
                    "data -", "state 3", "data -", "state 1", "data -", "state 0"}));
}

// DisableControls nests. Two disables need two enables before any event reaches the link, and the
// moves made meanwhile arrive as one "changed".
TEST_F(DataLinkTest, DisabledControlsHearOnceAfterwards) {
  ds.Open();
  Take();
  ds.DisableControls();
  ds.DisableControls();
  ds.Next();
  ds.Next();
  ds.Last();
  ds.EnableControls();
  EXPECT_TRUE(ds.ControlsDisabled());
  EXPECT_EQ(Take(), Events{});
  ds.EnableControls();
  EXPECT_EQ(Take(), Events{"changed"});
  ds.EnableControls();  // unbalanced: ignored
  EXPECT_EQ(Take(), Events{});

  // What arrives at the last enable depends on what happened while disabled. Reopening gives
  // "layout", closing gives "inactive", and nothing happening gives no event.
  ds.DisableControls();
  ds.Close();
  ds.Open();
  ds.EnableControls();
  EXPECT_EQ(Take(), Events{"layout"});  // reopened meanwhile

  ds.DisableControls();
  ds.Close();
  ds.EnableControls();
  EXPECT_EQ(Take(), Events{"inactive"});

  ds.DisableControls();
  ds.EnableControls();
  EXPECT_EQ(Take(), Events{});  // nothing happened
}

// The link's window holds three records. Before each Next the active index is 0, 1, 2, then stays
// 2 while the window scrolls. The fifth Next stops on row 5, and three Priors lead back to row 2
// at the window's top.
TEST_F(DataLinkTest, LinkWindowFollowsTheActiveRecord) {
  link.SetBufferCount(3);
  ds.Open();
  std::vector<int> active;
  for (int i = 0; i < 5; ++i) {
    active.push_back(link.ActiveRecord());
    ds.Next();
  }
  EXPECT_EQ(active, (std::vector<int>{0, 1, 2, 2, 2}));
  ds.Prior();
  ds.Prior();
  ds.Prior();
  EXPECT_EQ(link.ActiveRecord(), 0);
  EXPECT_EQ(ds.FieldByName("N")->AsInteger(), 2);
  EXPECT_EQ(link.RecordCount(), 3);
  Take();
  ds.Prior();
  // The records moved one place down the ring.
  EXPECT_EQ(Take(), (Events{"check browse", "scrolled 1"}));
}

// While the source is disabled the link reports inactive, even though the dataset is open and
// moving. Re-enabling the source gives "active" at once.
TEST_F(DataLinkTest, DisabledSourceShowsAnInactiveDataset) {
  ds.Open();
  Take();
  source.SetEnabled(false);
  EXPECT_FALSE(link.Active());
  ds.Next();
  EXPECT_EQ(Take(), Events{"inactive"});
  source.SetEnabled(true);
  EXPECT_TRUE(link.Active());
  EXPECT_EQ(Take(), Events{"active"});
}

// A link attached to an already open dataset becomes active on joining and gets one "active"
// event.
TEST_F(DataLinkTest, LinkJoiningAnOpenDatasetIsActiveAtOnce) {
  ds.Open();
  RecordingLink late;
  late.SetDataSource(&source);
  EXPECT_TRUE(late.Active());
  EXPECT_EQ(late.events, Events{"active"});
  EXPECT_EQ(source.LinkCount(), 2);
}

// Edit through the link puts the dataset into edit state and returns true. A read-only link
// returns false and leaves the dataset browsing.
TEST_F(DataLinkTest, EditThroughTheLink) {
  ds.Open();
  EXPECT_TRUE(link.Edit());
  EXPECT_EQ(ds.State(), dsEdit);
  ds.Cancel();
  link.SetReadOnly(true);
  EXPECT_FALSE(link.Edit());
  EXPECT_EQ(ds.State(), dsBrowse);
}

// Destroying the dataset clears the source's dataset and deactivates the link. Destroying the
// source then clears both the link's source and its dataset.
TEST(DataLinkLifetimes, WhicheverGoesFirstIsForgotten) {
  auto ds = std::make_unique<MemDataSet>();
  ds->SetColumns({{"N", ftInteger}});
  ds->Open();
  auto source = std::make_unique<TDataSource>();
  source->SetDataSet(ds.get());
  RecordingLink link;
  link.SetDataSource(source.get());
  ds.reset();
  EXPECT_EQ(source->DataSet(), nullptr);
  EXPECT_FALSE(link.Active());
  EXPECT_EQ(link.events, (Events{"active", "inactive"}));
  source.reset();
  EXPECT_EQ(link.DataSource(), nullptr);
  EXPECT_EQ(link.DataSet(), nullptr);
}

// IsLinkedTo asks whether following master sources from the given source leads back to the asker.
// sourceB leads to b, and b's master sourceA belongs to a, so a is linked. sourceA leads to a,
// which has no master, so b is not.
TEST(DataLinkLifetimes, CircularMasterSourcesAreSeen) {
  // A detail dataset whose master source is settable.
  struct Detail : MemDataSet {
    TDataSource* master = nullptr;
    // Makes the dataset's master source settable by the test.
    TDataSource* GetDataSource() const override { return master; }
  };
  Detail a, b;
  TDataSource sourceA, sourceB;
  sourceA.SetDataSet(&a);
  sourceB.SetDataSet(&b);
  b.master = &sourceA;                  // b follows a
  EXPECT_TRUE(a.IsLinkedTo(&sourceB));  // a following b would close the circle
  EXPECT_FALSE(b.IsLinkedTo(&sourceA));
  EXPECT_TRUE(b.IsLinkedTo(&sourceB));
  // Now a and b follow each other. c is in neither, so its walk must end with false instead of
  // looping.
  a.master = &sourceB;  // a loop not through the asker ends too
  Detail c;
  EXPECT_FALSE(c.IsLinkedTo(&sourceA));
}
}  // namespace
