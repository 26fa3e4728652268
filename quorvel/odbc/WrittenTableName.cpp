#include <quorvel/odbc/WrittenTableName.h>

#include <sql.h>
#include <sqlext.h>

#include <array>
#include <optional>

#include <quorvel/framework/Text.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

namespace quorvel {

std::vector<std::string_view> NameParts(std::string_view name, const std::string& quote) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  bool quoted = false;
  const char q = quote.size() == 1 && quote != " " ? quote[0] : '"';
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && (name[i] == q || name[i] == '[' || name[i] == ']')) {
      quoted = name[i] == '[' ? true : name[i] == ']' ? false : !quoted;
    } else if (i == name.size() || (name[i] == '.' && !quoted)) {
      parts.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

std::string Unquoted(std::string_view part, const std::string& quote) {
  if (part.size() >= 2 && part.front() == '[' && part.back() == ']')
    return std::string(part.substr(1, part.size() - 2));
  const std::string q = quote.empty() || quote == " " ? "\"" : quote;
  if (part.size() < 2 * q.size() || !part.starts_with(q) || !part.ends_with(q))
    return std::string(part);
  std::string out;
  std::string_view inner = part.substr(q.size(), part.size() - 2 * q.size());
  for (size_t i = 0; i < inner.size();) {
    out += inner[i];
    i += inner.substr(i).starts_with(q + q) ? 2 * q.size() : 1;
  }
  return out;
}

namespace {

struct WrittenPart {
  std::string_view text;  // as written
  std::string name;       // without quotes
  bool quoted;
};

// A catalog entry: catalog, schema and table name.
using CatalogRow = std::array<std::string, 3>;

std::vector<CatalogRow> Tables(THdbc& db, const std::string* schema, std::string table) {
  THstmt s;
  s.SetHdbc(&db);
  std::string owner = schema ? *schema : std::string();
  auto text = [](std::string& t) { return reinterpret_cast<SQLCHAR*>(t.data()); };
  auto length = [](const std::string& t) { return static_cast<SQLSMALLINT>(t.size()); };
  s.CheckRetCode(SQLTables(s.Handle(), nullptr, 0, schema ? text(owner) : nullptr, length(owner),
                           text(table), length(table), nullptr, 0));
  std::vector<CatalogRow> rows;
  while (s.FetchNext()) rows.push_back({s.ColString(1), s.ColString(2), s.ColString(3)});
  return rows;
}

// A catalog name fits a written part: exactly when the part was quoted, else without regard
// to case. A catalog that leaves the name out (no schemas) fits any part.
bool Fits(const std::string& catalogName, const WrittenPart& part) {
  if (catalogName.empty()) return true;
  return part.quoted ? catalogName == part.name : SameText(catalogName, part.name);
}

}  // namespace

std::string CatalogSpelling(THdbc& db, std::string_view written) {
  const std::string quote = db.GetInfoString(SQL_IDENTIFIER_QUOTE_CHAR);
  const std::vector<std::string_view> texts = NameParts(written, quote);
  if (texts.size() > 3) return std::string(written);
  // From the end: table, schema, catalog.
  std::vector<WrittenPart> parts;
  for (auto it = texts.rbegin(); it != texts.rend(); ++it) {
    std::string name = Unquoted(*it, quote);
    const bool quoted = name != *it;
    parts.push_back({*it, std::move(name), quoted});
  }
  const WrittenPart& table = parts[0];
  if (table.name.empty()) return std::string(written);

  std::string folded = table.name;
  switch (db.GetInfoInteger(SQL_IDENTIFIER_CASE)) {
    case SQL_IC_UPPER: folded = UpperCase(table.name); break;
    case SQL_IC_LOWER: folded = LowerCase(table.name); break;
    default: break;
  }
  // Without a schema the catalog lists the tables an unqualified name reaches; with one, a
  // quoted schema is asked for as written and an unquoted one among all.
  std::string schema;
  if (parts.size() > 1) schema = parts[1].quoted ? parts[1].name : "%";
  // The catalog functions take patterns, which may match more than the name: every row is
  // checked. Patterns: the name as written, as folded, then every table.
  std::vector<std::string> patterns = {table.name};
  if (!table.quoted) {
    if (folded != table.name) patterns.push_back(folded);
    patterns.push_back("%");
  }
  std::optional<CatalogRow> best;
  int bestRank = 3;
  bool ambiguous = false;
  for (const std::string& pattern : patterns) {
    for (const CatalogRow& row : Tables(db, parts.size() > 1 ? &schema : nullptr, pattern)) {
      bool fits = !row[2].empty();
      for (size_t i = 0; i < parts.size(); ++i) fits = fits && Fits(row[2 - i], parts[i]);
      if (!fits) continue;
      const int rank = row[2] == table.name ? 0 : row[2] == folded ? 1 : 2;
      if (rank < bestRank) {
        best = row;
        bestRank = rank;
        ambiguous = false;
      } else if (rank == 2 && bestRank == 2 && row[2] != (*best)[2]) {
        ambiguous = true;
      }
    }
    if (best) break;
  }
  if (!best || ambiguous) return std::string(written);
  std::string out;
  for (size_t i = parts.size(); i-- > 0;) {
    const std::string& spelled = (*best)[2 - i];
    if (!out.empty()) out += '.';
    out += parts[i].quoted || spelled.empty() ? std::string(parts[i].text) : spelled;
  }
  return out;
}

}  // namespace quorvel
