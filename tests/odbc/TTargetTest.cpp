// The update target's stored form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <quorvel/odbc/TTarget.h>

using namespace quorvel;

namespace {

std::vector<std::string> Lines(const TStrings& list) { return {list.begin(), list.end()}; }

TEST(TTarget, WritesTheCurrentVersionWithListsInTheirStoredForm) {
  TTarget t;
  EXPECT_EQ(t.Write(), (std::vector<std::string>{"OE5.05", "", "", "", ""}));
  t.SetTableName("Order Details");
  t.PrimaryCols().Add("OrderID");
  t.PrimaryCols().Add("ProductID");
  t.IgnoreUpdateCols().Add("Stamp");
  EXPECT_EQ(t.Write(), (std::vector<std::string>{"OE5.05", "Order Details", "OrderID;ProductID;",
                                                 "", "Stamp;"}));
}

TEST(TTarget, ReadsEachVersionOfTheStoredForm) {
  struct Case {
    std::vector<std::string> stored;
    std::vector<std::string> primary, ignoreInsert, ignoreUpdate;
  };
  const Case cases[] = {
      // Current form: five strings.
      {{"OE5.05", "T", "A;B;", "C;", "D;E;"}, {"A", "B"}, {"C"}, {"D", "E"}},
      // "OE5.03" itself is not older: the fifth string is read.
      {{"OE5.03", "T", "A;", "C;", "D;"}, {"A"}, {"C"}, {"D"}},
      // Older tags carry four strings; the fourth fills both ignore lists.
      {{"OE5.02", "T", "A;", "C;D;"}, {"A"}, {"C", "D"}, {"C", "D"}},
      {{"OE4.99", "T", "", "X;"}, {}, {"X"}, {"X"}},
      // Text after the last ";" is dropped; empty names between separators stay.
      {{"OE5.05", "T", "A;tail", ";B;", ""}, {"A"}, {"", "B"}, {}},
      // A short stored form reads the missing strings as empty.
      {{"OE5.05", "T"}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    TTarget t;
    t.PrimaryCols().Add("stale");
    t.Read(c.stored);
    SCOPED_TRACE(c.stored[0] + " " + (c.stored.size() > 2 ? c.stored[2] : ""));
    EXPECT_EQ(t.TableName(), "T");
    EXPECT_EQ(Lines(t.PrimaryCols()), c.primary);
    EXPECT_EQ(Lines(t.IgnoreInsertCols()), c.ignoreInsert);
    EXPECT_EQ(Lines(t.IgnoreUpdateCols()), c.ignoreUpdate);
  }
}

TEST(TTarget, RoundTripsAndClears) {
  TTarget a;
  a.SetTableName("dbo.T");
  a.PrimaryCols().Add("ID");
  a.IgnoreInsertCols().Add("Auto");
  TTarget b;
  b.Read(a.Write());
  EXPECT_EQ(b.Write(), a.Write());
  b.Clear();
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.Write(), (std::vector<std::string>{"OE5.05", "", "", "", ""}));
}

}  // namespace
