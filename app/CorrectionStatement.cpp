/*
 * Builds the SQL text for moving date values back by 36525 days: quoted names, the UPDATE in one
 * of three value forms, and COUNT statements over the same range. Every statement quotes names
 * through SqlName and TableSql. The UPDATE and all counts share the range test built by Condition,
 * so a count taken after the UPDATE sees exactly the values it would have moved. CorrectionForms
 * decides which value forms to try, and in what order.
 */
#include "app/CorrectionStatement.h"

#include <algorithm>

#include <sqlext.h>

namespace selvar {

std::string SqlName(std::string_view name, std::string_view quote) {
  std::string q = (quote.empty() || quote == " ") ? std::string("\"") : std::string(quote);
  std::string out = q;
  size_t start = 0;
  // Each quote inside the name is copied doubled, and start moves past it so the scan resumes
  // after the match. For example, a"b with quote " becomes "a""b".
  for (size_t at; (at = name.find(q, start)) != std::string_view::npos; start = at + q.size()) {
    out.append(name.substr(start, at - start));
    out += q;
    out += q;
  }
  out.append(name.substr(start));
  out += q;
  return out;
}

std::string TableSql(const TTableName& table, std::string_view quote) {
  if (table.Schema.empty()) return SqlName(table.Name, quote);
  return SqlName(table.Schema, quote) + "." + SqlName(table.Name, quote);
}

namespace {
// Both bounds are exclusive. Each one is a text literal that the server must convert to the
// column's type.
std::string Condition(const std::string& c) { return c + " > '2010/01/01' AND " + c + " < '2110/01/01'"; }
std::string InRange(const std::string& c) { return "WHERE " + Condition(c); }
}  // namespace

std::string ProbeStatement(const TTableName& table, std::string_view quote) {
  return "SELECT * FROM " + TableSql(table, quote);
}

// The name test comes first, so SQL Server gets DATEADD even when its driver also reports
// TIMESTAMPADD. The minus form always comes first.
std::vector<TCorrectionForm> CorrectionForms(std::string_view dbmsName, uint32_t timeDateFunctions) {
  if (dbmsName.find("Microsoft SQL Server") != std::string_view::npos)
    return {TCorrectionForm::Minus, TCorrectionForm::DateAdd};
  if (timeDateFunctions & SQL_FN_TD_TIMESTAMPADD) return {TCorrectionForm::Minus, TCorrectionForm::Escape};
  return {TCorrectionForm::Minus};
}

const char* CorrectionFormName(TCorrectionForm form) {
  switch (form) {
    case TCorrectionForm::Minus: return "the minus form";
    case TCorrectionForm::Escape: return "the escape form {fn TIMESTAMPADD}";
    case TCorrectionForm::DateAdd: return "the DATEADD form";
  }
  return "";
}

std::string MovedValue(std::string_view column, std::string_view quote, TCorrectionForm form) {
  const std::string c = SqlName(column, quote);
  switch (form) {
    case TCorrectionForm::Minus: return c + " - 36525";
    case TCorrectionForm::Escape: return "{fn TIMESTAMPADD(SQL_TSI_DAY, -36525, " + c + ")}";
    case TCorrectionForm::DateAdd: return "DATEADD(day, -36525, " + c + ")";
  }
  return c;
}

std::string InRangeCondition(std::string_view column, std::string_view quote) {
  return Condition(SqlName(column, quote));
}

std::string CorrectionStatement(const TTableName& table, std::string_view column, std::string_view quote,
                                TCorrectionForm form) {
  const std::string c = SqlName(column, quote);
  return "UPDATE " + TableSql(table, quote) + " SET " + c + " = " + MovedValue(column, quote, form) + " " +
         InRange(c);
}

std::string RangeCountStatement(const TTableName& table, std::string_view column,
                                std::string_view quote) {
  return "SELECT COUNT(*) FROM " + TableSql(table, quote) + " " + InRange(SqlName(column, quote));
}

std::string RangeCountsStatement(const TTableName& table, const std::vector<std::string>& columns,
                                 std::string_view quote) {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i)
    sql += (i ? ", " : "") + std::string("COUNT(CASE WHEN ") + Condition(SqlName(columns[i], quote)) + " THEN 1 END)";
  return sql + " FROM " + TableSql(table, quote);
}

std::string RangeCountsStatement(const std::vector<TTableColumns>& tables, std::string_view quote) {
  size_t width = 0;
  for (const TTableColumns& t : tables) width = std::max(width, t.Columns.size());
  std::string sql;
  for (size_t t = 0; t < tables.size(); ++t) {
    // The leading number lets each result row be matched to its table, whatever order the UNION
    // ALL rows arrive in.
    sql += (t ? " UNION ALL SELECT " : "SELECT ") + std::to_string(t);
    const std::vector<std::string>& columns = tables[t].Columns;
    // Padding with NULL gives every branch the same column count, which UNION ALL needs. For
    // example, tables with 2 and 3 columns give SELECT 0, …, …, NULL and SELECT 1, …, …, ….
    for (size_t i = 0; i < width; ++i)
      sql += i < columns.size() ? ", COUNT(CASE WHEN " + Condition(SqlName(columns[i], quote)) + " THEN 1 END)"
                                : std::string(", NULL");
    sql += " FROM " + TableSql(tables[t].Table, quote);
  }
  return sql;
}

}  // namespace selvar
