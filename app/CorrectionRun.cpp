#include "app/CorrectionRun.h"

#include "app/OutputFile.h"
#include "app/RunObserver.h"
#include "app/RunReport.h"
#include <quorvel/framework/Exception.h>
#include <quorvel/framework/Text.h>
#include <quorvel/odbc/THdbc.h>

namespace selvar {
using namespace quorvel;

TCorrectionRun::TCorrectionRun(TRunComponents components, TRunObserver& observer)
    : observer_(observer), database_(components, options_, observer), connection_(components.Database) {}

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
  observer_.LogFlush();
  if (options_.ReportPath.empty()) return;
  std::vector<TColumnOutcome> lines = outcomes_;
  lines.push_back(std::move(stopped));
  try {
    WriteRunReport(options_.ReportPath, lines);
  } catch (const std::exception& failed) {
    observer_.LogLine(failed.what());
    observer_.LogFlush();
  }
}

void TCorrectionRun::Run(const std::vector<TRunTarget>& targets) {
  outcomes_.clear();
  // A file the run cannot write stops it before the first connection, with nothing changed.
  if (!options_.ReportPath.empty()) PrepareOutputFile(options_.ReportPath, "report", TOutputFile::Replaced);
  try {
    connection_->Disconnect();
    for (const TRunTarget& target : targets) RunTarget(target);
  } catch (const std::exception& e) {
    Stopped(database_.StoppedOutcome(e.what()));
    throw;
  }
  if (options_.Preview) {
    observer_.LogLine(PreviewTotalLine(outcomes_));
    observer_.LogFlush();
  }
  if (!options_.ReportPath.empty()) WriteRunReport(options_.ReportPath, outcomes_);
}

void TCorrectionRun::RunTarget(const TRunTarget& target) {
  database_.SetTarget(target);
  if (target.Row == 0) {
    database_.CorrectDatabase(outcomes_);
    return;
  }
  observer_.CompanyStarted(target);
  try {
    // Never the login's default database, nor a server the driver would guess.
    if (Trim(target.Server).empty()) throw Exception("ServerName is empty.");
    if (Trim(target.Database).empty()) throw Exception("DatabaseName is empty.");
    database_.CorrectDatabase(outcomes_);
  } catch (const EAbort&) {
    throw;
  } catch (const std::exception& e) {
    throw Exception("Podjetje \"" + target.Company + "\" (row " + std::to_string(target.Row) +
                    ", ServerName \"" + target.Server + "\", DatabaseName \"" + target.Database + "\"): " +
                    e.what());
  }
}

}  // namespace selvar
