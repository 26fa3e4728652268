#pragma once
// The tool's command-line switches: "/A", "/DSN=", "/SN=", "/DN=", "/TIMEOUT=", "/PREVIEW",
// "/REPORT=" (case-insensitive).
#include <optional>
#include <string>
#include <vector>

namespace selvar {

struct TCommandLine {
  bool AutoRun = false;
  std::optional<std::string> DataSource;    // "/DSN=": text of the data-source box
  std::optional<std::string> ServerName;    // "/SN="
  std::optional<std::string> DatabaseName;  // "/DN="
  // "/TIMEOUT=seconds": time limit of each probe and UPDATE; 0 (the default) is none.
  unsigned Timeout = 0;
  // The text of a "/TIMEOUT=" value that is no whole number of seconds, for the error.
  std::optional<std::string> InvalidTimeout;
  bool Preview = false;                 // "/PREVIEW": count, change nothing
  std::optional<std::string> Report;    // "/REPORT=path": the CSV report of the run
};

// Applies every test to every argument (the program's own path excluded) in order; a later
// switch of the same kind wins. Values keep their case and are cut to 1024 characters.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace selvar
