#pragma once
// The columns that tell a table's rows apart, from the driver's catalog: the primary key
// (SQLPrimaryKeys), else the best row identifier (SQLSpecialColumns, pseudo-columns such as
// a row address left out: they change when the row does), else the first unique index
// (SQLStatistics) on plain columns.
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class THdbc;

enum class TTableKeyKind { None, PrimaryKey, BestRowId, UniqueIndex };

struct TTableKey {
  TTableKeyKind Kind = TTableKeyKind::None;
  std::vector<std::string> Columns;  // exact names, in key order; empty for None
};

// The key of the table `table` in schema `schema` (empty: the driver's default) of the
// connected database. Names are exact, not patterns. Raises EODBC when a catalog call fails.
TTableKey FindTableKey(THdbc& connection, std::string_view schema, std::string_view table);

}  // namespace quorvel
