#pragma once
// How a correction run tells whoever follows it (the window, standard error) where it is.
// Texts are UTF-8. The run calls these on the thread that called TCorrectionRun::Run only.
#include <string>

#include "app/CompanyProgress.h"

namespace selvar {

class TRunObserver {
 public:
  virtual ~TRunObserver() = default;
  // A company of the all-companies mode starts.
  virtual void CompanyStarted(const TCompanyProgress&) {}
  // A company of the all-companies mode has ended (after its log lines).
  virtual void CompanyEnded(const TCompanyProgress&) {}
  // The table being worked on; empty when a database is done.
  virtual void TableStarted(const std::string&) {}
  // The progress position, 0 to 100, within the current database.
  virtual void ProgressChanged(int) {}
  // One log line, at once.
  virtual void LogLine(const std::string&) {}
  // The lines since the last flush belong together (one database's lines).
  virtual void LogFlush() {}
};

}  // namespace selvar
