/*
 * Turns the raw bytes of one Paradox field into UTF-8 text, with a decoder chosen by the field's
 * type code. Integer kinds go through pxenc::DecodeInteger and floating kinds through
 * pxenc::DecodeDouble, while BCD, memo and bytes fields are parsed here from their byte layout.
 * Each decoder returns empty text when the value is blank or cannot be read, so a damaged value
 * gives no exception. Text bytes go through TableTextToUtf8, which falls back to ASCII plus U+FFFD
 * when the code page cannot be converted.
 */
#include "companytable/ParadoxValue.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "companytable/ParadoxEncoding.h"
#include "companytable/ParadoxTable.h"
#include "platform/CodePage.h"

namespace selvar {

namespace {

// Pads the magnitude with leading zeros and puts the sign before the padding, so Padded(-5, 2)
// gives "-05"; a value wider than digits is kept whole.
std::string Padded(int64_t value, int digits) {
  std::string s = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(s.size()) < digits) s.insert(0, digits - s.size(), '0');
  return value < 0 ? "-" + s : s;
}

std::string DateText(int64_t days) {
  const pxenc::CivilDate d = pxenc::DateFromDays(days);
  return Padded(d.year, 4) + "-" + Padded(d.month, 2) + "-" + Padded(d.day, 2);
}

// 3723500 ms splits into 1 h, 2 min, 3 s and 500 ms, giving "01:02:03.500"; an exact second leaves
// out the fraction.
std::string TimeText(int64_t ms) {
  std::string s = Padded(ms / 3600000, 2) + ":" + Padded(ms / 60000 % 60, 2) + ":" +
                  Padded(ms / 1000 % 60, 2);
  if (ms % 1000) s += "." + Padded(ms % 1000, 3);
  return s;
}

// std::to_chars without a format gives the shortest text that reads back as the same double.
std::string DoubleText(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string TimestampText(double ms) {
  // Day numbers beyond this are no calendar dates.
  constexpr double kLimit = 4e9 * pxenc::kMsPerDay;
  // Infinite, NaN or huge values are shown as a plain number instead of a date and time.
  if (!std::isfinite(ms) || std::fabs(ms) > kLimit) return DoubleText(ms);
  const int64_t total = std::llround(ms);
  int64_t days = total / pxenc::kMsPerDay;
  int64_t rest = total % pxenc::kMsPerDay;
  // Division truncates toward zero, so a negative remainder moves into the previous day: -1 ms
  // gives day -1 and a rest of 86399999.
  if (rest < 0) {
    rest += pxenc::kMsPerDay;
    --days;
  }
  return DateText(days) + " " + TimeText(rest);
}

// Sign and decimal places in the first byte, then 32 packed digits; negative values are
// stored complemented.
std::string BcdText(std::string_view bytes) {
  // All-zero BCD is blank; any length other than 17 is not read.
  if (bytes.size() != 17 || bytes.find_first_not_of('\0') == std::string_view::npos) return {};
  unsigned char b[17];
  for (size_t i = 0; i < 17; ++i) b[i] = static_cast<unsigned char>(bytes[i]);
  // A set top bit marks a non-negative value; otherwise every byte, the sign byte included, is
  // complemented before decimals and digits are read.
  const bool negative = !(b[0] & 0x80);
  if (negative)
    for (unsigned char& c : b) c = static_cast<unsigned char>(~c);
  const size_t decimals = b[0] & 0x3F;
  if (decimals > 32) return {};
  std::string digits;
  for (size_t i = 1; i < 17; ++i) {
    const int hi = b[i] >> 4, lo = b[i] & 0x0F;
    if (hi > 9 || lo > 9) return {};
    digits += char('0' + hi);
    digits += char('0' + lo);
  }
  // The 32 digits split at 32 - decimals; with 2 decimals and digits ending in 0012345, the text
  // is "123.45", and an all-zero whole part becomes "0".
  std::string whole = digits.substr(0, 32 - decimals);
  const size_t firstDigit = whole.find_first_not_of('0');
  whole = firstDigit == std::string::npos ? "0" : whole.substr(firstDigit);
  std::string text = whole;
  if (decimals) text += "." + digits.substr(32 - decimals);
  // The minus sign is added only for a nonzero magnitude, so negative zero prints without it.
  if (negative && digits.find_first_not_of('0') != std::string::npos) text.insert(0, "-");
  return text;
}

// Memo text kept whole in the record: the leader, then offset (0 when the value is all in
// the leader), length and modification number.
std::string MemoText(std::string_view bytes, int codePage) {
  if (bytes.size() < 10) return {};
  const size_t leader = bytes.size() - 10;
  const auto u32 = [&](size_t off) {
    uint32_t v = 0;
    for (size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes[off + i]);
    return v;
  };
  const uint32_t offset = u32(leader), length = u32(leader + 4);
  // Only a value held whole in the leader is returned; text stored elsewhere, or a length running
  // past the leader, gives empty text.
  if (offset != 0 || length > leader) return {};
  return TableTextToUtf8(bytes.substr(0, length), codePage);
}

std::string HexText(std::string_view bytes) {
  if (bytes.find_first_not_of('\0') == std::string_view::npos) return {};
  static const char kDigits[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    s += kDigits[c >> 4];
    s += kDigits[c & 0x0F];
  }
  return s;
}

}  // namespace

std::string TableTextToUtf8(std::string_view bytes, int codePage) {
  // An invalid_argument from platform::ToUtf8 switches to the fallback: ASCII bytes are kept and
  // every other byte becomes U+FFFD.
  try {
    return platform::ToUtf8(bytes, codePage);
  } catch (const std::invalid_argument&) {
    std::string s;
    for (char c : bytes) s += (static_cast<unsigned char>(c) < 0x80) ? std::string(1, c) : "\xEF\xBF\xBD";
    return s;
  }
}

std::string ParadoxValueText(const ParadoxField& field, std::string_view bytes, int codePage) {
  switch (field.type) {
    case pxtype::Alpha:
      return TableTextToUtf8(ParadoxAlpha(bytes), codePage);
    case pxtype::Short:
    case pxtype::Long:
    case pxtype::AutoInc: {
      const auto v = pxenc::DecodeInteger(bytes);
      return v ? std::to_string(*v) : std::string();
    }
    case pxtype::Date: {
      const auto v = pxenc::DecodeInteger(bytes);
      return v ? DateText(*v) : std::string();
    }
    case pxtype::Time: {
      const auto v = pxenc::DecodeInteger(bytes);
      if (!v) return {};
      // Milliseconds outside one day are shown as the bare number instead of as a clock time.
      return *v >= 0 && *v < pxenc::kMsPerDay ? TimeText(*v) : std::to_string(*v);
    }
    case pxtype::Number:
    case pxtype::Money: {
      const auto v = pxenc::DecodeDouble(bytes);
      return v ? DoubleText(*v) : std::string();
    }
    case pxtype::Timestamp: {
      const auto v = pxenc::DecodeDouble(bytes);
      return v ? TimestampText(*v) : std::string();
    }
    case pxtype::Logical: {
      const auto v = pxenc::DecodeInteger(bytes);
      // Any nonzero stored value reads as "True".
      return v ? (*v ? "True" : "False") : std::string();
    }
    case pxtype::Bcd:
      return BcdText(bytes);
    case pxtype::Memo:
    case pxtype::FmtMemo:
      return MemoText(bytes, codePage);
    case pxtype::Bytes:
      return HexText(bytes);
    // Types with no decoder here, such as binary, OLE and graphic fields, give empty text.
    default:
      return {};
  }
}

}  // namespace selvar
