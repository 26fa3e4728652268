/*
 * Parses the tool's arguments against one table of switches, each pairing a name with its usage
 * text and a setter on TCommandLine. ParseCommandLine finds each argument through SwitchOf and
 * hands the setter the text after a name ending in "=". It wraps a setter's ECommandLine with the
 * argument and the list from KnownSwitches. UsageText walks the same table, so the table's order
 * is the order of the help text.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <functional>
#include <string_view>

#include <quorvel/framework/Text.h>

namespace selvar {
using namespace quorvel;

namespace {
// Caps the /DSN=, /SN= and /DN= values; longer text is cut, not refused.
constexpr size_t kMaxValue = 1024;
// A day: longer limits are surely a typing error.
constexpr unsigned kMaxTimeout = 86400;
// Upper bound of /J=, checked by WholeNumber.
constexpr unsigned kMaxJobs = 64;

// A whole number from `least` to `most`, or nothing.
std::optional<unsigned> WholeNumber(const std::string& text, unsigned least, unsigned most) {
  unsigned value = 0;
  // from_chars takes no sign or leading blank, so "+5" and " 5" fail. "12x" stops before "x" and
  // fails the end check, and a number beyond unsigned gives result_out_of_range.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < least || value > most)
    return std::nullopt;
  return value;
}

// One known switch. A name ending in "=" takes the rest of the argument as its value; any
// other name is the whole argument. `Set` raises ECommandLine with what the switch needs
// (through Invalid) for a value it cannot take.
struct TSwitch {
  std::string_view Name;
  std::string_view Value;  // how the usage text names the value
  std::string_view Help;
  // Gets the text after the name for a name ending in "=", else an empty string.
  std::function<void(TCommandLine&, const std::string& value)> Set;
};

// Only the needs text goes here; ParseCommandLine adds the argument and the known switches around
// it.
[[noreturn]] void Invalid(std::string_view needs) { throw ECommandLine(std::string(needs)); }

const TSwitch kSwitches[] = {
    {"/A", "", "correct at once, then close the window: all companies when the company table opens, "
               "else /SN= and /DN=, else /DSN=",
     [](TCommandLine& c, const std::string&) { c.AutoRun = true; }},
    {"/DSN=", "name", "the ODBC data source",
     [](TCommandLine& c, const std::string& v) { c.DataSource = v.substr(0, kMaxValue); }},
    {"/SN=", "server", "the SQL Server (with /DN=)",
     [](TCommandLine& c, const std::string& v) { c.ServerName = v.substr(0, kMaxValue); }},
    {"/DN=", "database", "the database (with /SN=)",
     [](TCommandLine& c, const std::string& v) { c.DatabaseName = v.substr(0, kMaxValue); }},
    {"/TIMEOUT=", "seconds", "no probe, count or UPDATE may run longer (0 to 86400; 0, the default, is no limit)",
     [](TCommandLine& c, const std::string& v) {
       const std::optional<unsigned> seconds = WholeNumber(v, 0, kMaxTimeout);
       if (!seconds) Invalid("/TIMEOUT= needs a whole number of seconds up to 86400");
       c.Timeout = *seconds;
     }},
    {"/PREVIEW", "", "count what would move, change nothing",
     [](TCommandLine& c, const std::string&) { c.Preview = true; }},
    {"/REPORT=", "path", "write the outcome of every column as CSV",
     [](TCommandLine& c, const std::string& v) { c.Report = v; }},
    {"/J=", "N", "with /A, correct up to N companies at the same time, each on its own connection "
                 "(1 to 64; default 1)",
     [](TCommandLine& c, const std::string& v) {
       const std::optional<unsigned> jobs = WholeNumber(v, 1, kMaxJobs);
       if (!jobs) Invalid("/J= needs a whole number from 1 to 64");
       c.Jobs = *jobs;
     }},
    {"/CONTINUE", "", "a company that fails is reported and the others are still corrected",
     [](TCommandLine& c, const std::string&) { c.Continue = true; }},
    {"/JOURNAL=", "path", "write every value the run moves to a new journal, before its change is committed",
     [](TCommandLine& c, const std::string& v) { c.Journal = v; }},
    {"/UNDO=", "path", "put back every value that a journal names, where it still holds what the run gave it",
     [](TCommandLine& c, const std::string& v) { c.Undo = v; }},
    {"--help", "", "this text (also /?)", [](TCommandLine& c, const std::string&) { c.Help = true; }},
    {"/?", "", "", [](TCommandLine& c, const std::string&) { c.Help = true; }},
    {"--version", "", "the version", [](TCommandLine& c, const std::string&) { c.Version = true; }},
};

std::string KnownSwitches() {
  std::string list;
  for (const TSwitch& s : kSwitches) {
    if (!list.empty()) list += ", ";
    // Each entry reads as the name followed by its value word, e.g. "/TIMEOUT=seconds".
    list += std::string(s.Name) + std::string(s.Value);
  }
  return list;
}

// The switch that `argument` is, or null.
const TSwitch* SwitchOf(const std::string& argument) {
  const std::string upper = UpperCase(argument);
  for (const TSwitch& s : kSwitches) {
    const std::string name = UpperCase(std::string(s.Name));
    // Both sides are upper-cased, so "/dsn=x" matches "/DSN=" by prefix. A switch without "="
    // needs the whole argument, so "/Ax" is unknown. The first match in table order wins.
    if (name.ends_with('=') ? upper.starts_with(name) : upper == name) return &s;
  }
  return nullptr;
}
}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  TCommandLine result;
  for (const std::string& argument : arguments) {
    const TSwitch* s = SwitchOf(argument);
    if (!s)
      throw ECommandLine("Unknown switch \"" + argument + "\". Known switches: " + KnownSwitches() + ".");
    try {
      // The value is cut from the original argument, so it keeps its case: "/report=Run.CSV" gives
      // "Run.CSV".
      s->Set(result, s->Name.ends_with('=') ? argument.substr(s->Name.size()) : std::string());
    } catch (const ECommandLine& e) {
      throw ECommandLine("Invalid value in \"" + argument + "\": " + e.Message() + ". Known switches: " +
                         KnownSwitches() + ".");
    }
  }
  return result;
}

std::string UsageText() {
  std::string text =
      "Usage: selvar-datefix [switch...]\n"
      "Moves date values stored one hundred years too late (strictly between 2010/01/01 and\n"
      "2110/01/01) back by 36525 days. Switches are case-insensitive:\n";
  for (const TSwitch& s : kSwitches) {
    if (s.Help.empty()) continue;
    std::string name = std::string(s.Name) + std::string(s.Value);
    // Pads the name to 18 columns with at least two blanks before the help: "/A" gets 16 blanks,
    // and "/TIMEOUT=seconds" (16 characters) gets 2.
    name.resize(std::max<size_t>(name.size() + 2, 18), ' ');
    text += "  " + name + std::string(s.Help) + "\n";
  }
  text +=
      "Exit status with /A:\n"
      "  0    the run finished and no value inside the range was left behind\n"
      "  1    an error stopped the run, a company failed, or the command line was refused\n"
      "  2    the run finished, but some column is not corrected\n"
      "  130  interrupted (SIGINT); 143  stopped (SIGTERM)\n"
      "Example:\n"
      "  selvar-datefix /A /J=8 /CONTINUE /REPORT=/var/log/selvar/run.csv\n";
  return text;
}

std::string VersionText() { return std::string("selvar-datefix ") + SELVAR_VERSION + "\n"; }

}  // namespace selvar
