#include <gtest/gtest.h>

#include "app/CorrectionStatement.h"

using namespace selvar;

TEST(CorrectionStatement, RegularNamesGoInAsTheyAre) {
  EXPECT_EQ(CorrectionStatement("Racuni", "Datum", "\""),
            "UPDATE Racuni SET Datum = Datum - 36525 WHERE Datum > '2010/01/01' AND Datum < '2110/01/01'");
  EXPECT_EQ(ProbeStatement("t_1@#$", "\""), "SELECT * FROM t_1@#$");
}

TEST(CorrectionStatement, OtherNamesAreQuoted) {
  struct Case {
    const char* name;
    const char* quote;
    const char* expected;
  } cases[] = {
      {"two words", "\"", "\"two words\""},
      {"semi;colon", "\"", "\"semi;colon\""},
      {"say \"hi\"", "\"", "\"say \"\"hi\"\"\""},
      {"1st", "\"", "\"1st\""},
      {"a-b", "`", "`a-b`"},
      {"x y", " ", "\"x y\""},   // driver without quote character
      {"x y", "", "\"x y\""},
  };
  for (const auto& c : cases) EXPECT_EQ(SqlName(c.name, c.quote), c.expected) << c.name;
  EXPECT_EQ(CorrectionStatement("my table", "d;x", "\""),
            "UPDATE \"my table\" SET \"d;x\" = \"d;x\" - 36525 WHERE \"d;x\" > '2010/01/01' AND "
            "\"d;x\" < '2110/01/01'");
}
