// FindTableKey on PostgreSQL through the driver "SQL Server" and on SQLite; binary parameters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StmtTestSupport.h"
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TTableKey.h>

using namespace quorvel;
using namespace stmttest;

namespace {

struct KeyCase {
  const char* name;
  const char* columns;  // the table's definition
  TTableKeyKind kind;
  std::vector<std::string> key;
};

// The primary key wins over a unique index and comes in key order, not column order; a
// unique index on an expression or with nullable columns is no key; names are exact.
const KeyCase kServerCases[] = {
    {"composite primary key", "(a int, \"B \" text, c int UNIQUE, PRIMARY KEY (\"B \", a))",
     TTableKeyKind::PrimaryKey, {"B ", "a"}},
    {"unique index", "(a int NOT NULL, b int NOT NULL, d date, UNIQUE (b, a))", TTableKeyKind::UniqueIndex, {"b", "a"}},
    {"no key", "(a int, d date)", TTableKeyKind::None, {}},
};

TEST(TableKeyServer, PrimaryKeyThenUniqueIndex) {
  STMT_REQUIRE_SERVER();
  THdbc db;
  UseServer(db);
  for (const KeyCase& c : kServerCases) {
    SCOPED_TRACE(c.name);
    const std::string table = UniqueName("tk");
    Exec(db, "CREATE TABLE " + table + " " + c.columns);
    const TTableKey key = FindTableKey(db, "public", table);
    Exec(db, "DROP TABLE " + table);
    EXPECT_EQ(key.Kind, c.kind);
    EXPECT_EQ(key.Columns, c.key);
  }
  const std::string expression = UniqueName("tk");
  Exec(db, "CREATE TABLE " + expression + " (a text); CREATE UNIQUE INDEX ON " + expression + " (lower(a))");
  const TTableKey e = FindTableKey(db, "", expression);
  EXPECT_EQ(e.Kind, TTableKeyKind::None) << (e.Columns.empty() ? "" : e.Columns[0]);
  Exec(db, "DROP TABLE " + expression);
}

// SQLite names its rowid as the best row identifier of a table without key: a pseudo-column,
// which is no key.
TEST(TableKeySqlite, RowidIsNoKey) {
  TempPath file(".db");
  THdbc db;
  UseSqlite(db, file.str());
  Exec(db, "CREATE TABLE k (a integer PRIMARY KEY, d date)");
  Exec(db, "CREATE TABLE n (a integer, d date)");
  EXPECT_EQ(FindTableKey(db, "", "k").Columns, std::vector<std::string>{"a"});
  EXPECT_EQ(FindTableKey(db, "", "n").Kind, TTableKeyKind::None);
}

// Bytes of every value, 0 and line ends among them, go and come back whole; so do empty ones.
TEST(BinaryParameters, GoAndComeBackWhole) {
  STMT_REQUIRE_SERVER();
  THdbc db;
  UseServer(db);
  const std::string table = UniqueName("bin");
  Exec(db, "CREATE TABLE " + table + " (n int, b bytea)");
  const std::string bytes("\0\xff\n\r\t'x", 7);
  THstmt insert;
  insert.SetHdbc(&db);
  insert.SetSQL("INSERT INTO " + table + " VALUES (?, ?)");
  insert.BindArray(1, std::vector<int>{1, 2});
  insert.BindArray(2, std::vector<TBinary>{{bytes}, {std::string_view()}});
  insert.Execute();
  THstmt select;
  select.SetHdbc(&db);
  select.SetSQL("SELECT n FROM " + table + " WHERE b = ?");
  select.Bind(1, TBinary{bytes});
  std::vector<int> found;
  for (const TRow& row : select.Rows()) found.push_back(row.Get<int>(1));
  EXPECT_EQ(found, std::vector<int>{1});
  select.Close();
  select.SetSQL("SELECT encode(b, 'hex') FROM " + table + " ORDER BY n");
  std::vector<std::string> stored;
  for (const TRow& row : select.Rows()) stored.push_back(row.Get<std::string>(1));
  EXPECT_EQ(stored, (std::vector<std::string>{"00ff0a0d092778", ""}));
  select.Close();
  Exec(db, "DROP TABLE " + table);
}

}  // namespace
