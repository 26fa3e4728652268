#pragma once
// Comma-separated values as RFC 4180 has them: fields with a comma, quote or line break are
// quoted, quotes inside doubled; records end with CR LF.
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace selvar {

// `quoted`: in quotes also when the value needs none.
std::string CsvField(std::string_view value, bool quoted = false);
std::string CsvRecord(const std::vector<std::string>& fields);  // with its CR LF

// Reads the next record; false at the end of the input. Accepts CR LF and LF line ends,
// and a last record without one. Throws EConvertError for a quote left open.
bool ReadCsvRecord(std::istream& in, std::vector<std::string>& fields);

}  // namespace selvar
