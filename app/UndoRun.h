#pragma once
// The undo of a journaled run: every row that the journal names gets its old value back, on
// the databases it names, while it still holds the value that the run gave it. Rows whose
// attempt a void line took back are passed over. A row that holds neither value has been
// changed since the run and is left as it is, and counted.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/ColumnOutcome.h"
#include "app/Journal.h"
#include "app/RunComponents.h"

namespace quorvel {
class THstmt;
}  // namespace quorvel

namespace selvar {

class TRunObserver;

class TUndoRun {
 public:
  // Connects through `components.Database`, which must outlive the undo.
  TUndoRun(TRunComponents components, TRunObserver& observer);
  ~TUndoRun();

  // The report of the undo (CSV, as a run's); empty for none.
  void SetReportPath(std::string path) { reportPath_ = std::move(path); }

  // Restores the rows of the journal `path`. The whole journal is read first: a line that
  // cannot be parsed refuses it with nothing written (a cut last line is left out and said
  // in the log). A failure stops the undo and leaves as an exception naming the journal line;
  // the report is written either way.
  void Run(const std::string& path);

  // Per column: rows restored, and in the message the rows left because they changed since.
  const std::vector<TColumnOutcome>& Outcomes() const { return outcomes_; }
  // Whether the last undo left rows that changed since the run.
  bool LeftRows() const;

 private:
  struct TColumnCount {
    size_t Outcome;             // index into outcomes_
    int64_t Left = 0;           // rows that hold neither their old nor their moved value
    std::string DefaultSchema;  // of the column's database, for the log
  };
  void Restore(const TJournalLine& row, uint64_t lineNumber);
  void RestoreBatch();
  // Points the connection at the batch's target unless it points there already.
  void Connect(const TJournalPlace& place);
  TColumnCount& CountOf(const TJournalPlace& place);
  void Finish();
  // The report of an undo that stopped; a report that cannot be written is said in the log.
  void WriteStoppedReport(const std::vector<TColumnOutcome>& lines);

  TRunComponents c_;
  TRunObserver& observer_;
  std::string reportPath_;
  std::unique_ptr<quorvel::THstmt> restore_, count_;
  std::unordered_set<uint64_t> voided_;
  // The rows waiting to be restored: one column of one table, with the line of the first.
  std::vector<TJournalLine> batch_;
  uint64_t batchLine_ = 0;
  // Where the connection points, its identifier quote character and default schema.
  TJournalPlace connected_;
  bool isConnected_ = false;
  std::string quote_, defaultSchema_;
  std::vector<TColumnOutcome> outcomes_;
  std::vector<std::pair<TJournalPlace, TColumnCount>> counts_;
};

}  // namespace selvar
