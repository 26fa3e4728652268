/*
 * Turns column outcome records into report text: a name for each outcome, one log line per column,
 * a summary per database and a preview total. CountOutcomes is the shared tally behind SummaryLine
 * and CompanyEndedLine.
 */
#include "app/ColumnOutcome.h"

#include "app/TableName.h"

namespace selvar {

std::string Quantity(int64_t n, const char* singular, const char* plural) {
  // Only exactly 1 takes the singular, so 0 and -1 read as plural: Quantity(0, "row", "rows")
  // gives "0 rows".
  return std::to_string(n) + " " + (n == 1 ? singular : plural);
}

TOutcomeCounts CountOutcomes(const std::vector<TColumnOutcome>& outcomes, bool preview) {
  TOutcomeCounts counts;
  for (const TColumnOutcome& o : outcomes) {
    if (o.Outcome == TOutcome::Corrected || o.Outcome == TOutcome::WouldCorrect) {
      // In a preview a column counts only when it has values to move, so a WouldCorrect with 0
      // rows adds nothing; outside a preview every Corrected column counts, even with 0 rows
      // changed.
      if (!preview || o.Rows > 0) ++counts.Corrected;
      counts.Rows += o.Rows;
    }
    // The Rows of a NotCorrected column, which may be -1, never reach counts.Rows.
    if (o.Outcome == TOutcome::NotCorrected) ++counts.NotCorrected;
  }
  return counts;
}

const char* OutcomeName(TOutcome outcome) {
  switch (outcome) {
    case TOutcome::Corrected: return "corrected";
    case TOutcome::NotCorrected: return "not corrected";
    case TOutcome::NothingToCorrect: return "nothing to correct";
    case TOutcome::NotApplicable: return "not applicable";
    case TOutcome::WouldCorrect: return "would correct";
    case TOutcome::Stopped: return "stopped";
    case TOutcome::Failed: return "failed";
    case TOutcome::NotStarted: return "not started";
    case TOutcome::Restored: return "restored";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string OutcomeLogLine(const TColumnOutcome& o, std::string_view defaultSchema) {
  std::string line = "database " + o.Database + ", table " + DisplayName(TTableName(o.Schema, o.Table), defaultSchema);
  if (!o.Column.empty()) line += ", column " + o.Column;
  line += ": ";
  line += OutcomeName(o.Outcome);
  // Rows of -1 means the remaining count is unknown, so the line then stops at "not corrected"
  // with no number.
  if (o.Outcome == TOutcome::NotCorrected && o.Rows >= 0)
    line += ": " + Quantity(o.Rows, "value remains", "values remain");
  if (o.Outcome == TOutcome::WouldCorrect) line += ": " + Quantity(o.Rows, "value", "values");
  if (o.Outcome == TOutcome::Restored) line += ": " + Quantity(o.Rows, "row", "rows");
  if (o.Outcome == TOutcome::Corrected) line += ": " + Quantity(o.Rows, "row", "rows") + " changed";
  if (!o.Message.empty()) line += " (" + OneLine(o.Message) + ")";
  return line;
}

std::string SummaryLine(const std::string& database, int tablesVisited,
                        const std::vector<TColumnOutcome>& outcomes, bool preview) {
  // The binding follows the field order of TOutcomeCounts: Corrected, Rows, NotCorrected.
  const auto [corrected, rows, notCorrected] = CountOutcomes(outcomes, preview);
  std::string line = "database " + database + ": " + Quantity(tablesVisited, "table", "tables") + " visited, ";
  if (preview)
    return line + "preview: " + Quantity(corrected, "column", "columns") + " would change, " +
           Quantity(rows, "value", "values") + " to correct";
  return line + Quantity(corrected, "column", "columns") + " corrected, " + Quantity(rows, "row", "rows") +
         " changed, " + Quantity(notCorrected, "column", "columns") + " not corrected";
}

std::string PreviewTotalLine(const std::vector<TColumnOutcome>& outcomes) {
  int64_t columns = 0, values = 0;
  for (const TColumnOutcome& o : outcomes)
    if (o.Outcome == TOutcome::WouldCorrect && o.Rows > 0) {
      ++columns;
      values += o.Rows;
    }
  return "total: " + Quantity(values, "value", "values") + " in " + Quantity(columns, "column", "columns") +
         " would be corrected";
}

}  // namespace selvar
