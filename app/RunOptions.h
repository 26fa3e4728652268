#pragma once
// The settings of a correction run, from the command line and the window.
#include <string>

namespace selvar {

struct TRunOptions {
  bool Preview = false;       // count what would move, change nothing
  unsigned QueryTimeout = 0;  // seconds per probe, count and UPDATE; 0 is none
  std::string ReportPath;     // the CSV report of the run; empty for none
  unsigned Jobs = 1;          // companies corrected at the same time, each on its own connection
  bool Continue = false;      // a company that fails is reported and the others still run
  std::string JournalPath;    // the journal of every value the run moves; empty for none
};

}  // namespace selvar
