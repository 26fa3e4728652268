/*
 * Finds the columns that identify one table's rows by trying three catalog queries in turn:
 * primary key, best row identifier, then unique indexes. All of them run on one statement, which
 * is closed after each result so the next catalog call can run. Each step returns as soon as it
 * yields usable columns. The column list from SQLColumns is used only to check the columns of
 * unique indexes.
 */
#include <quorvel/odbc/TTableKey.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <optional>

#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

namespace quorvel {

namespace {
// An empty name is passed to the driver as a null pointer with length 0, not as an empty string.
SQLCHAR* Arg(std::string& text) { return text.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(text.data()); }
SQLSMALLINT Len(const std::string& text) { return static_cast<SQLSMALLINT>(text.size()); }
}  // namespace

TTableKey FindTableKey(THdbc& connection, std::string_view schemaName, std::string_view tableName) {
  Trace("FindTableKey");
  std::string schema(schemaName), table(tableName);
  THstmt stmt;
  stmt.SetHdbc(&connection);
  stmt.SetStringTrimming(stTrimNone);
  TTableKey key;

  // Primary key: KEY_SEQ (5) orders the columns (4).
  stmt.CheckRetCode(SQLPrimaryKeys(stmt.Handle(), nullptr, 0, Arg(schema), Len(schema), Arg(table), Len(table)));
  std::vector<std::pair<int, std::string>> primary;
  while (stmt.FetchNext()) primary.emplace_back(stmt.Get<int>(5), stmt.Get<std::string>(4));
  stmt.Close();
  if (!primary.empty()) {
    // Pairs sort by KEY_SEQ first, so rows (2,"b"),(1,"a") give the key columns a, b.
    std::sort(primary.begin(), primary.end());
    key.Kind = TTableKeyKind::PrimaryKey;
    for (auto& [seq, name] : primary) key.Columns.push_back(std::move(name));
    return key;
  }

  // Best row identifier valid for the life of the row: COLUMN_NAME (2), PSEUDO_COLUMN (8).
  stmt.CheckRetCode(SQLSpecialColumns(stmt.Handle(), SQL_BEST_ROWID, nullptr, 0, Arg(schema), Len(schema),
                                      Arg(table), Len(table), SQL_SCOPE_SESSION, SQL_NO_NULLS));
  bool pseudo = false;
  while (stmt.FetchNext()) {
    // A null PSEUDO_COLUMN counts as unknown, not pseudo. One pseudo column rejects the whole row
    // identifier.
    pseudo = pseudo || stmt.Get<std::optional<int>>(8).value_or(SQL_PC_UNKNOWN) == SQL_PC_PSEUDO;
    key.Columns.push_back(stmt.Get<std::string>(2));
  }
  stmt.Close();
  if (!key.Columns.empty() && !pseudo) {
    key.Kind = TTableKeyKind::BestRowId;
    return key;
  }
  // A rejected row identifier must leave no columns behind, because finish only fills an empty
  // key.
  key.Columns.clear();

  // The table's columns: TABLE_NAME (3), COLUMN_NAME (4). Table names are patterns here.
  stmt.CheckRetCode(SQLColumns(stmt.Handle(), nullptr, 0, Arg(schema), Len(schema), Arg(table), Len(table), nullptr,
                               0));
  std::vector<std::string> tableColumns;
  while (stmt.FetchNext())
    if (stmt.Get<std::string>(3) == table) tableColumns.push_back(stmt.Get<std::string>(4));
  stmt.Close();

  // Unique indexes: NON_UNIQUE (4), INDEX_NAME (6), TYPE (7), ORDINAL_POSITION (8), COLUMN_NAME
  // (9); the rows of one index come together, in column order. An index on an expression (no
  // column name, or one the table does not have) is passed over.
  stmt.CheckRetCode(SQLStatistics(stmt.Handle(), nullptr, 0, Arg(schema), Len(schema), Arg(table), Len(table),
                                  SQL_INDEX_UNIQUE, SQL_QUICK));
  std::string index;
  std::vector<std::string> columns;
  bool plain = true;
  // Only the first index whose columns are all plain is taken; once key.Columns is set, later
  // indexes are ignored.
  auto finish = [&] {
    if (key.Columns.empty() && plain && !columns.empty()) key.Columns = columns;
  };
  while (stmt.FetchNext()) {
    // Rows of type SQL_TABLE_STAT describe the table, not an index. A null type is treated the
    // same way.
    if (stmt.Get<std::optional<int>>(7).value_or(SQL_TABLE_STAT) == SQL_TABLE_STAT) continue;
    // A null NON_UNIQUE counts as non-unique, so the row is skipped.
    if (stmt.Get<std::optional<int>>(4).value_or(1) != SQL_FALSE) continue;
    const std::string name = stmt.Get<std::optional<std::string>>(6).value_or("");
    // A change of INDEX_NAME ends the previous index; rows with a null name group together under
    // "".
    if (name != index) {
      finish();
      columns.clear();
      plain = true;
      index = name;
    }
    const std::optional<std::string> column = stmt.Get<std::optional<std::string>>(9);
    if (column && std::find(tableColumns.begin(), tableColumns.end(), *column) != tableColumns.end())
      columns.push_back(*column);
    else
      plain = false;
  }
  // The last index has no following row to end it.
  finish();
  stmt.Close();
  // When no step found columns, Kind stays None and Columns stays empty.
  if (!key.Columns.empty()) key.Kind = TTableKeyKind::UniqueIndex;
  return key;
}

}  // namespace quorvel
