/*
 * Replaces each ":name" parameter token in statement text with "?" and appends the names to the
 * caller's vector in the order they appear. A single quote switches the in-string state, so a
 * colon inside a quoted literal is copied as plain text.
 */
#include <quorvel/odbc/ParamTokens.h>

#include <quorvel/odbc/EQuorvel.h>

namespace quorvel {

namespace {
bool IsNameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@' ||
         c == '_';
}
}  // namespace

std::string TranslateParamTokens(std::string_view sql, std::vector<std::string>& names) {
  std::string out;
  out.reserve(sql.size());
  bool inString = false;
  size_t i = 0;
  while (i < sql.size()) {
    char c = sql[i];
    if (c == '\'') {
      // A doubled quote is copied as it is and leaves the state alone.
      if (i + 1 < sql.size() && sql[i + 1] == '\'') {
        out += "''";
        i += 2;
        continue;
      }
      inString = !inString;
      out += c;
      ++i;
    } else if (c == ':' && !inString) {
      size_t start = i + 1, end = start;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      // A colon outside a string with no name character after it (as in "a: b" or a trailing ":")
      // raises the token error; names already appended stay in the vector.
      if (end == start) throw EQuorvel("Invalid parameter token in SQL statement.");
      names.emplace_back(sql.substr(start, end - start));
      out += '?';
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace quorvel
