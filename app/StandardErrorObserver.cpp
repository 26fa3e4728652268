/*
 * Writes each log line, and each company's start and end line, to standard error as soon as it
 * arrives. PrintableLine first replaces control characters, and a flush follows every line, so a
 * reader sees each line whole and at once.
 */
#include "app/StandardErrorObserver.h"

#include <cstdio>

namespace selvar {

std::string PrintableLine(const std::string& utf8) {
  std::string line;
  line.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
    if (c < 0x20 || c == 0x7f) {
      line += '?';
    } else if (c == 0xc2 && next >= 0x80 && next <= 0x9f) {  // U+0080..U+009F
      line += '?';
      ++i;
    } else {
      line += static_cast<char>(c);
    }
  }
  return line;
}

void TStandardErrorObserver::CompanyStarted(const TCompanyProgress& company) {
  LogLine(CompanyStartedLine(company));
}

void TStandardErrorObserver::CompanyEnded(const TCompanyProgress& company) {
  LogLine(CompanyEndedLine(company));
}

void TStandardErrorObserver::LogLine(const std::string& utf8) {
  const std::string line = PrintableLine(utf8) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace selvar
