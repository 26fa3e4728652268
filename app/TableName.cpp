/*
 * Formats a table's display name, prefixing its schema unless empty or the default.
 */
#include "app/TableName.h"

namespace selvar {

std::string DisplayName(const TTableName& table, std::string_view defaultSchema) {
  if (table.Schema.empty() || table.Schema == defaultSchema) return table.Name;
  return table.Schema + "." + table.Name;
}

}  // namespace selvar
