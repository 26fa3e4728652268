#include <quorvel/odbc/CountStatement.h>

#include <quorvel/framework/Text.h>

namespace quorvel {

// Builds a row-count query from the text that begins at " FROM ". The words are found in an
// uppercased copy where punctuation reads as blanks, and the text is cut at GROUP and then at
// ORDER.
std::string CountStatement(std::string_view sql) {
  std::string text;
  text.reserve(sql.size());
  for (size_t i = 0; i < sql.size(); ++i) {
    // CR LF collapses to one blank, so " FROM " is still found after a line break.
    if (sql[i] == '\r' && i + 1 < sql.size() && sql[i + 1] == '\n') {
      text += ' ';
      ++i;
    } else {
      text += sql[i];
    }
  }
  // Same length as `text`, so positions found in it apply to `text`.
  std::string upper = UpperCase(text);
  for (char& c : upper)
    if (c == ',' || c == '(' || c == ')') c = ' ';
  size_t from = upper.find(" FROM ");
  if (from == std::string::npos || upper.find(" DISTINCT ") != std::string::npos ||
      upper.find(" HAVING ") != std::string::npos || upper.find(" UNION ") != std::string::npos)
    return {};
  size_t end = upper.find(" GROUP ");
  if (end != std::string::npos) {
    text.resize(end);
    // upper is cut as well, so an ORDER that appears only after GROUP no longer counts.
    upper.resize(end);
  }
  end = upper.find(" ORDER ");
  if (end != std::string::npos) text.resize(end);
  if (from >= text.size()) return {};
  return "SELECT Count(*)" + text.substr(from);
}

}  // namespace quorvel
