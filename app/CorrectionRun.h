#pragma once
// The correction run, without a window: for each target database it connects, lists the
// tables, probes each for its date columns, sends each column's UPDATE (or, in a preview, its
// count), looks again at columns whose UPDATE failed, and keeps every column's outcome for
// the log, the summary and the report. The window and the unattended mode both drive it.
#include <cstdint>
#include <string>
#include <vector>

#include "app/ColumnOutcome.h"
#include "app/RunComponents.h"
#include "app/RunTarget.h"

namespace quorvel {
class EODBC;
class TStrings;
}  // namespace quorvel

namespace selvar {

class TRunObserver;

struct TRunOptions {
  bool Preview = false;       // count what would move, change nothing
  unsigned QueryTimeout = 0;  // seconds per probe, count and UPDATE; 0 is none
  std::string ReportPath;     // the CSV report of the run; empty for none
};

class TCorrectionRun {
 public:
  // Works on `components`, which must outlive the run; sets the statements' time limit.
  TCorrectionRun(TRunComponents components, TRunObserver& observer);

  TRunOptions& Options() { return options_; }
  const TRunOptions& Options() const { return options_; }

  // One whole run: every target in order, then the report. The first failure stops the run:
  // the report is written with a "stopped" line and the failure leaves as an exception, its
  // message naming the company in the all-companies mode.
  void Run(const std::vector<TRunTarget>& targets);

  // The run could not start (its targets could not be read): the report, if one is asked
  // for, holds only the "stopped" line with `message`.
  void StoppedBeforeStart(const std::string& message);

  // The outcome of every column the last run visited, in order.
  const std::vector<TColumnOutcome>& Outcomes() const { return outcomes_; }
  // Whether the last run left values inside the range that it should have moved.
  bool LeftValuesBehind() const;

  // Points the connection at `target` (closing it first).
  void SetTarget(const TRunTarget& target);

 private:
  void Reset();
  // The run stops with `message`: the log is flushed and the report written with a
  // "stopped" line; a report that cannot be written is said in the log.
  void Stopped(const std::string& message);
  void RunTarget(const TRunTarget& target);
  // Corrects the database at which the connection currently points; leaves it closed.
  void CorrectDatabase();
  // One column: its UPDATE (or, in a preview, its count); a failure other than a lost
  // connection is kept in `failed` for CheckFailedColumn.
  void CorrectColumn(const std::string& table, const std::string& column, const std::string& quote,
                     std::vector<TColumnOutcome>& failed);
  // A preview of a table's date columns, counted in one statement.
  void PreviewTable(const std::string& table, const quorvel::TStrings& columns, const std::string& quote);
  // Asks how many values of a column whose UPDATE failed are still inside the range.
  void CheckFailedColumn(TColumnOutcome& outcome, const std::string& quote);
  TColumnOutcome Outcome(const std::string& table, const std::string& column, TOutcome outcome,
                         int64_t rows, std::string message) const;
  void Record(TColumnOutcome outcome);
  // Runs a statement that gives one number; -1 when its result has no row.
  int64_t CountOf(const std::string& sql);
  bool ConnectionGone(const quorvel::EODBC& e);
  void WriteReport(const std::string* stoppedBy);

  TRunComponents c_;
  TRunObserver& observer_;
  TRunOptions options_;
  std::vector<TColumnOutcome> outcomes_;
  // The database being corrected and its current table, for outcomes.
  std::string company_, server_, database_, table_;
};

}  // namespace selvar
