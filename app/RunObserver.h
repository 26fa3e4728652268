#pragma once
// How a correction run tells whoever follows it (the window, standard error) where it is.
// Texts are UTF-8.
#include <string>

#include "app/RunTarget.h"

namespace selvar {

class TRunObserver {
 public:
  virtual ~TRunObserver() = default;
  // A company of the all-companies mode is next.
  virtual void CompanyStarted(const TRunTarget&) {}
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
