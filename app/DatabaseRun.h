#pragma once
// The correction of one database on one connection: connect, list the tables, probe each for
// its date columns, send each column's UPDATE (or, in a preview, count), look again at the
// columns whose UPDATE failed, and record every column's outcome.
#include <cstdint>
#include <string>
#include <vector>

#include "app/ColumnOutcome.h"
#include "app/CorrectionStatement.h"
#include "app/RunComponents.h"
#include "app/RunOptions.h"
#include "app/RunTarget.h"

namespace quorvel {
class EODBC;
class TStrings;
}  // namespace quorvel

namespace selvar {

class TRunObserver;

class TDatabaseRun {
 public:
  // Works on `components`, `options` and `observer`, which must outlive it; sets the
  // statements' time limit from the options.
  TDatabaseRun(TRunComponents components, const TRunOptions& options, TRunObserver& observer);

  // Points the connection at `target` (closing it first); its outcomes are named after it.
  void SetTarget(const TRunTarget& target);

  // Corrects the database at which the connection points and appends each column's outcome
  // to `outcomes` (server and database named from the connection when the target names
  // none). Leaves the connection closed. A failure that stops the run leaves as an
  // exception, with the outcomes recorded so far.
  void CorrectDatabase(std::vector<TColumnOutcome>& outcomes);

  // The outcome of a run stopped here by `message`: the current database and table.
  TColumnOutcome StoppedOutcome(const std::string& message) const;

 private:
  // One column: its UPDATE (or, in a preview, its count); a failure other than a lost
  // connection is kept in `failed` for CheckFailedColumn.
  void CorrectColumn(const std::string& table, const std::string& column, std::vector<TColumnOutcome>& failed);
  // The server refused the column's UPDATE with `refusal`: the same correction once more in
  // the server's second form, where it has one.
  void CorrectInSecondForm(const std::string& table, const std::string& column, const std::string& refusal,
                           std::vector<TColumnOutcome>& failed);
  // A preview of a table's date columns, counted in one statement.
  void PreviewTable(const std::string& table, const quorvel::TStrings& columns);
  // Asks how many values of a column whose UPDATE failed are still inside the range.
  void CheckFailedColumn(TColumnOutcome& outcome);
  TColumnOutcome Outcome(const std::string& table, const std::string& column, TOutcome outcome,
                         int64_t rows, std::string message) const;
  void Record(TColumnOutcome outcome);
  // Runs a statement that gives one number; -1 when its result has no row.
  int64_t CountOf(const std::string& sql);
  // Runs an UPDATE; its row count.
  int64_t Update(const std::string& sql);
  bool ConnectionGone(const quorvel::EODBC& e);

  TRunComponents c_;
  const TRunOptions& options_;
  TRunObserver& observer_;
  // The database being corrected: its names for outcomes, the driver's quote character,
  // the current table, the forms of the correcting statement it takes, and where its
  // outcomes go.
  std::string company_, server_, database_, quote_, table_;
  std::vector<TCorrectionForm> forms_;
  std::vector<TColumnOutcome>* outcomes_ = nullptr;
};

}  // namespace selvar
