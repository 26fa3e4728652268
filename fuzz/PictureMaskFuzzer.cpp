// Picture masks: the parser, the checker and the conversion. The input is a mask, a tab and a
// text (a mask never holds a tab: PictureMasks lines are tab-separated). A malformed mask says
// why; a text that fits converts to a text that fits as well and converts to itself. Texts are
// cut to 128 bytes: matching takes time in proportion to the text times the program (of up to
// 4096 instructions), so longer texts would only slow the search (tests cover long texts).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <quorvel/odbc/PictureMask.h>

using namespace quorvel;

namespace {
constexpr size_t kMaxText = 128;

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "picture_mask_fuzzer: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t tab = input.find('\t');
  const std::string_view maskText = input.substr(0, tab);
  const std::string_view text =
      tab == std::string_view::npos ? "" : input.substr(tab + 1, kMaxText);

  const TPictureMask mask(maskText);
  Require(mask.Valid() != !mask.Error().empty(), "a mask neither valid nor with a reason");
  std::string converted = "unchanged";
  const bool fits = mask.Matches(text, &converted);
  Require(fits == mask.Matches(text), "converting decides otherwise than checking");
  if (!fits) {
    Require(converted == "unchanged", "a text that does not fit was converted");
    return 0;
  }
  std::string again;
  Require(mask.Matches(converted, &again), "a converted text does not fit");
  Require(again == converted, "a converted text converts to another text");
  return 0;
}
