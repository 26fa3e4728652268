// Journal lines from untrusted bytes: every line parses or is refused with a reason, and a
// row or void line that parses is written back to a line that parses to the same values.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/Journal.h"

using namespace selvar;

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}

void RoundTrip(const TJournalLine& line) {
  std::string text;
  if (line.Kind == TJournalLine::Row)
    AppendJournalRowLine(text, line.Attempt, line.Place, line.KeyNames, line.Keys, line.Old, line.Moved);
  else if (line.Kind == TJournalLine::Void)
    text = JournalVoidLine(line.Attempt, line.Place, line.Reason);
  else
    text = JournalHeaderLine(line.Version, line.Started);
  Check(!text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1);
  TJournalLine again;
  Check(ParseJournalLine(std::string_view(text).substr(0, text.size() - 1), again).empty());
  Check(again.Kind == line.Kind && again.Attempt == line.Attempt && again.Place == line.Place &&
        again.Reason == line.Reason && again.Version == line.Version && again.Started == line.Started);
  if (line.Kind == TJournalLine::Row)
    Check(again.KeyNames == line.KeyNames && again.Keys == line.Keys && again.Old == line.Old &&
          again.Moved == line.Moved);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    TJournalLine line;
    if (ParseJournalLine(input.substr(start, end - start), line).empty()) RoundTrip(line);
    start = end + 1;
  }
  return 0;
}
