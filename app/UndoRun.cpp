/*
 * Undoes a journaled run in two passes over the journal. The first pass collects the voided
 * attempts and each distinct database that row lines name, then connects to every one of them, so
 * a bad target fails before any row is written. The second pass hands each non-voided row to
 * Restore, which groups consecutive rows of one column and key layout into batches. RestoreBatch
 * runs one multi-row statement per batch and, when fewer rows change than were sent, counts those
 * already holding their old value to find the rows changed since. Per-column counts feed
 * outcomes_, which Finish logs and the report writes.
 */
#include "app/UndoRun.h"

#include <sqlext.h>

#include <algorithm>

#include "app/CorrectionStatement.h"
#include "app/DefaultSchema.h"
#include "app/JournalStatement.h"
#include "app/RunObserver.h"
#include "app/RunReport.h"
#include <quorvel/framework/Exception.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

namespace selvar {
using namespace quorvel;

namespace {

// Parameters of one statement: SQL Server takes at most 2100. A batch takes as many rows as
// fit, and batches of one shape share one prepared statement.
constexpr size_t kMaxParams = 2000;

// Binds one value at the next parameter position and advances the caller's counter; values marked
// Binary go as TBinary, the rest as plain bytes.
void BindValue(THstmt& stmt, SQLUSMALLINT& number, const TJournalValue& value) {
  if (value.Binary)
    stmt.Bind(number++, TBinary{value.Bytes});
  else
    stmt.Bind(number++, value.Bytes);
}

// Count with its noun: 1 gives "1 row", 0 and every other count "N rows".
std::string Rows(int64_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

}  // namespace

// Both statements run on the one connection of components.Database, and Connect terminates and
// repoints them together.
TUndoRun::TUndoRun(TRunComponents components, TRunObserver& observer)
    : c_(components), observer_(observer), restore_(std::make_unique<THstmt>()), count_(std::make_unique<THstmt>()) {
  restore_->SetHdbc(c_.Database);
  count_->SetHdbc(c_.Database);
}

TUndoRun::~TUndoRun() = default;

// Reflects only the last Run, since Run clears counts_ at its start.
bool TUndoRun::LeftRows() const {
  return std::any_of(counts_.begin(), counts_.end(), [](const auto& c) { return c.second.Left > 0; });
}

// State of an earlier Run is dropped, and isConnected_ is reset so the first Connect always
// repoints the connection.
void TUndoRun::Run(const std::string& path) {
  outcomes_.clear();
  counts_.clear();
  voided_.clear();
  batch_.clear();
  isConnected_ = false;
  try {
    // Every line is read before anything is written: the voided attempts, and whether the
    // journal can be read whole.
    // Every database it names is reached once before anything is written, too.
    std::vector<std::pair<TJournalPlace, uint64_t>> targets;
    {
      TJournalReader reader(path);
      TJournalLine line;
      while (reader.Next(line)) {
        // A void line may come after the rows of its attempt, so all of them are gathered before
        // any row is restored.
        if (line.Kind == TJournalLine::Void) voided_.insert(line.Attempt);
        // Only the fields naming a database form the target; with schema, table and column empty,
        // every row of one database maps to one entry.
        TJournalPlace target{line.Place.Company, line.Place.DataSource, line.Place.Server, line.Place.Database,
                             "", "", ""};
        // Each target keeps the line where it first appears, so a failed connection can name that
        // line.
        if (line.Kind == TJournalLine::Row &&
            std::none_of(targets.begin(), targets.end(), [&](const auto& t) { return t.first == target; }))
          targets.emplace_back(std::move(target), reader.LineNumber());
      }
      if (reader.CutLastLine())
        observer_.LogLine("Journal " + path + ", line " + std::to_string(reader.LineNumber()) +
                          ": the line is cut (the run stopped while writing it); left out.");
    }
    c_.Database->Disconnect();
    for (const auto& [target, number] : targets) {
      try {
        Connect(target);
      } catch (const std::exception& e) {
        throw Exception("Journal line " + std::to_string(number) + " (database " + target.Database + "): " + e.what());
      }
    }
    // Second read: rows are restored only now, passing over those of voided attempts.
    TJournalReader reader(path);
    TJournalLine line;
    while (reader.Next(line))
      if (line.Kind == TJournalLine::Row && !voided_.contains(line.Attempt)) Restore(line, reader.LineNumber());
    // Sends the last batch, which Restore only flushes when a later row does not fit it.
    RestoreBatch();
    c_.Database->SetConnected(false);
  } catch (const std::exception& e) {
    // Finish logs what was restored before the failure; the Stopped line carries the exception's
    // text, and the report is written before the exception goes on.
    Finish();
    std::vector<TColumnOutcome> lines = outcomes_;
    lines.push_back(TColumnOutcome{"", "", "", "", "", TOutcome::Stopped, 0, e.what(), ""});
    observer_.LogFlush();
    WriteStoppedReport(lines);
    throw;
  }
  Finish();
  observer_.LogFlush();
  if (!reportPath_.empty()) WriteRunReport(reportPath_, outcomes_);
}

void TUndoRun::Restore(const TJournalLine& row, uint64_t lineNumber) {
  if (!batch_.empty()) {
    const TJournalLine& first = batch_.front();
    // Each row binds its keys plus the old and the moved value: with 3 key columns perRow is 5, so
    // a batch holds 2000 / 5 = 400 rows; past 1998 keys the max keeps it at one row.
    const size_t perRow = first.KeyNames.size() + 2;
    // A row of another place or key layout ends the batch, since one statement covers one column
    // of one table.
    if (first.Place != row.Place || first.KeyNames != row.KeyNames ||
        batch_.size() >= std::max<size_t>(1, kMaxParams / perRow))
      RestoreBatch();
  }
  // The batch's first journal line is kept for its error message.
  if (batch_.empty()) batchLine_ = lineNumber;
  batch_.push_back(row);
}

void TUndoRun::RestoreBatch() {
  if (batch_.empty()) return;
  const TJournalPlace& place = batch_.front().Place;
  const std::vector<std::string>& keys = batch_.front().KeyNames;
  const size_t n = batch_.size();
  try {
    // Does nothing when the connection already points at this database.
    Connect(place);
    const std::string table = TableSql(TTableName{place.Schema, place.Table}, quote_);
    std::string sql = RestoreStatement(table, keys, place.Column, quote_, n);
    // Batches of the same table, column, keys and size give the same text and reuse the prepared
    // statement; Connect empties the text, so a reconnection forces a new Prepare.
    if (sql != restore_->SQL()) {
      restore_->SetSQL(std::move(sql));
      restore_->Prepare();
    }
    SQLUSMALLINT number = 1;
    // The binding order must match RestoreStatement's placeholders: per row its keys, then old,
    // then moved, numbered from 1 across all rows.
    for (const TJournalLine& row : batch_) {
      for (const TJournalValue& key : row.Keys) BindValue(*restore_, number, key);
      BindValue(*restore_, number, row.Old);
      BindValue(*restore_, number, row.Moved);
    }
    restore_->Execute();
    const int64_t restored = restore_->NumRowsAffected();
    // CountOf may grow outcomes_, so the outcome is reached by its index.
    TColumnCount& count = CountOf(place);
    outcomes_[count.Outcome].Rows += restored;
    // Restored rows now hold their old value too, so holding counts them: n = 10 with 7 restored
    // and 2 already old gives holding 9, and 1 row left.
    if (restored < static_cast<int64_t>(n)) {
      // The rows not restored now: those that hold their old value are as before (a change
      // never committed, or an earlier undo); the others have changed since.
      count_->Close();
      // The count statement is closed first in case an earlier cursor is open; it binds each row's
      // keys and old value, not the moved one.
      count_->SetSQL(HoldingCountStatement(table, keys, place.Column, quote_, n));
      number = 1;
      for (const TJournalLine& row : batch_) {
        for (const TJournalValue& key : row.Keys) BindValue(*count_, number, key);
        BindValue(*count_, number, row.Old);
      }
      count_->Execute();
      // No result row counts as none holding, which leaves the whole batch.
      const int64_t holding = count_->FetchNext() ? count_->ColInt64(1) : 0;
      count_->Close();
      count.Left += std::max<int64_t>(0, static_cast<int64_t>(n) - holding);
    }
  } catch (const std::exception& e) {
    // The message names the first journal line of the batch and the column it targets.
    throw Exception("Journal line " + std::to_string(batchLine_) + " (database " + place.Database + ", table " +
                    place.Table + ", column " + place.Column + "): " + e.what());
  }
  batch_.clear();
}

void TUndoRun::Connect(const TJournalPlace& place) {
  // Only company, data source, server and database decide; a connection that has dropped also
  // forces a reconnect.
  if (isConnected_ && c_.Database->Connected() && place.Company == connected_.Company &&
      place.DataSource == connected_.DataSource && place.Server == connected_.Server &&
      place.Database == connected_.Database)
    return;
  TRunTarget target;
  target.Company = place.Company;
  // A data source, when given, is used alone; otherwise the server and the database.
  if (place.DataSource.empty()) {
    target.Server = place.Server;
    target.Database = place.Database;
  } else {
    target.DataSource = place.DataSource;
  }
  // Both statements are released before the connection is repointed, and the restore text is
  // cleared so the next batch prepares again.
  restore_->Terminate();
  restore_->SetSQL("");
  count_->Terminate();
  PointConnection(*c_.Database, target);
  c_.Database->Connect();
  // The quote character and the default schema are read anew for each database they belong to.
  quote_ = c_.Database->GetInfoString(SQL_IDENTIFIER_QUOTE_CHAR);
  defaultSchema_ = DefaultSchema(*count_);
  connected_ = place;
  isConnected_ = true;
}

TUndoRun::TColumnCount& TUndoRun::CountOf(const TJournalPlace& place) {
  // Searches linearly over the full place, column included; a column seen first gets a Restored
  // outcome of 0 rows, and its count keeps that index and the current connection's default schema.
  for (auto& [p, count] : counts_)
    if (p == place) return count;
  outcomes_.push_back(TColumnOutcome{place.Company, place.Server, place.Database, place.Table, place.Column,
                                     TOutcome::Restored, 0, "", place.Schema});
  counts_.emplace_back(place, TColumnCount{outcomes_.size() - 1, 0, defaultSchema_});
  return counts_.back().second;
}

void TUndoRun::Finish() {
  int64_t restored = 0, left = 0;
  for (const auto& [place, count] : counts_) {
    TColumnOutcome& o = outcomes_[count.Outcome];
    // Only columns with left rows get a message; Rows keeps the restored count.
    if (count.Left > 0) o.Message = Rows(count.Left) + " left: changed since the run";
    observer_.LogLine(OutcomeLogLine(o, count.DefaultSchema));
    restored += o.Rows;
    left += count.Left;
  }
  observer_.LogLine("undo: " + Rows(restored) + " restored, " + Rows(left) + " left as changed since the run");
}

void TUndoRun::WriteStoppedReport(const std::vector<TColumnOutcome>& lines) {
  if (reportPath_.empty()) return;
  // A failing report write is only logged, so Run rethrows the exception that stopped the undo and
  // not this one.
  try {
    WriteRunReport(reportPath_, lines);
  } catch (const std::exception& failed) {
    observer_.LogLine(failed.what());
    observer_.LogFlush();
  }
}

}  // namespace selvar
