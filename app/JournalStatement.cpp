#include "app/JournalStatement.h"

#include "app/CorrectionStatement.h"

namespace selvar {

namespace {
// (VALUES ((SELECT K1 FROM T WHERE 1 = 0), ..., (SELECT C FROM T WHERE 1 = 0)[, (SELECT C ...)]),
//   (?, ?, ?[, ?]), ...) AS selvar_source (k1, ..., old_value[, moved_value])
//   ON selvar_target.K1 = selvar_source.k1 AND ... AND selvar_target.C = selvar_source.<compared>
// The first row is NULLs of the table's own types, which the parameters then take, so that
// text compares as a date or a number; it matches no row.
std::string Source(std::string_view table, const std::vector<std::string>& keys, std::string_view column,
                   std::string_view quote, size_t rows, bool withMoved) {
  const std::string c = SqlName(column, quote);
  const auto typed = [&](const std::string& name) {
    return "(SELECT " + name + " FROM " + std::string(table) + " WHERE 1 = 0)";
  };
  std::string first = "(", params = ", (", names, on;
  for (size_t k = 0; k < keys.size(); ++k) {
    const std::string key = SqlName(keys[k], quote), alias = "k" + std::to_string(k + 1);
    first += typed(key) + ", ";
    params += "?, ";
    names += alias + ", ";
    on += "selvar_target." + key + " = selvar_source." + alias + " AND ";
  }
  first += typed(c) + (withMoved ? ", " + typed(c) : "") + ")";
  params += withMoved ? "?, ?)" : "?)";
  names += withMoved ? "old_value, moved_value" : "old_value";
  on += "selvar_target." + c + " = selvar_source." + (withMoved ? "moved_value" : "old_value");
  std::string sql = "(VALUES " + first;
  for (size_t i = 0; i < rows; ++i) sql += params;
  return sql + ") AS selvar_source (" + names + ") ON " + on;
}
}  // namespace

std::string JournalSelectStatement(std::string_view table, const std::vector<std::string>& keys,
                                   std::string_view column, std::string_view moved, std::string_view quote,
                                   bool asText) {
  const auto value = [asText](const std::string& v) { return asText ? "CAST(" + v + " AS VARCHAR(64))" : v; };
  std::string sql = "SELECT ";
  for (const std::string& key : keys) sql += SqlName(key, quote) + ", ";
  return sql + value(SqlName(column, quote)) + ", " + value(std::string(moved)) + " FROM " + std::string(table) +
         " WHERE " + InRangeCondition(column, quote);
}

std::string RestoreStatement(std::string_view table, const std::vector<std::string>& keys,
                             std::string_view column, std::string_view quote, size_t rows) {
  return "MERGE INTO " + std::string(table) + " AS selvar_target USING " +
         Source(table, keys, column, quote, rows, true) + " WHEN MATCHED THEN UPDATE SET " + SqlName(column, quote) +
         " = selvar_source.old_value;";
}

std::string HoldingCountStatement(std::string_view table, const std::vector<std::string>& keys,
                                  std::string_view column, std::string_view quote, size_t rows) {
  return "SELECT COUNT(*) FROM " + std::string(table) + " AS selvar_target JOIN " +
         Source(table, keys, column, quote, rows, false);
}

}  // namespace selvar
