#include "app/CompanyTablePath.h"

namespace selvar {

namespace {
bool IsSeparator(char c) { return c == '\\' || c == '/'; }
}  // namespace

std::string InitialDirectoryOf(std::string_view path) {
  size_t at = path.find_last_of("\\/:");
  if (at == std::string_view::npos) return {};
  if (path[at] == ':') return std::string(path.substr(0, at + 1));
  // A separator at the very start, or right after a colon or another separator, stays.
  bool keep = at == 0 || path[at - 1] == ':' || IsSeparator(path[at - 1]);
  return std::string(path.substr(0, keep ? at + 1 : at));
}

}  // namespace selvar
