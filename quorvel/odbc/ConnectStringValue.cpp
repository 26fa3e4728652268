#include <quorvel/odbc/ConnectStringValue.h>

namespace quorvel {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool NeedsBraces(std::string_view value) {
  if (value.empty()) return false;
  if (IsBlank(value.front()) || IsBlank(value.back())) return true;
  return value.find_first_of(";{}=") != std::string_view::npos;
}
}  // namespace

std::string ConnectStringValue(std::string_view value) {
  if (!NeedsBraces(value)) return std::string(value);
  std::string quoted = "{";
  for (char c : value) {
    quoted += c;
    if (c == '}') quoted += '}';
  }
  return quoted + "}";
}

std::string ConnectStringAttribute(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::string(line);
  return std::string(line.substr(0, equals + 1)) + ConnectStringValue(line.substr(equals + 1));
}

}  // namespace quorvel
