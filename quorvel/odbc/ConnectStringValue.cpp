/*
 * Quotes values for, and parses, ODBC connection strings. ConnectStringValue braces a value when
 * it needs braces, and ConnectStringAttribute applies this to whatever follows a line's first "=".
 * ParseConnectString walks the string piece by piece and undoes the braces, raising EQuorvel
 * through Refuse with the offset of the failing piece.
 */
#include <quorvel/odbc/ConnectStringValue.h>

#include <algorithm>

#include <quorvel/odbc/EQuorvel.h>

namespace quorvel {

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// An empty value needs no braces and is written as nothing.
bool NeedsBraces(std::string_view value) {
  if (value.empty()) return false;
  if (IsBlank(value.front()) || IsBlank(value.back())) return true;
  return value.find_first_of(";{}=") != std::string_view::npos;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

[[noreturn]] void Refuse(const std::string& what, size_t offset) {
  throw EQuorvel("Connection string: " + what + " at offset " + std::to_string(offset) + ".");
}
}  // namespace

std::string ConnectStringValue(std::string_view value) {
  if (!NeedsBraces(value)) return std::string(value);
  std::string quoted = "{";
  for (char c : value) {
    quoted += c;
    // Each "}" is doubled so the parser reads it back as one: "a}b" becomes "{a}}b}".
    if (c == '}') quoted += '}';
  }
  return quoted + "}";
}

std::string ConnectStringAttribute(std::string_view line) {
  const size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::string(line);
  return std::string(line.substr(0, equals + 1)) + ConnectStringValue(line.substr(equals + 1));
}

std::vector<TConnectAttribute> ParseConnectString(std::string_view text) {
  std::vector<TConnectAttribute> attributes;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = at;
    const size_t equals = text.find_first_of("=;", at);
    // When no "=" comes before the next ";" or the end, the piece must be blank or it is refused;
    // blank pieces such as ";;" are skipped.
    if (equals == std::string_view::npos || text[equals] == ';') {
      const size_t end = equals == std::string_view::npos ? text.size() : equals;
      if (!Trimmed(text.substr(start, end - start)).empty())
        Refuse("a piece without \"=\"", start);
      at = end + 1;
      continue;
    }
    TConnectAttribute a;
    a.keyword = Trimmed(text.substr(start, equals - start));
    if (a.keyword.empty()) Refuse("a value without a keyword", start);
    at = equals + 1;
    size_t brace = at;
    while (brace < text.size() && IsBlank(text[brace])) ++brace;
    if (brace < text.size() && text[brace] == '{') {
      for (at = brace + 1;; ++at) {
        if (at >= text.size()) Refuse("an unclosed \"{\"", brace);
        if (text[at] != '}') {
          a.value += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '}') {
          a.value += '}';
          ++at;
        } else {
          break;
        }
      }
      ++at;  // past the closing brace
      while (at < text.size() && IsBlank(text[at])) ++at;
      // Only blanks may follow the closing brace before ";" or the end.
      if (at < text.size() && text[at] != ';') Refuse("text after a closing \"}\"", at);
    } else {
      // Without braces the value runs untrimmed to the next ";"; when there is none, std::min caps
      // npos at the text's end.
      const size_t end = std::min(text.find(';', at), text.size());
      a.value = text.substr(at, end - at);
      at = end;
    }
    ++at;  // past the ";"
    attributes.push_back(std::move(a));
  }
  return attributes;
}

}  // namespace quorvel
