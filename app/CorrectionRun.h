#pragma once
// The correction run, without a window: every target database (TDatabaseRun does each), one
// after another or several at once, the outcomes of every column for the log, the summary and
// the report, and stopping from another thread. The window and the unattended mode both
// drive it.
#include <atomic>
#include <exception>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include "app/ColumnOutcome.h"
#include "app/CompanyProgress.h"
#include "app/DatabaseRun.h"
#include "app/RunComponents.h"
#include "app/RunOptions.h"
#include "app/RunTarget.h"
#include <quorvel/framework/Exception.h>

namespace quorvel {
class THdbc;
}  // namespace quorvel

namespace selvar {

class TJournalWriter;

class TRunObserver;

// The run was interrupted by a signal; the report holds what was done.
class ERunInterrupted : public quorvel::Exception {
 public:
  explicit ERunInterrupted(int signal);
  int Signal() const { return signal_; }

 private:
  int signal_;
};

// "SIGINT", "SIGTERM", or "signal N".
std::string SignalName(int signal);

class TCorrectionRun {
 public:
  // Works on `components`, which must outlive the run.
  TCorrectionRun(TRunComponents components, TRunObserver& observer);

  TRunOptions& Options() { return options_; }
  const TRunOptions& Options() const { return options_; }

  // One whole run: every target, in order or, with Options().Jobs above 1, up to that many at
  // once, each on a connection of its own; then the report, in the targets' order. A report that
  // cannot be written stops the run before the first connection (PrepareOutputFile). The first
  // failure stops the run: the report is written with a "stopped" line (and, with several at
  // once, "stopped" for the companies under way and "not started" for the rest) and the
  // failure leaves as an exception, its message naming the company in the all-companies
  // mode. With Options().Continue a failed company is reported ("failed") and the others
  // still run; the run then ends with an exception naming every company that failed.
  // Interrupted, it ends with ERunInterrupted once the report is written.
  void Run(const std::vector<TRunTarget>& targets);

  // The run could not start (its targets could not be read): the report, if one is asked
  // for, holds only the "stopped" line with `message`.
  void StoppedBeforeStart(const std::string& message);

  // Stops the run on behalf of `signal`; may be called from any thread, and again. The
  // statements running now are cancelled and no new one starts; Run then ends with
  // ERunInterrupted. Holds for every later run as well.
  void Interrupt(int signal);
  // The signal that interrupted the run; 0 when none did.
  int Interrupted() const { return signal_.load(); }

  // The outcome of every column the last run visited, in order.
  const std::vector<TColumnOutcome>& Outcomes() const { return outcomes_; }
  // Whether the last run left values inside the range that it should have moved.
  bool LeftValuesBehind() const;

 private:
  // What became of one target.
  struct TCompany {
    TCompanyProgress Progress;
    std::string Error;              // why it failed, naming the company
    std::exception_ptr Failure;     // the failure itself (targets run in order only)
    std::vector<std::string> Log;   // its log lines (targets run at once only)
  };

  // Target `index` of `count`, not yet run.
  static TCompany Company(const TRunTarget& target, size_t index, size_t count);
  void RunInOrder(const std::vector<TRunTarget>& targets);
  void RunAtOnce(const std::vector<TRunTarget>& targets);
  // Corrects company.Progress.Target on `database`. Its outcomes end with a line of its own
  // when it fails ("stopped", or with Continue "failed") or is stopped.
  void Correct(TDatabaseRun& database, TCompany& company);
  // The run stops with `stopped`: the log is flushed and the report written with it as its
  // last line; a report that cannot be written is said in the log.
  void Stopped(TColumnOutcome stopped);
  // The report of a run that stopped (outcomes_ end with its reason); see Stopped.
  void WriteStoppedReport();
  // Why the companies under way were stopped.
  std::string StopReason() const;
  void AddDatabase(TDatabaseRun* database);
  void RemoveDatabase(TDatabaseRun* database);

  TRunObserver& observer_;
  TRunOptions options_;
  TDatabaseRun database_;
  // The journal of the run under way, shared by its connections; none without /JOURNAL=.
  std::unique_ptr<TJournalWriter> journal_;
  quorvel::THdbc* connection_;
  std::vector<TColumnOutcome> outcomes_;

  // Stopping: the flag every database run watches, the signal, the failure that stopped the
  // others, and the database runs whose statements Interrupt cancels.
  std::atomic<bool> stop_{false};
  std::atomic<int> signal_{0};
  mutable std::mutex mutex_;
  std::string failureStop_;
  std::vector<TDatabaseRun*> databases_;
};

}  // namespace selvar
