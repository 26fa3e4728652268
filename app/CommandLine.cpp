#include "app/CommandLine.h"

#include <charconv>

#include <quorvel/framework/Text.h>

namespace selvar {
using namespace quorvel;

namespace {
constexpr size_t kMaxValue = 1024;
// A day: longer limits are surely a typing error.
constexpr unsigned kMaxTimeout = 86400;

bool HasPrefix(const std::string& argument, const char* prefix) {
  std::string_view p(prefix);
  return argument.size() >= p.size() && UpperCase(argument.substr(0, p.size())) == p;
}

std::optional<unsigned> Seconds(const std::string& text) {
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > kMaxTimeout)
    return std::nullopt;
  return value;
}
}  // namespace

TCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  TCommandLine result;
  for (const std::string& argument : arguments) {
    if (UpperCase(argument) == "/A") result.AutoRun = true;
    if (HasPrefix(argument, "/DSN=")) result.DataSource = argument.substr(5, kMaxValue);
    if (HasPrefix(argument, "/SN=")) result.ServerName = argument.substr(4, kMaxValue);
    if (HasPrefix(argument, "/DN=")) result.DatabaseName = argument.substr(4, kMaxValue);
    if (HasPrefix(argument, "/TIMEOUT=")) {
      const std::string text = argument.substr(9, kMaxValue);
      const std::optional<unsigned> seconds = Seconds(text);
      result.Timeout = seconds.value_or(0);
      result.InvalidTimeout = seconds ? std::nullopt : std::optional<std::string>(text);
    }
    if (UpperCase(argument) == "/PREVIEW") result.Preview = true;
    if (HasPrefix(argument, "/REPORT=")) result.Report = argument.substr(8);
  }
  return result;
}

}  // namespace selvar
