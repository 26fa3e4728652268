#pragma once
// Shared pieces of the company-table tests: the sample folder and small table helpers.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "companytable/ParadoxTable.h"
#include "companytable/ParadoxValue.h"

namespace selvar {

// The public sample tables: $SELVAR_PARADOX_FIXTURES, else the shared folder beside the
// source tree.
inline std::filesystem::path ParadoxFixtureDir() {
  if (const char* dir = std::getenv("SELVAR_PARADOX_FIXTURES")) return dir;
  return std::filesystem::path(SELVAR_SOURCE_DIR "/../shared/fixtures/paradox");
}

// Every row of a table as UTF-8 text, fields in table order.
inline std::vector<std::vector<std::string>> RowsAsText(const ParadoxTable& table, int codePage) {
  std::vector<std::vector<std::string>> rows;
  for (size_t r = 0; r < table.RowCount(); ++r) {
    std::vector<std::string> row;
    for (size_t f = 0; f < table.Fields().size(); ++f)
      row.push_back(ParadoxValueText(table.Fields()[f], table.FieldBytes(r, f), codePage));
    rows.push_back(row);
  }
  return rows;
}

// A fresh temporary directory, removed with the object.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "selvar-px-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace selvar
