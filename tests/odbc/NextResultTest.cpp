// THstmt::NextResult: the results of a batch, each with its own columns, rows and row count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StmtTestSupport.h"
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

using namespace quorvel;
using namespace stmttest;

namespace {

// Every row of the current result, its columns joined by ",".
std::vector<std::string> ResultRows(THstmt& s) {
  std::vector<std::string> rows;
  for (const TRow& row : s.Rows()) {
    std::string line;
    for (int c = 1; c <= s.NumCols(); ++c) line += (c > 1 ? "," : "") + row.Get<std::string>(c);
    rows.push_back(line);
  }
  return rows;
}

TEST(StmtNextResult, TwoResultSetsReadInOrder) {
  STMT_REQUIRE_SERVER();
  for (const char* declareFetch : {"1", "0"}) {
    SCOPED_TRACE(std::string("UseDeclareFetch=") + declareFetch);
    THdbc db;
    UseServer(db);
    db.Attributes().Add(std::string("UseDeclareFetch=") + declareFetch);
    THstmt s(db, "SELECT x AS a FROM generate_series(1, 3) x; SELECT 'x' AS b, 42 AS c");
    s.Execute();
    EXPECT_EQ(s.NumCols(), 1);
    EXPECT_EQ(s.ColNames().Text(), "a\n");
    EXPECT_EQ(ResultRows(s), (std::vector<std::string>{"1", "2", "3"}));
    ASSERT_TRUE(s.NextResult());
    EXPECT_EQ(s.NumCols(), 2);
    EXPECT_EQ(s.ColByName("c"), 2);
    EXPECT_EQ(ResultRows(s), (std::vector<std::string>{"x,42"}));
    EXPECT_FALSE(s.NextResult());
    EXPECT_FALSE(s.NextResult());
    // The statement runs again from its first result.
    s.Execute();
    EXPECT_EQ(ResultRows(s), (std::vector<std::string>{"1", "2", "3"}));
  }
}

TEST(StmtNextResult, RowCountsOfABatch) {
  STMT_REQUIRE_SERVER();
  THdbc db;
  UseServer(db);
  const std::string table = UniqueName("batch");
  Exec(db, "CREATE TABLE " + table + " (v integer)");
  THstmt s(db, "INSERT INTO " + table + " VALUES (1), (2), (3); UPDATE " + table +
                   " SET v = v + 10 WHERE v > 1; DELETE FROM " + table + " WHERE v > 0");
  s.Execute();
  std::vector<int> counts{s.NumRowsAffected()};
  while (s.NextResult()) counts.push_back(s.NumRowsAffected());
  EXPECT_EQ(counts, (std::vector<int>{3, 2, 3}));
  Exec(db, "DROP TABLE " + table);
}

// SQLite ODBC takes one statement per text: its one result is the last.
TEST(StmtNextResult, ASingleResultIsTheLastOnSqlite) {
  TempPath file(".db");
  THdbc db;
  UseSqlite(db, file.str());
  THstmt s(db, "SELECT 1 AS a UNION ALL SELECT 2");
  s.Execute();
  EXPECT_EQ(ResultRows(s), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(s.NextResult());
  s.Execute();
  EXPECT_EQ(ResultRows(s), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
