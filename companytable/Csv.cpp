/*
 * Writes and reads comma-separated records: CsvRecord joins fields through CsvField, which quotes
 * only when needed, and ReadCsvRecord reads one character at a time with a single flag for being
 * inside quotes.
 */
#include "companytable/Csv.h"

#include <quorvel/framework/Exception.h>

namespace selvar {
using namespace quorvel;

std::string CsvField(std::string_view value, bool quoted) {
  // a"b becomes "a""b"; plain text with none of the special characters is copied unchanged.
  if (!quoted && value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
  std::string s = "\"";
  for (char c : value) {
    if (c == '"') s += '"';
    s += c;
  }
  s += '"';
  return s;
}

std::string CsvRecord(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += CsvField(fields[i]);
  }
  line += "\r\n";
  return line;
}

bool ReadCsvRecord(std::istream& in, std::vector<std::string>& fields) {
  fields.clear();
  // Checked before reading, so input ending right after a line end yields no extra empty record.
  if (in.peek() == std::char_traits<char>::eof()) return false;
  std::string field;
  bool quoted = false;  // inside quotes
  for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
    if (quoted) {
      if (c != '"') {
        field += static_cast<char>(c);
      } else if (in.peek() == '"') {
        field += static_cast<char>(in.get());
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.push_back(std::move(field));
      field.clear();
    } else if (c == '\n' || (c == '\r' && in.peek() == '\n')) {
      if (c == '\r') in.get();
      fields.push_back(std::move(field));
      return true;
    } else {
      field += static_cast<char>(c);
    }
  }
  if (quoted) throw EConvertError("A quoted CSV field is not closed");
  fields.push_back(std::move(field));
  return true;
}

}  // namespace selvar
