/*
 * Checks the SQL text that the correction builds: quoted names, the probe and UPDATE statements,
 * the count statements, the fallback forms for each DBMS, and table names with their schema. A
 * name is wrapped in the driver's quote character and any quote inside it is doubled; a quote of a
 * space or an empty string falls back to the double quote. Each correction subtracts 36525 days
 * from values strictly between '2010/01/01' and '2110/01/01', and the count statements count rows
 * with the same bounds.
 */
#include <gtest/gtest.h>
#include <sqlext.h>

#include "app/CorrectionStatement.h"

using namespace selvar;

// Doubling trace: say "hi" becomes "say ""hi""", with each inner quote written twice inside the
// outer pair.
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
  // COUNT skips NULL and the CASE yields 1 only in range, so one scan counts every column
  // separately.
  EXPECT_EQ(RangeCountsStatement("t", {"a", "b"}, "\""),
            "SELECT COUNT(CASE WHEN \"a\" > '2010/01/01' AND \"a\" < '2110/01/01' THEN 1 END), "
            "COUNT(CASE WHEN \"b\" > '2010/01/01' AND \"b\" < '2110/01/01' THEN 1 END) FROM \"t\"");
}

// The forms a refused minus falls back to, each the same correction of the same rows.
TEST(CorrectionStatement, FormsForServersThatRefuseTheMinus) {
  // Escape uses the ODBC TIMESTAMPADD escape and DateAdd uses the DATEADD function; both move the
  // value by -36525 days over the same rows as the minus.
  EXPECT_EQ(CorrectionStatement("order", "end", "\"", TCorrectionForm::Escape),
            "UPDATE \"order\" SET \"end\" = {fn TIMESTAMPADD(SQL_TSI_DAY, -36525, \"end\")} WHERE \"end\" > "
            "'2010/01/01' AND \"end\" < '2110/01/01'");
  EXPECT_EQ(CorrectionStatement("my table", "d", "\"", TCorrectionForm::DateAdd),
            "UPDATE \"my table\" SET \"d\" = DATEADD(day, -36525, \"d\") WHERE \"d\" > '2010/01/01' AND \"d\" < "
            "'2110/01/01'");

  using F = TCorrectionForm;
  struct Case {
    const char* dbms;
    uint32_t functions;
    std::vector<F> forms;
  } cases[] = {
      // SQL Server takes DATEADD whatever its driver reports (FreeTDS reports no escapes).
      {"Microsoft SQL Server", 0, {F::Minus, F::DateAdd}},
      {"Microsoft SQL Server", SQL_FN_TD_TIMESTAMPADD, {F::Minus, F::DateAdd}},
      {"PostgreSQL", SQL_FN_TD_NOW | SQL_FN_TD_TIMESTAMPADD, {F::Minus, F::Escape}},
      {"PostgreSQL", SQL_FN_TD_NOW | SQL_FN_TD_TIMESTAMPDIFF, {F::Minus}},
      {"SQL Server", 0, {F::Minus}},  // Sybase's name for its own server
      {"", 0, {F::Minus}},
  };
  // Forms come in order of trial, with Minus first. "Microsoft SQL Server" adds DateAdd whatever
  // the function mask says; any other name adds Escape only when the mask has
  // SQL_FN_TD_TIMESTAMPADD. A bare "SQL Server" or an empty name gets Minus alone.
  for (const Case& c : cases)
    EXPECT_EQ(CorrectionForms(c.dbms, c.functions), c.forms) << c.dbms << " " << c.functions;
}

TEST(CorrectionStatement, TablesAreNamedWithTheirSchema) {
  EXPECT_EQ(TableSql(TTableName("audit", "log"), "\""), "\"audit\".\"log\"");
  // The schema is quoted and doubled like the table, and trailing spaces are kept.
  EXPECT_EQ(TableSql(TTableName("o\"k", "b "), "\""), "\"o\"\"k\".\"b \"");
  EXPECT_EQ(TableSql(TTableName("", "t"), "\""), "\"t\"");  // a driver without schemas
  // The schema is shown only when it differs from the default that is passed in.
  EXPECT_EQ(DisplayName(TTableName("public", "t"), "public"), "t");
  EXPECT_EQ(DisplayName(TTableName("audit", "t"), "public"), "audit.t");
  // With several tables, each SELECT starts with its table's index and the SELECTs are joined by
  // UNION ALL. A table with fewer columns is padded with NULL, here table 1 with one column
  // against two.
  EXPECT_EQ(RangeCountsStatement(std::vector<TTableColumns>{{TTableName("s", "t"), {"a", "b"}}, {TTableName("u"), {"c"}}}, "\""),
            "SELECT 0, COUNT(CASE WHEN \"a\" > '2010/01/01' AND \"a\" < '2110/01/01' THEN 1 END), "
            "COUNT(CASE WHEN \"b\" > '2010/01/01' AND \"b\" < '2110/01/01' THEN 1 END) FROM \"s\".\"t\" "
            "UNION ALL SELECT 1, COUNT(CASE WHEN \"c\" > '2010/01/01' AND \"c\" < '2110/01/01' THEN 1 END), NULL "
            "FROM \"u\"");
}
