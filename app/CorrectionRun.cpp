#include "app/CorrectionRun.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <iterator>
#include <optional>
#include <thread>

#include "app/Journal.h"
#include "app/OutputFile.h"
#include "app/RunObserver.h"
#include "app/RunReport.h"
#include <quorvel/framework/TComponent.h>
#include <quorvel/framework/Text.h>
#include <quorvel/odbc/THdbc.h>

namespace selvar {
using namespace quorvel;

namespace {

std::string CompanyName(const TRunTarget& t) {
  return "Podjetje \"" + t.Company + "\" (row " + std::to_string(t.Row) + ", ServerName \"" + t.Server +
         "\", DatabaseName \"" + t.Database + "\")";
}

// The report line of a whole company.
TColumnOutcome CompanyOutcome(const TRunTarget& t, TOutcome outcome, std::string message) {
  TColumnOutcome line;
  line.Company = t.Company;
  line.Server = t.Server;
  line.Database = t.Database;
  line.Outcome = outcome;
  line.Message = std::move(message);
  return line;
}

// A company's log lines while others run beside it: they reach the log together when it ends.
class TLogBuffer : public TRunObserver {
 public:
  void LogLine(const std::string& line) override { Lines.push_back(line); }
  std::vector<std::string> Lines;
};

}  // namespace

std::string SignalName(int signal) {
  if (signal == SIGINT) return "SIGINT";
  if (signal == SIGTERM) return "SIGTERM";
  return "signal " + std::to_string(signal);
}

ERunInterrupted::ERunInterrupted(int signal)
    : Exception("The run was interrupted by " + SignalName(signal) + "; the report holds what was done."),
      signal_(signal) {}

TCorrectionRun::TCorrectionRun(TRunComponents components, TRunObserver& observer)
    : observer_(observer), database_(components, options_, observer), connection_(components.Database) {
  database_.SetStopFlag(&stop_);
  AddDatabase(&database_);
}

bool TCorrectionRun::LeftValuesBehind() const {
  for (const TColumnOutcome& o : outcomes_)
    if (o.Outcome == TOutcome::NotCorrected) return true;
  return false;
}

void TCorrectionRun::StoppedBeforeStart(const std::string& message) {
  outcomes_.clear();
  TColumnOutcome stopped;
  stopped.Outcome = TOutcome::Stopped;
  stopped.Message = message;
  Stopped(std::move(stopped));
}

void TCorrectionRun::Stopped(TColumnOutcome stopped) {
  outcomes_.push_back(std::move(stopped));
  WriteStoppedReport();
}

void TCorrectionRun::WriteStoppedReport() {
  observer_.LogFlush();
  if (options_.ReportPath.empty()) return;
  try {
    WriteRunReport(options_.ReportPath, outcomes_);
  } catch (const std::exception& failed) {
    observer_.LogLine(failed.what());
    observer_.LogFlush();
  }
}

void TCorrectionRun::Interrupt(int signal) {
  int none = 0;
  signal_.compare_exchange_strong(none, signal);
  stop_ = true;
  std::lock_guard lock(mutex_);
  for (TDatabaseRun* database : databases_) database->Cancel();
}

std::string TCorrectionRun::StopReason() const {
  if (const int signal = signal_.load()) return "interrupted by " + SignalName(signal);
  std::lock_guard lock(mutex_);
  return "the run stopped: " + failureStop_ + " failed";
}

void TCorrectionRun::AddDatabase(TDatabaseRun* database) {
  std::lock_guard lock(mutex_);
  databases_.push_back(database);
}

void TCorrectionRun::RemoveDatabase(TDatabaseRun* database) {
  std::lock_guard lock(mutex_);
  std::erase(databases_, database);
}

void TCorrectionRun::Run(const std::vector<TRunTarget>& targets) {
  outcomes_.clear();
  // A file the run cannot write stops it before the first connection, with nothing changed;
  // the journal is created here, and one that exists already stops it too.
  if (!options_.ReportPath.empty()) PrepareOutputFile(options_.ReportPath, "report");
  // Cleared before the signal is read: an Interrupt in between sets the flag again.
  stop_ = false;
  if (signal_.load() != 0) stop_ = true;
  {
    std::lock_guard lock(mutex_);
    failureStop_.clear();
  }
  // One journal for every connection of the run, created before the first of them.
  // A journal that cannot be created (one exists already) stops the run, as the report says.
  if (!options_.JournalPath.empty() && !options_.Preview) {
    try {
      journal_ = std::make_unique<TJournalWriter>(options_.JournalPath, SELVAR_VERSION);
    } catch (const std::exception& e) {
      StoppedBeforeStart(e.what());
      throw;
    }
  }
  database_.SetJournal(journal_.get());
  // The journal is closed whichever way the run ends.
  struct TCloseJournal {
    TCorrectionRun& run;
    ~TCloseJournal() {
      run.database_.SetJournal(nullptr);
      run.journal_.reset();
    }
  } closeJournal{*this};
  try {
    connection_->Disconnect();
  } catch (const std::exception& e) {
    Stopped(database_.StoppedOutcome(e.what()));
    throw;
  }
  if (options_.Jobs > 1 && targets.size() > 1)
    RunAtOnce(targets);
  else
    RunInOrder(targets);
  if (const int signal = signal_.load()) {
    WriteStoppedReport();
    throw ERunInterrupted(signal);
  }
  if (options_.Preview) {
    observer_.LogLine(PreviewTotalLine(outcomes_));
    observer_.LogFlush();
  }
  if (!options_.ReportPath.empty()) WriteRunReport(options_.ReportPath, outcomes_);
  std::vector<std::string> failed;
  for (const TColumnOutcome& o : outcomes_)
    if (o.Outcome == TOutcome::Failed) failed.push_back(o.Message);
  if (failed.empty()) return;
  std::string summary = Quantity(static_cast<int64_t>(failed.size()), "company", "companies") + " failed: ";
  for (size_t i = 0; i < failed.size(); ++i) summary += (i ? "; " : "") + failed[i];
  throw Exception(summary);
}

TCorrectionRun::TCompany TCorrectionRun::Company(const TRunTarget& target, size_t index, size_t count) {
  TCompany company;
  company.Progress.Target = target;
  company.Progress.Position = index + 1;
  company.Progress.Count = count;
  return company;
}

void TCorrectionRun::Correct(TDatabaseRun& database, TCompany& company) {
  TCompanyProgress& p = company.Progress;
  const TRunTarget& target = p.Target;
  const auto start = std::chrono::steady_clock::now();
  p.Preview = options_.Preview;
  try {
    database.SetTarget(target);
    if (target.Row != 0) {
      // Never the login's default database, nor a server the driver would guess.
      if (Trim(target.Server).empty()) throw Exception("ServerName is empty.");
      if (Trim(target.Database).empty()) throw Exception("DatabaseName is empty.");
    }
    database.CorrectDatabase(p.Outcomes);
    p.State = TCompanyState::Corrected;
  } catch (const ERunStopped&) {
    p.Outcomes.push_back(database.StoppedOutcome(StopReason()));
    p.State = TCompanyState::Stopped;
  } catch (const std::exception& e) {
    company.Error = target.Row ? CompanyName(target) + ": " + e.what() : e.what();
    company.Failure = std::current_exception();
    p.Outcomes.push_back(database.StoppedOutcome(company.Error));
    if (options_.Continue) p.Outcomes.back().Outcome = TOutcome::Failed;
    p.State = TCompanyState::Failed;
  }
  p.Tables = database.TablesVisited();
  p.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TCorrectionRun::RunInOrder(const std::vector<TRunTarget>& targets) {
  for (size_t i = 0; i < targets.size(); ++i) {
    const TRunTarget& target = targets[i];
    if (stop_) {
      // Interrupted between two companies: the next one names where the run stopped.
      outcomes_.push_back(CompanyOutcome(target, TOutcome::Stopped, StopReason()));
      return;
    }
    TCompany company = Company(target, i, targets.size());
    if (target.Row) observer_.CompanyStarted(company.Progress);
    Correct(database_, company);
    const TCompanyProgress& p = company.Progress;
    if (p.State == TCompanyState::Failed && options_.Continue) {
      observer_.LogLine(company.Error);
      observer_.LogFlush();
    }
    if (target.Row) observer_.CompanyEnded(p);
    outcomes_.insert(outcomes_.end(), p.Outcomes.begin(), p.Outcomes.end());
    if (p.State == TCompanyState::Failed && !options_.Continue) {
      WriteStoppedReport();
      // A silent abort stays silent; outside the company table the error is the driver's own.
      try {
        std::rethrow_exception(company.Failure);
      } catch (const EAbort&) {
        throw;
      } catch (...) {
        if (target.Row == 0) throw;
      }
      throw Exception(company.Error);
    }
    if (p.State == TCompanyState::Stopped) return;
  }
}

void TCorrectionRun::RunAtOnce(const std::vector<TRunTarget>& targets) {
  // The credentials are read once, here, for every connection of the run: the settings and
  // the log they write to belong to this thread.
  if (connection_->BeforeConnect) connection_->BeforeConnect(connection_);
  const std::string userName = connection_->UserName();
  const std::string password = connection_->Password();

  const size_t n = targets.size();
  std::vector<TCompany> companies;
  for (size_t i = 0; i < n; ++i) companies.push_back(Company(targets[i], i, n));
  std::vector<bool> started(n, false);

  // What the workers tell this thread: a company started (false) or ended (true).
  std::mutex eventsMutex;
  std::condition_variable eventsChanged;
  std::deque<std::pair<bool, size_t>> events;
  size_t workersLeft = std::min<size_t>(options_.Jobs, n);
  std::atomic<size_t> next{0};
  std::optional<size_t> firstFailure;  // the company whose failure stopped the others
  const auto tell = [&](bool ended, size_t i) {
    std::lock_guard lock(eventsMutex);
    events.emplace_back(ended, i);
    eventsChanged.notify_one();
  };

  // Each worker corrects one company after another on a connection of its own.
  const auto worker = [&] {
    {
      TComponent owner(nullptr);
      const TRunComponents components = CreateRunComponents(&owner);
      components.Database->BeforeConnect = [&](TComponent*) {
        components.Database->SetUserName(userName);
        components.Database->SetPassword(password);
      };
      TLogBuffer log;
      TDatabaseRun database(components, options_, log);
      database.SetStopFlag(&stop_);
      database.SetJournal(journal_.get());
      AddDatabase(&database);
      for (size_t i = next++; i < n && !stop_; i = next++) {
        tell(false, i);
        TCompany& company = companies[i];
        Correct(database, company);
        // The failure's last copy goes here, on the thread of its connection.
        company.Failure = nullptr;
        company.Log = std::move(log.Lines);
        log.Lines.clear();
        if (company.Progress.State == TCompanyState::Failed) {
          if (options_.Continue) {
            company.Log.push_back(company.Error);
          } else {
            std::lock_guard lock(mutex_);
            if (!firstFailure) {
              firstFailure = i;
              failureStop_ = CompanyName(company.Progress.Target);
            }
            stop_ = true;
          }
        }
        tell(true, i);
      }
      RemoveDatabase(&database);
    }
    std::lock_guard lock(eventsMutex);
    --workersLeft;
    eventsChanged.notify_one();
  };

  {
    std::vector<std::jthread> workers;
    for (size_t w = std::min<size_t>(options_.Jobs, n); w > 0; --w) workers.emplace_back(worker);
    std::unique_lock lock(eventsMutex);
    for (;;) {
      eventsChanged.wait(lock, [&] { return !events.empty() || workersLeft == 0; });
      if (events.empty()) break;
      const auto [ended, i] = events.front();
      events.pop_front();
      lock.unlock();
      const TCompany& company = companies[i];
      if (!ended) {
        started[i] = true;
        observer_.CompanyStarted(company.Progress);
      } else {
        for (const std::string& line : company.Log) observer_.LogLine(line);
        observer_.CompanyEnded(company.Progress);
        observer_.LogFlush();
      }
      lock.lock();
    }
  }

  // The report in the company table's order, whatever order the companies ended in.
  const std::string stopReason = stop_ ? StopReason() : "";
  for (size_t i = 0; i < n; ++i) {
    TCompany& company = companies[i];
    const TRunTarget& t = company.Progress.Target;
    if (!started[i]) {
      outcomes_.push_back(CompanyOutcome(t, TOutcome::NotStarted, stopReason));
      continue;
    }
    std::move(company.Progress.Outcomes.begin(), company.Progress.Outcomes.end(), std::back_inserter(outcomes_));
  }
  if (firstFailure && !signal_.load()) {
    WriteStoppedReport();
    throw Exception(companies[*firstFailure].Error);
  }
}

}  // namespace selvar
