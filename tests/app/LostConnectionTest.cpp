/*
 * Checks how LostConnectionMessage joins the texts of a failed call's error records: the record
 * reporting the loss leads, the others follow after "; ", a line break inside a text becomes a
 * space, and a table-not-found text sharing a record with the loss is dropped.
 */
#include <gtest/gtest.h>

#include "app/LostConnection.h"

using namespace selvar;

TEST(LostConnection, TheLossComesFirstAndALookupNeverMadeIsLeftOut) {
  struct Case {
    const char* name;
    std::vector<quorvel::TErrorRec> records;
    const char* expected;
  } cases[] = {
      {"psqlODBC before the probe", {{"08S01", 0, "Table not found; The connection is down"}},
       "The connection is down"},
      {"the server ended the session",
       {{"57P01", 0, "FATAL: terminating connection due to administrator command;\nThe connection has been lost."}},
       "FATAL: terminating connection due to administrator command; The connection has been lost."},
      {"loss in a later record", {{"HY000", 0, "Could not send query"}, {"08S01", 0, "The connection is down"}},
       "The connection is down; Could not send query"},
      {"a genuine message stays", {{"42P01", 0, "relation \"x\" does not exist"}, {"08S01", 0, "connection reset"}},
       "connection reset; relation \"x\" does not exist"},
  };
  // Each failure names its case.
  for (const Case& c : cases) EXPECT_EQ(LostConnectionMessage(c.records), c.expected) << c.name;
}
