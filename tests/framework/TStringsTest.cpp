/*
 * Tests the string list's name=value access, text splitting and joining, change batching and index
 * checks, then the sorted list's case-insensitive search and duplicate handling.
 */
#include <gtest/gtest.h>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/TStrings.h>

using namespace quorvel;

TEST(TStrings, KeyValueLines) {
  TStrings s;
  s.Add("SERVER=alpha");
  // Only the first '=' separates, so the value keeps "beta=gamma", and name lookup ignores case.
  s.Add("Database=beta=gamma");
  s.Add("plain");
  EXPECT_EQ(s.Names(1), "Database");
  EXPECT_EQ(s.Values("database"), "beta=gamma");
  EXPECT_EQ(s.Values("plain"), "");
  EXPECT_EQ(s.IndexOfName("server"), 0);
  // Setting an empty value removes the line, so three lines become two.
  s.SetValue("SERVER", "");
  EXPECT_EQ(s.Count(), 2);
  s.SetValue("uid", "u");
  // A name not yet present is appended, here at index 2.
  EXPECT_EQ(s.Strings(2), "uid=u");
}

TEST(TStrings, TextFormRoundTrip) {
  TStrings s;
  // CRLF, LF and a lone CR each end a line. Text ends every line with LF, the last one included.
  s.SetText("a\r\nb\nc\rd");
  ASSERT_EQ(s.Count(), 4);
  EXPECT_EQ(s.Text(), "a\nb\nc\nd\n");
  s.SetText("");
  EXPECT_EQ(s.Count(), 0);
  // A trailing LF adds no empty line, but the empty line between "one" and "two" is kept, which
  // gives 3.
  s.SetText("one\n\ntwo\n");
  EXPECT_EQ(s.Count(), 3);
  EXPECT_EQ(s[1], "");
}

TEST(TStrings, ChangeEventsAreBatchedByUpdates) {
  TStrings s;
  int changes = 0;
  s.OnChange = [&](TStrings&) { ++changes; };
  s.Add("x");
  s.SetText("a\nb\nc");
  s.Clear();
  s.Clear();  // already empty: no change
  // Add counts 1, SetText counts 1 for all three lines, and the first Clear counts 1, for a total
  // of 3.
  EXPECT_EQ(changes, 3);
}

TEST(TStrings, BadIndexRaises) {
  TStrings s{"a"};
  EXPECT_THROW(s.Strings(1), EListError);
  EXPECT_THROW(s.Delete(-1), EListError);
  EXPECT_THROW(s.Insert(2, "x"), EListError);
}

TEST(TStringList, SortedFindAndDuplicates) {
  TStringList s;
  s.SetSorted(true);
  for (const char* x : {"delta", "Alpha", "charlie", "alpha", "bravo"}) s.Add(x);
  EXPECT_EQ(s.Count(), 4);  // "alpha" ignored as a duplicate of "Alpha"
  EXPECT_EQ(s.Text(), "Alpha\nbravo\ncharlie\ndelta\n");
  int index;
  EXPECT_TRUE(s.Find("CHARLIE", index));
  EXPECT_EQ(index, 2);
  // A failed Find still sets index to where "c" would be inserted, before "charlie", which is 2.
  EXPECT_FALSE(s.Find("c", index));
  EXPECT_EQ(index, 2);
  s.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(s.Add("bravo"), EListError);
}
