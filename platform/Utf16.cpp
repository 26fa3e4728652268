/*
 * Converts little-endian UTF-16 byte strings to UTF-8 and back, and checks UTF-8. Bad input is
 * replaced with U+FFFD rather than reported, except in IsValidUtf8. Utf16leToUtf8 pairs surrogates
 * itself and writes each code point with AppendUtf8. Utf8ToUtf16le and IsValidUtf8 both walk the
 * text with the one strict decoder, DecodeUtf8, which moves at least one byte per call so their
 * loops always end.
 */
#include "platform/Utf16.h"

#include <cstdint>

namespace selvar::platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Takes a code point up to U+10FFFF. For example U+00E9 gives 0xC3 (0xC0 | 0xE9 >> 6) and then
// 0xA9 (0x80 | 0x29).
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Writes the low byte first. Above the BMP, U+1F600 less 0x10000 is 0xF600, whose top ten bits
// give 0xD83D and low ten bits 0xDE00, written as 3D D8 00 DE.
void AppendUtf16le(std::string& out, char32_t c) {
  auto unit = [&out](uint16_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  if (c < 0x10000) {
    unit(static_cast<uint16_t>(c));
  } else {
    c -= 0x10000;
    unit(static_cast<uint16_t>(0xD800 | (c >> 10)));
    unit(static_cast<uint16_t>(0xDC00 | (c & 0x3FF)));
  }
}

// Decodes one UTF-8 sequence at `i`; returns the code point, or nothing (and a step of one
// byte) for an invalid sequence.
bool DecodeUtf8(std::string_view s, size_t& i, char32_t& c) {
  // The caller keeps i below s.size(). Each lead byte sets the sequence length, its payload bits
  // and the smallest code point that length may carry.
  const auto b = [&s](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  size_t length;
  char32_t min;
  if (lead < 0x80) {
    c = lead;
    ++i;
    return true;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07, min = 0x10000;
  } else {
    ++i;
    return false;
  }
  // A sequence cut off by the end of the text fails.
  if (s.size() - i < length) {
    ++i;
    return false;
  }
  for (size_t k = 1; k < length; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      // Only one byte is skipped, so the byte that broke the sequence is read again as a new lead.
      ++i;
      return false;
    }
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF (lead F5 gives
  // at least 0x140000) and UTF-16 surrogates written as UTF-8.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += length;
  return true;
}

}  // namespace

std::string Utf16leToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const size_t units = bytes.size() / 2;
  const auto unitAt = [&bytes](size_t k) {
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                 static_cast<unsigned char>(bytes[2 * k + 1]) << 8);
  };
  for (size_t k = 0; k < units; ++k) {
    const uint16_t u = unitAt(k);
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
      const uint16_t low = unitAt(k + 1);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and k then skips the low unit.
        AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
        ++k;
        continue;
      }
    }
    // A surrogate that is not part of a pair becomes U+FFFD. Every other unit, NUL included, is
    // one code point.
    AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? kReplacement : u);
  }
  // The odd last byte cannot form a unit.
  if (bytes.size() % 2) AppendUtf8(out, kReplacement);
  return out;
}

std::string Utf8ToUtf16le(std::string_view text) {
  std::string out;
  // At most two output bytes per input byte: one byte gives one unit, and four bytes give two.
  out.reserve(text.size() * 2);
  for (size_t i = 0; i < text.size();) {
    char32_t c;
    AppendUtf16le(out, DecodeUtf8(text, i, c) ? c : kReplacement);
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    char32_t c;
    // Stops at the first bad sequence, so empty text counts as valid.
    if (!DecodeUtf8(bytes, i, c)) return false;
  }
  return true;
}

}  // namespace selvar::platform
