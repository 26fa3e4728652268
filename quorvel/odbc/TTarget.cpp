/*
 * Holds an update target's table name and three column lists, copies them, and converts them to
 * and from a stored list of strings. Write always produces the five-string layout of kVersion.
 * Read also accepts the older layout, using the tag to choose which string fills the ignore-update
 * list.
 */
#include <quorvel/odbc/TTarget.h>

#include <cstring>

namespace quorvel {

void TTarget::Clear() {
  tableName_.clear();
  primaryCols_.Clear();
  ignoreInsertCols_.Clear();
  ignoreUpdateCols_.Clear();
}

bool TTarget::Empty() const {
  return tableName_.empty() && primaryCols_.Empty() && ignoreInsertCols_.Empty() &&
         ignoreUpdateCols_.Empty();
}

void TTarget::Assign(const TTarget& source) {
  if (&source == this) return;
  tableName_ = source.tableName_;
  primaryCols_.Assign(source.primaryCols_);
  ignoreInsertCols_.Assign(source.ignoreInsertCols_);
  ignoreUpdateCols_.Assign(source.ignoreUpdateCols_);
}

std::string TTarget::JoinNames(const TStrings& names) {
  std::string text;
  for (const std::string& name : names) text += name + ";";
  return text;
}

void TTarget::SplitNames(const std::string& text, TStrings& names) {
  names.Clear();
  size_t start = 0;
  // For example, "a;b;c" gives a and b ("c" is dropped), "a;;" gives a and an empty name, and an
  // empty text gives an empty list.
  for (size_t semi = text.find(';'); semi != std::string::npos; semi = text.find(';', start)) {
    names.Add(text.substr(start, semi - start));
    start = semi + 1;
  }
}

std::vector<std::string> TTarget::Write() const {
  return {kVersion, tableName_, JoinNames(primaryCols_), JoinNames(ignoreInsertCols_),
          JoinNames(ignoreUpdateCols_)};
}

void TTarget::Read(const std::vector<std::string>& stored) {
  auto at = [&](size_t i) -> std::string { return i < stored.size() ? stored[i] : std::string(); };
  const std::string tag = at(0);
  // Byte-wise comparison, as the tag was always compared.
  const bool current = std::strcmp(tag.c_str(), "OE5.03") >= 0;
  tableName_ = at(1);
  SplitNames(at(2), primaryCols_);
  SplitNames(at(3), ignoreInsertCols_);
  SplitNames(current ? at(4) : at(3), ignoreUpdateCols_);
}

}  // namespace quorvel
