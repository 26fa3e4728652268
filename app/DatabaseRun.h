#pragma once
// The correction of one database on one connection: connect, list the tables, probe each for
// its date columns, send each column's UPDATE (or, in a preview, count), look again at the
// columns whose UPDATE failed, and record every column's outcome.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/ColumnOutcome.h"
#include "app/CorrectionStatement.h"
#include "app/Journal.h"
#include "app/RunComponents.h"
#include "app/RunOptions.h"
#include "app/RunTarget.h"
#include "app/TableName.h"
#include <quorvel/framework/Exception.h>

namespace quorvel {
class EODBC;
class TStrings;
}  // namespace quorvel

namespace selvar {

class TJournaledColumn;
class TRunObserver;

// The run was asked to stop: no statement starts after it is raised.
class ERunStopped : public quorvel::Exception {
 public:
  ERunStopped() : Exception("stopped") {}
};

class TDatabaseRun {
 public:
  // Works on `components`, `options` and `observer`, which must outlive it; sets the
  // statements' time limit from the options.
  TDatabaseRun(TRunComponents components, const TRunOptions& options, TRunObserver& observer);
  ~TDatabaseRun();

  // Each column's change goes through `journal` (TJournaledColumn) from now on; null for none.
  void SetJournal(TJournalWriter* journal);

  // Points the connection at `target` (closing it first); its outcomes are named after it.
  void SetTarget(const TRunTarget& target);

  // Corrects the database at which the connection points and appends each column's outcome
  // to `outcomes` (server and database named from the connection when the target names
  // none). Leaves the connection closed. A failure that stops the run leaves as an
  // exception, with the outcomes recorded so far.
  void CorrectDatabase(std::vector<TColumnOutcome>& outcomes);

  // The outcome of a run stopped here by `message`: the current database and table.
  TColumnOutcome StoppedOutcome(const std::string& message) const;
  // The tables of the last database visited so far.
  int TablesVisited() const { return tablesVisited_; }

  // While `*stop` is set no statement starts (ERunStopped is raised instead), and an UPDATE
  // that fails is "not corrected (cancelled)". Null: never.
  void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
  // Cancels the statement that runs now, if any; may be called from any thread.
  void Cancel();

 private:
  // A table whose date columns were visited, and where its outcomes are: those from
  // FirstFailed on are of columns whose UPDATE failed, until the final count (Counted) says
  // what remains.
  struct TVisitedTable {
    TTableColumns Columns;
    size_t FirstOutcome, FirstFailed, EndOutcome;
    bool Counted = false;
  };

  // The base tables of every schema but the server's own, by schema and table.
  std::vector<TTableName> ListTables();
  // One column: its UPDATE (or, in a preview, its count); a failure other than a lost
  // connection is kept in `failed`, for the final count to say what remains.
  void CorrectColumn(const TTableName& table, const std::string& column, std::vector<TColumnOutcome>& failed);
  // The server refused the column's UPDATE with `refusal`: the same correction once more in
  // the server's second form, where it has one.
  void CorrectInSecondForm(const TTableName& table, const std::string& column, const std::string& refusal,
                           std::vector<TColumnOutcome>& failed);
  // A preview of a table's date columns, counted in one statement.
  void PreviewTable(const TTableName& table, const quorvel::TStrings& columns);
  // Counts, once every table is done, the values still inside the range in every visited
  // column, and makes their outcomes say so: a trigger may have changed a value back, a
  // later UPDATE may have moved one into the range, or removed what a failed one left.
  void FinalCount(std::vector<TVisitedTable>& visited);
  // The table's outcomes follow the values left in its columns (`counts` by column, -1 where
  // none could be had), and `refusals` of their comparison (empty, or a message by column).
  void FollowCount(TVisitedTable& table, const std::vector<int64_t>& counts,
                   const std::vector<std::string>& refusals);
  // A failed column's outcome when the run stops before the final count: its message says so.
  static TColumnOutcome Uncounted(TColumnOutcome outcome);
  // Runs a statement of counts into `into`: one row for one table, or (`numbered`) a row per
  // table whose first column is its place in `into`. False when the server refuses it.
  bool TryCounts(const std::string& sql, const std::vector<std::vector<int64_t>*>& into, bool numbered);
  TColumnOutcome Outcome(const TTableName& table, const std::string& column, TOutcome outcome,
                         int64_t rows, std::string message) const;
  void Record(TColumnOutcome outcome);
  // Runs a statement that gives one number; -1 when its result has no row.
  int64_t CountOf(const std::string& sql);
  // Runs an UPDATE; its row count.
  int64_t Update(const std::string& sql);
  // Moves the column's values in `form`, through the journal when there is one; the rows moved.
  int64_t Correct(const TTableName& table, const std::string& column, TCorrectionForm form);
  bool ConnectionGone(const quorvel::EODBC& e);
  bool Stopping() const { return stop_ && stop_->load(); }
  void CheckStopped() const;
  // A failed statement of a column, when a stop cancelled it: "not corrected (cancelled)",
  // and ERunStopped.
  void StopIfCancelled(const TTableName& table, const std::string& column);

  TRunComponents c_;
  const TRunOptions& options_;
  TRunObserver& observer_;
  // The database being corrected: its names for outcomes, the driver's quote character,
  // the current table, the forms of the correcting statement it takes, and where its
  // outcomes go.
  std::string company_, server_, database_, quote_, defaultSchema_;
  TTableName table_;
  std::vector<TCorrectionForm> forms_;
  std::vector<TColumnOutcome>* outcomes_ = nullptr;
  int tablesVisited_ = 0;
  const std::atomic<bool>* stop_ = nullptr;
  // With a journal: each column's correction through it (replaced under cancelMutex_, which
  // Cancel holds), and the current column's place in its lines (target, schema, table).
  std::unique_ptr<TJournaledColumn> journaled_;
  std::mutex cancelMutex_;
  TJournalPlace place_;
};

}  // namespace selvar
