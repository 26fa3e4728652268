#pragma once
// What a run did with one column (or, for a table it could not probe, with the table), and
// the texts that report it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace selvar {

enum class TOutcome {
  Corrected,         // the UPDATE ran; Rows is its row count (Message: the form used when the
                     // server refused the minus)
  NotCorrected,      // values inside the range remain (Rows of them, -1 when not known)
  NothingToCorrect,  // the UPDATE failed, but no value inside the range remains
  NotApplicable,     // the UPDATE failed and the server refuses the comparison itself
  WouldCorrect,      // preview: Rows values would move
  Stopped,           // the run stopped here with the error in Message
  Failed,            // the company failed with the error in Message; the run went on
  NotStarted,        // the run stopped before it reached the company
  Restored,          // undo: Rows values put back; those left are told in Message
};

// "corrected", "not corrected", "nothing to correct", "not applicable", "would correct",
// "stopped", "failed", "not started", "restored".
const char* OutcomeName(TOutcome outcome);

struct TColumnOutcome {
  std::string Company;
  std::string Server;
  std::string Database;
  std::string Table;
  std::string Column;  // empty for a whole table
  TOutcome Outcome = TOutcome::Corrected;
  int64_t Rows = 0;
  std::string Message;  // the driver's message, where there is one
  std::string Schema;   // the table's schema; empty where the driver has none
};

// The log line of a column that was not corrected as asked:
//   database D, table T, column C: not corrected: 3 values remain (message)
//   database D, table T, column C: corrected: 3 rows changed (message)
//   database D, table T, column C: restored: 5 rows (message)
// The table is named "schema.table" when its schema is not `defaultSchema`.
std::string OutcomeLogLine(const TColumnOutcome& outcome, std::string_view defaultSchema = {});

// What outcomes add up to: the columns corrected (in a preview, those that would change) and
// their rows, and the columns not corrected.
struct TOutcomeCounts {
  int64_t Corrected = 0, Rows = 0, NotCorrected = 0;
};
TOutcomeCounts CountOutcomes(const std::vector<TColumnOutcome>& outcomes, bool preview);

// "N word" with the singular for one.
std::string Quantity(int64_t n, const char* singular, const char* plural);

// The summary line of one database from its outcomes:
//   database D: 4 tables visited, 6 columns corrected, 12 rows changed, 1 column not corrected
//   database D: 4 tables visited, preview: 2 columns would change, 5 values to correct
std::string SummaryLine(const std::string& database, int tablesVisited,
                        const std::vector<TColumnOutcome>& outcomes, bool preview);

// The last line of a preview: total: 5 values in 2 columns would be corrected
std::string PreviewTotalLine(const std::vector<TColumnOutcome>& outcomes);

// The text with line ends replaced by blanks, for one log line.
std::string OneLine(std::string text);

}  // namespace selvar
