#include <gtest/gtest.h>

#include "app/CorrectionStatement.h"

using namespace selvar;

TEST(CorrectionStatement, EveryNameIsQuoted) {
  struct Case {
    const char* name;
    const char* quote;
    const char* expected;
  } cases[] = {
      {"Racuni", "\"", "\"Racuni\""},  // mixed case keeps its case
      {"order", "\"", "\"order\""},    // reserved word
      {"two words", "\"", "\"two words\""},
      {"semi;colon", "\"", "\"semi;colon\""},
      {"say \"hi\"", "\"", "\"say \"\"hi\"\"\""},
      {"1st", "\"", "\"1st\""},
      {"a-b", "`", "`a-b`"},
      {"a`b", "`", "`a``b`"},
      {"x y", " ", "\"x y\""},  // driver without quote character
      {"x y", "", "\"x y\""},
  };
  for (const auto& c : cases) EXPECT_EQ(SqlName(c.name, c.quote), c.expected) << c.name;
}

TEST(CorrectionStatement, TheStatements) {
  EXPECT_EQ(ProbeStatement("Racuni", "\""), "SELECT * FROM \"Racuni\"");
  EXPECT_EQ(CorrectionStatement("order", "end", "\""),
            "UPDATE \"order\" SET \"end\" = \"end\" - 36525 WHERE \"end\" > '2010/01/01' AND "
            "\"end\" < '2110/01/01'");
  EXPECT_EQ(RangeCountStatement("my table", "d;x", "\""),
            "SELECT COUNT(*) FROM \"my table\" WHERE \"d;x\" > '2010/01/01' AND \"d;x\" < '2110/01/01'");
  EXPECT_EQ(RangeCountsStatement("t", {"a", "b"}, "\""),
            "SELECT COUNT(CASE WHEN \"a\" > '2010/01/01' AND \"a\" < '2110/01/01' THEN 1 END), "
            "COUNT(CASE WHEN \"b\" > '2010/01/01' AND \"b\" < '2110/01/01' THEN 1 END) FROM \"t\"");
}
