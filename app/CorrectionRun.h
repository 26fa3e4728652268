#pragma once
// The correction run, without a window: every target database in order (TDatabaseRun does
// each), the outcomes of every column for the log, the summary and the report. The window
// and the unattended mode both drive it.
#include <string>
#include <vector>

#include "app/ColumnOutcome.h"
#include "app/DatabaseRun.h"
#include "app/RunComponents.h"
#include "app/RunOptions.h"
#include "app/RunTarget.h"

namespace quorvel {
class THdbc;
}  // namespace quorvel

namespace selvar {

class TRunObserver;

class TCorrectionRun {
 public:
  // Works on `components`, which must outlive the run.
  TCorrectionRun(TRunComponents components, TRunObserver& observer);

  TRunOptions& Options() { return options_; }
  const TRunOptions& Options() const { return options_; }

  // One whole run: every target in order, then the report. A report that cannot be written
  // stops the run before the first connection (PrepareOutputFile). Any other failure stops
  // the run: the report is written with a "stopped" line and the failure leaves as an
  // exception, its message naming the company in the all-companies mode.
  void Run(const std::vector<TRunTarget>& targets);

  // The run could not start (its targets could not be read): the report, if one is asked
  // for, holds only the "stopped" line with `message`.
  void StoppedBeforeStart(const std::string& message);

  // The outcome of every column the last run visited, in order.
  const std::vector<TColumnOutcome>& Outcomes() const { return outcomes_; }
  // Whether the last run left values inside the range that it should have moved.
  bool LeftValuesBehind() const;

 private:
  // The run stops with `stopped`: the log is flushed and the report written with it as its
  // last line; a report that cannot be written is said in the log.
  void Stopped(TColumnOutcome stopped);
  void RunTarget(const TRunTarget& target);

  TRunObserver& observer_;
  TRunOptions options_;
  TDatabaseRun database_;
  quorvel::THdbc* connection_;
  std::vector<TColumnOutcome> outcomes_;
};

}  // namespace selvar
