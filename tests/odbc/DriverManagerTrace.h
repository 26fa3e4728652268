#pragma once
// Records the calls that reach the driver manager, through its own trace, so tests can see
// the arguments a catalog function really received. Tracing is on from construction until
// the first Calls().
#include <sqltypes.h>

#include <map>
#include <string>
#include <vector>

namespace quorvel {

class DriverManagerTrace {
 public:
  // `hdbc` must be allocated; the trace covers the whole process while on.
  explicit DriverManagerTrace(SQLHDBC hdbc);
  ~DriverManagerTrace();
  DriverManagerTrace(const DriverManagerTrace&) = delete;
  DriverManagerTrace& operator=(const DriverManagerTrace&) = delete;

  // Arguments of one call as the trace shows them: "Table Type" -> "['TABLE'][length = 7]".
  using Args = std::map<std::string, std::string>;
  // Stops tracing and returns the calls of `function` ("SQLTables"), oldest first.
  std::vector<Args> Calls(const std::string& function);

 private:
  void Stop();
  SQLHDBC hdbc_;
  std::string file_;
  bool on_ = false;
};

}  // namespace quorvel
