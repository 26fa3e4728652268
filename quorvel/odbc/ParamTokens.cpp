#include <quorvel/odbc/ParamTokens.h>

#include <quorvel/odbc/EQuorvel.h>

namespace quorvel {

namespace {
bool IsNameChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '@' ||
         c == '_';
}

// End of the quoted run that starts at `start` (a doubled quote stays inside); the text's end
// when it is not closed.
size_t QuotedEnd(std::string_view sql, size_t start) {
  const char quote = sql[start];
  size_t i = start + 1;
  while (i < sql.size()) {
    if (sql[i] != quote) {
      ++i;
    } else if (i + 1 < sql.size() && sql[i + 1] == quote) {
      i += 2;
    } else {
      return i + 1;
    }
  }
  return i;
}

// End of the block comment that starts at `start`; such comments nest.
size_t BlockCommentEnd(std::string_view sql, size_t start) {
  int depth = 0;
  size_t i = start;
  while (i < sql.size()) {
    if (sql.compare(i, 2, "/*") == 0) {
      ++depth;
      i += 2;
    } else if (sql.compare(i, 2, "*/") == 0) {
      i += 2;
      if (--depth == 0) return i;
    } else {
      ++i;
    }
  }
  return i;
}
}  // namespace

std::string TranslateParamTokens(std::string_view sql, std::vector<std::string>& names) {
  std::string out;
  out.reserve(sql.size());
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    size_t end = i + 1;  // the run copied unchanged
    if (c == '\'' || c == '"') {
      end = QuotedEnd(sql, i);
    } else if (c == '-' && sql.compare(i, 2, "--") == 0) {
      end = sql.find('\n', i);
      if (end == std::string_view::npos) {
        // Drivers may append text of their own (psqlODBC's declare/fetch mode): the comment
        // must not swallow it.
        out.append(sql.substr(i));
        out += '\n';
        return out;
      }
    } else if (c == '/' && sql.compare(i, 2, "/*") == 0) {
      end = BlockCommentEnd(sql, i);
    } else if (c == ':' && i + 1 < sql.size() && sql[i + 1] == ':') {
      end = i + 2;  // a cast
    } else if (c == ':') {
      size_t start = i + 1;
      end = start;
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      if (end == start) throw EQuorvel("Invalid parameter token in SQL statement.");
      names.emplace_back(sql.substr(start, end - start));
      out += '?';
      i = end;
      continue;
    }
    out.append(sql.substr(i, end - i));
    i = end;
  }
  return out;
}

}  // namespace quorvel
