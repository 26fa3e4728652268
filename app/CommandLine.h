#pragma once
// The tool's command line. Every switch is case-insensitive; the known ones are listed in one
// table in CommandLine.cpp (its name, its value, its line of the usage text and what it sets).
// Anything else is refused, as is a value a switch cannot take.
#include <optional>
#include <string>
#include <vector>

#include <quorvel/framework/Exception.h>

namespace selvar {

struct TCommandLine {
  bool AutoRun = false;                     // "/A"
  std::optional<std::string> DataSource;    // "/DSN=": text of the data-source box
  std::optional<std::string> ServerName;    // "/SN="
  std::optional<std::string> DatabaseName;  // "/DN="
  // "/TIMEOUT=seconds": time limit of each probe and UPDATE; 0 (the default) is none.
  unsigned Timeout = 0;
  bool Preview = false;               // "/PREVIEW": count, change nothing
  std::optional<std::string> Report;  // "/REPORT=path": the CSV report of the run
  unsigned Jobs = 1;                  // "/J=N": companies corrected at the same time
  bool Continue = false;              // "/CONTINUE": a failed company does not stop the others
  bool Help = false;                  // "--help" or "/?"
  bool Version = false;               // "--version"
  std::optional<std::string> Journal;  // "/JOURNAL=path": a new journal of every moved value
  std::optional<std::string> Undo;     // "/UNDO=path": put back what a journal names
};

// An argument the command line refuses; the message names it and lists the known switches.
class ECommandLine : public quorvel::Exception {
 public:
  using Exception::Exception;
};

// Reads every argument (the program's own path excluded) in order; a later switch of the same
// kind wins. Values keep their case; those of "/DSN=", "/SN=" and "/DN=" are cut to 1024
// characters. Raises ECommandLine for an unknown argument or an invalid value.
TCommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text of "--help": every switch, the exit statuses and an example.
std::string UsageText();
// The text of "--version".
std::string VersionText();

}  // namespace selvar
