/*
 * Formats a company's two progress lines in the all-companies mode. The start line comes from its
 * target. The end line comes from its state, tables and outcomes, tallied by CountOutcomes with
 * the same preview rule as the database summary.
 */
#include "app/CompanyProgress.h"

#include <cstdio>

namespace selvar {

namespace {
std::string Place(const TCompanyProgress& c) {
  return "company " + std::to_string(c.Position) + "/" + std::to_string(c.Count);
}

const char* StateName(TCompanyState state) {
  switch (state) {
    case TCompanyState::Running: return "running";
    case TCompanyState::Corrected: return "corrected";
    case TCompanyState::Failed: return "failed";
    case TCompanyState::Stopped: return "stopped";
  }
  // Reached only for a value outside the four states.
  return "";
}
}  // namespace

std::string CompanyStartedLine(const TCompanyProgress& c) {
  return Place(c) + " started: " + c.Target.Company + " (server " + c.Target.Server + ", database " +
         c.Target.Database + ")";
}

std::string CompanyEndedLine(const TCompanyProgress& c) {
  const TOutcomeCounts counts = CountOutcomes(c.Outcomes, c.Preview);
  char seconds[32];
  // One decimal place: 3.24 elapsed seconds shows as "3.2 s".
  std::snprintf(seconds, sizeof seconds, "%.1f s", c.Seconds);
  // A preview that ended normally reads "previewed" rather than "corrected"; a failed or stopped
  // preview keeps its state name.
  std::string line = Place(c) + " " + (c.Preview && c.State == TCompanyState::Corrected ? "previewed" : StateName(c.State)) +
                     ": " + c.Target.Company + ": " + Quantity(c.Tables, "table", "tables") + ", ";
  line += c.Preview ? Quantity(counts.Corrected, "column", "columns") + " would change, " +
                          Quantity(counts.Rows, "value", "values") + " to correct"
                    : Quantity(counts.Corrected, "column", "columns") + " corrected, " +
                          Quantity(counts.Rows, "row", "rows") + " changed";
  return line + ", " + seconds;
}

}  // namespace selvar
