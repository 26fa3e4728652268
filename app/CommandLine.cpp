#include "app/CommandLine.h"

#include <quorvel/framework/Text.h>

namespace selvar {
using namespace quorvel;

namespace {
constexpr size_t kMaxValue = 1024;

bool HasPrefix(const std::string& argument, const char* prefix) {
  std::string_view p(prefix);
  return argument.size() >= p.size() && UpperCase(argument.substr(0, p.size())) == p;
}
}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  TCommandLine result;
  for (const std::string& argument : arguments) {
    if (UpperCase(argument) == "/A") result.AutoRun = true;
    if (HasPrefix(argument, "/DSN=")) result.DataSource = argument.substr(5, kMaxValue);
    if (HasPrefix(argument, "/SN=")) result.ServerName = argument.substr(4, kMaxValue);
    if (HasPrefix(argument, "/DN=")) result.DatabaseName = argument.substr(4, kMaxValue);
  }
  return result;
}

}  // namespace selvar
