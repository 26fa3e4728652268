/*
 * Converts between the table-type set and catalog texts: builds the quoted, comma-joined type
 * argument in a fixed order, and maps a TABLE_TYPE text back to a kind.
 */
#include <quorvel/odbc/TTableType.h>

#include <quorvel/framework/Text.h>

namespace quorvel {

std::string TableTypeList(TTableTypeSet types) {
  static constexpr struct {
    TTableType type;
    const char* text;
  } kItems[] = {{ttTable, "'TABLE'"}, {ttView, "'VIEW'"}, {ttSystem, "'SYSTEM TABLE'"}};
  std::string list;
  for (const auto& item : kItems) {
    if (!types.Contains(item.type)) continue;
    if (!list.empty()) list += ", ";
    list += item.text;
  }
  return list;
}

TTableType TableTypeFromText(std::string_view text) {
  const std::string upper = UpperCase(Trim(text));
  if (upper == "VIEW") return ttView;
  if (upper == "SYSTEM TABLE") return ttSystem;
  // For example, "synonym" or an empty text gives ttTable.
  return ttTable;
}

}  // namespace quorvel
