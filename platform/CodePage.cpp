/*
 * Converts text between 8-bit code pages and UTF-8 through iconv. IconvName turns a code page
 * number into an iconv name. Converter owns one conversion descriptor, and its Run converts a
 * whole string in 1 KiB chunks, putting a replacement in place of whatever cannot be converted.
 * Each public function returns pure ASCII input unchanged without opening a converter. The locale
 * conversion returns the text unchanged instead of throwing.
 */
#include "platform/CodePage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <stdexcept>

namespace selvar::platform {
namespace {

// A number with no entry here goes to iconv as "CP" plus the number, so 1250 becomes "CP1250".
// Whether iconv knows that name decides CodePageSupported.
std::string IconvName(int codePage) {
  switch (codePage) {
    case 65001: return "UTF-8";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    case 28592: return "ISO-8859-2";
    case kHpRoman8: return "HP-ROMAN8";
    default: return "CP" + std::to_string(codePage);
  }
}

class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {}
  ~Converter() { if (ok()) iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  // iconv_open returns (iconv_t)-1 when it cannot convert between the two names.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // Converts the whole input; an unconvertible or invalid input sequence is replaced and
  // skipped (inputStep bytes), so the loop always advances.
  std::string Run(std::string_view in, std::string_view replacement, size_t inputStep) {
    std::string out;
    out.reserve(in.size() * 2 + 8);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buf[1024];
    while (srcLeft > 0) {
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      // iconv moves src and dst forward and lowers both counts. Whatever it converted before it
      // stopped is appended next, even when it stopped on an error.
      size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buf, dst - buf);
      if (r == static_cast<size_t>(-1)) {
        // E2BIG only means buf is full. Its contents were just appended, so the loop goes on with
        // an empty buffer.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL: replace one step of input and go on.
        out.append(replacement);
        // At the end of the input (EINVAL for a cut-off sequence), the step is clamped to the
        // bytes that are left.
        size_t step = std::min(inputStep, srcLeft);
        // inputStep > 1 marks UTF-8 input. There one replacement stands for a whole character: a
        // three-byte character that the target lacks gives step 3 and a single '?'.
        if (errno == EILSEQ && inputStep > 1) {
          // Skip one UTF-8 sequence: the lead byte and its continuation bytes.
          step = 1;
          while (step < srcLeft && (static_cast<unsigned char>(src[step]) & 0xC0) == 0x80) ++step;
        }
        src += step;
        srcLeft -= step;
        // Resets the conversion state after the skip.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
      }
    }
    char* dst = buf;
    size_t dstLeft = sizeof buf;
    // A call with no input writes any closing sequence that the target's shift state needs.
    iconv(cd_, nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, dst - buf);
    return out;
  }

 private:
  iconv_t cd_;
};

bool IsAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

}  // namespace

bool CodePageSupported(int codePage) {
  Converter c("UTF-8", IconvName(codePage));
  return c.ok();
}

std::string ToUtf8(std::string_view bytes, int codePage) {
  if (IsAscii(bytes)) return std::string(bytes);
  Converter c("UTF-8", IconvName(codePage));
  if (!c.ok()) throw std::invalid_argument("unknown code page " + std::to_string(codePage));
  // Input is skipped one byte at a time, so each undefined byte becomes one U+FFFD.
  return c.Run(bytes, "\xEF\xBF\xBD", 1);
}

std::string FromUtf8(std::string_view text, int codePage) {
  if (IsAscii(text)) return std::string(text);
  Converter c(IconvName(codePage), "UTF-8");
  if (!c.ok()) throw std::invalid_argument("unknown code page " + std::to_string(codePage));
  // On EILSEQ the length of the skip comes from the UTF-8 sequence itself, not from the 4.
  return c.Run(text, "?", 4);
}

std::string LocaleCodeset() {
  // The plain C locale's set can be named "ANSI_X3.4-1968" or "ASCII"; the line below treats both
  // as UTF-8.
  const std::string codeset = nl_langinfo(CODESET);
  // The plain C locale passes bytes through; UTF-8 is what they then mean.
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII") return "UTF-8";
  return codeset;
}

std::string Utf8ToLocale(std::string_view text) {
  const std::string codeset = LocaleCodeset();
  if (IsAscii(text) || codeset == "UTF-8") return std::string(text);
  Converter c(codeset, "UTF-8");
  // When iconv cannot reach the codeset, the text stays UTF-8 instead of failing.
  if (!c.ok()) return std::string(text);
  return c.Run(text, "?", 4);
}

}  // namespace selvar::platform
