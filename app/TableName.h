#pragma once
// A table as the catalog names it: its schema (empty where the driver has none) and its name,
// both exactly as stored.
#include <string>
#include <string_view>

namespace selvar {

struct TTableName {
  std::string Schema;
  std::string Name;

  TTableName() = default;
  // A table without schema; a bare name converts.
  TTableName(std::string name) : Name(std::move(name)) {}  // NOLINT(google-explicit-constructor)
  TTableName(const char* name) : Name(name) {}             // NOLINT(google-explicit-constructor)
  TTableName(std::string schema, std::string name) : Schema(std::move(schema)), Name(std::move(name)) {}
  bool operator==(const TTableName&) const = default;
};

// The name for people: "schema.table" when the schema is given and is not `defaultSchema`,
// else the bare name.
std::string DisplayName(const TTableName& table, std::string_view defaultSchema);

}  // namespace selvar
