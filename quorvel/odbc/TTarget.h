#pragma once
// The update target of a query dataset: the table that row operations write to and three
// column lists (primary columns, columns left out of inserts, columns left out of updates).
// Stored as one list of strings: version tag, table name, then each list as "name;name;".
#include <string>
#include <vector>

#include <quorvel/framework/TStrings.h>

namespace quorvel {

class TTarget {
 public:
  static constexpr const char* kVersion = "OE5.05";

  const std::string& TableName() const { return tableName_; }
  void SetTableName(std::string value) { tableName_ = std::move(value); }
  TStrings& PrimaryCols() { return primaryCols_; }
  const TStrings& PrimaryCols() const { return primaryCols_; }
  TStrings& IgnoreInsertCols() { return ignoreInsertCols_; }
  const TStrings& IgnoreInsertCols() const { return ignoreInsertCols_; }
  TStrings& IgnoreUpdateCols() { return ignoreUpdateCols_; }
  const TStrings& IgnoreUpdateCols() const { return ignoreUpdateCols_; }

  // Empty name, empty lists.
  void Clear();
  bool Empty() const;
  void Assign(const TTarget& source);

  // The stored form, always in the current version: five strings.
  std::vector<std::string> Write() const;
  // Reads a stored form. Tags below "OE5.03" carry four strings, the fourth filling both
  // ignore lists. Missing strings read as empty.
  void Read(const std::vector<std::string>& stored);

  // "a;b;" for {a, b}; empty for an empty list.
  static std::string JoinNames(const TStrings& names);
  // Splits at each ";"; text after the last ";" is dropped.
  static void SplitNames(const std::string& text, TStrings& names);

 private:
  std::string tableName_;
  TStringList primaryCols_;
  TStringList ignoreInsertCols_;
  TStringList ignoreUpdateCols_;
};

}  // namespace quorvel
