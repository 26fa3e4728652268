/*
 * Switches on the driver manager's trace for one connection handle, writing to a fresh temporary
 * file, and parses that file back into one argument map per traced call. The constructor names the
 * trace file before switching tracing on; Calls and the destructor both stop tracing first, so the
 * file is complete when it is read or removed. on_ remembers whether switching on succeeded, so
 * Stop only switches off a trace that was actually started.
 */
#include "DriverManagerTrace.h"

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quorvel {

DriverManagerTrace::DriverManagerTrace(SQLHDBC hdbc) : hdbc_(hdbc) {
  std::string pattern = (std::filesystem::temp_directory_path() / "selvar-dmtrace-XXXXXX").string();
  // mkstemp fills in the XXXXXX of the pattern in place, so pattern becomes the name of the new
  // file; only that name goes to the driver manager, hence the descriptor is closed at once.
  int fd = mkstemp(pattern.data());
  if (fd >= 0) close(fd);
  file_ = pattern;
  SQLSetConnectAttr(hdbc_, SQL_ATTR_TRACEFILE, file_.data(), SQL_NTS);
  on_ = SQL_SUCCEEDED(
      SQLSetConnectAttr(hdbc_, SQL_ATTR_TRACE, reinterpret_cast<SQLPOINTER>(SQL_OPT_TRACE_ON), 0));
}

DriverManagerTrace::~DriverManagerTrace() {
  Stop();
  std::error_code ignored;
  // The error_code overload keeps a missing or unremovable file from throwing out of the
  // destructor.
  std::filesystem::remove(file_, ignored);
}

void DriverManagerTrace::Stop() {
  if (!on_) return;
  SQLSetConnectAttr(hdbc_, SQL_ATTR_TRACE, reinterpret_cast<SQLPOINTER>(SQL_OPT_TRACE_OFF), 0);
  on_ = false;
}

// Each call is logged as a header line "[ODBC][pid][time][SQLTables.c][line]", then
// "\t\tEntry:" and one "\t\t\tName = value" line per argument.
std::vector<DriverManagerTrace::Args> DriverManagerTrace::Calls(const std::string& function) {
  Stop();
  std::vector<Args> calls;
  std::ifstream in(file_);
  const std::string tag = "[" + function + ".c]";
  std::string line;
  bool inCall = false;
  while (std::getline(in, line)) {
    // Each header line ends the previous call. A new call starts only when the header carries the
    // tag and the next line is the Entry block, so the header of an Exit block leaves inCall false
    // and its lines are skipped.
    if (line.rfind("[ODBC]", 0) == 0) {
      inCall = false;
      if (line.find(tag) == std::string::npos) continue;
      if (!std::getline(in, line) || line.find("Entry:") == std::string::npos) continue;
      calls.emplace_back();
      inCall = true;
    } else if (inCall && line.rfind("\t\t\t", 0) == 0) {
      const std::string::size_type eq = line.find(" = ");
      if (eq == std::string::npos) continue;
      // For "\t\t\tTable Type = ['TABLE'][length = 7]" the key is "Table Type" (after the three
      // tabs) and the value is "['TABLE'][length = 7]", because find stops at the first " = ".
      calls.back()[line.substr(3, eq - 3)] = line.substr(eq + 3);
    }
  }
  return calls;
}

}  // namespace quorvel
