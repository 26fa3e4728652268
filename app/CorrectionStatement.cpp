#include "app/CorrectionStatement.h"

namespace selvar {

namespace {
bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
}  // namespace

bool IsRegularIdentifier(std::string_view name) {
  if (name.empty() || IsDigit(name[0])) return false;
  for (unsigned char c : name)
    if (!IsLetter(c) && !IsDigit(c) && c != '_' && c != '@' && c != '#' && c != '$') return false;
  return true;
}

std::string SqlName(std::string_view name, std::string_view quote) {
  if (IsRegularIdentifier(name)) return std::string(name);
  std::string q = (quote.empty() || quote == " ") ? std::string("\"") : std::string(quote);
  std::string out = q;
  size_t start = 0;
  for (size_t at; (at = name.find(q, start)) != std::string_view::npos; start = at + q.size()) {
    out.append(name.substr(start, at - start));
    out += q;
    out += q;
  }
  out.append(name.substr(start));
  out += q;
  return out;
}

std::string ProbeStatement(std::string_view table, std::string_view quote) {
  return "SELECT * FROM " + SqlName(table, quote);
}

std::string CorrectionStatement(std::string_view table, std::string_view column,
                                std::string_view quote) {
  const std::string t = SqlName(table, quote);
  const std::string c = SqlName(column, quote);
  return "UPDATE " + t + " SET " + c + " = " + c + " - 36525 " + "WHERE " + c +
         " > '2010/01/01' AND " + c + " < '2110/01/01'";
}

}  // namespace selvar
