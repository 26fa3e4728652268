/*
 * Converts record bytes to values and back: integers of any width from 1 to 8 bytes, 8-byte
 * doubles, and day numbers to and from calendar dates. Decoders return nullopt for all-zero bytes,
 * the blank value; encoders never produce blank. The date functions count in 400-year cycles of
 * 146097 days starting from 1 March, so a leap day falls at the end of its counted year.
 */
#include "companytable/ParadoxEncoding.h"

#include <cstring>

namespace selvar {

namespace pxenc {

std::optional<int64_t> DecodeInteger(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > 8) return std::nullopt;
  bool blank = true;
  for (char c : bytes)
    if (c != 0) blank = false;
  if (blank) return std::nullopt;
  uint64_t raw = 0;
  // Bytes are big-endian; e.g. the 2-byte field 80 05 gives raw 0x8005, the XOR gives 5, while 7F
  // FB gives 0xFFFB, which sign-extends to -5.
  for (char c : bytes) raw = (raw << 8) | static_cast<unsigned char>(c);
  const unsigned bits = static_cast<unsigned>(bytes.size() * 8);
  raw ^= uint64_t(1) << (bits - 1);
  // Sign-extend from the field's width.
  if (bits < 64 && (raw >> (bits - 1)) & 1) raw |= ~uint64_t(0) << bits;
  return static_cast<int64_t>(raw);
}

std::string EncodeInteger(int64_t value, size_t width) {
  std::string out(width, '\0');
  uint64_t raw = static_cast<uint64_t>(value);
  for (size_t i = width; i-- > 0;) {
    out[i] = static_cast<char>(raw & 0xFF);
    raw >>= 8;
  }
  // Flipping the top bit is the inverse of DecodeInteger: 5 in two bytes becomes 80 05. Width 0
  // gives an empty string.
  if (width > 0) out[0] = static_cast<char>(out[0] ^ 0x80);
  return out;
}

std::optional<double> DecodeDouble(std::string_view bytes) {
  if (bytes.size() != 8) return std::nullopt;
  unsigned char b[8];
  std::memcpy(b, bytes.data(), 8);
  bool blank = true;
  for (unsigned char c : b)
    if (c != 0) blank = false;
  if (blank) return std::nullopt;
  // A set top byte bit marks a value stored non-negative, so only that bit is cleared; otherwise
  // every byte was complemented and is complemented back.
  if (b[0] & 0x80) {
    b[0] &= 0x7F;
  } else {
    for (unsigned char& c : b) c = static_cast<unsigned char>(~c);
  }
  uint64_t raw = 0;
  for (unsigned char c : b) raw = (raw << 8) | c;
  double value;
  std::memcpy(&value, &raw, sizeof value);
  return value;
}

std::string EncodeDouble(double value) {
  uint64_t raw;
  std::memcpy(&raw, &value, sizeof raw);
  // Negatives are complemented whole and non-negatives get the top bit set, so the encoded bytes
  // compare as unsigned in the order of the values.
  if (raw >> 63)
    raw = ~raw;
  else
    raw |= uint64_t(1) << 63;
  std::string out(8, '\0');
  for (int i = 7; i >= 0; --i) {
    out[i] = static_cast<char>(raw & 0xFF);
    raw >>= 8;
  }
  return out;
}

// Day 1 is 0001-01-01, so day 719163 is 1970-01-01; the conversion counts in 400-year eras
// from 0000-03-01, which keeps leap days at the end of each counted year.
namespace {
constexpr int64_t kDaysTo1970 = 719163;
constexpr int64_t kEraFromMarch1 = 719468;  // days from 0000-03-01 to 1970-01-01
}  // namespace

// Trace for day 719163: z = 719468, era = 4, doe = 135080, yoe = 369, doy = 306, mp = 10, giving
// day 1, month 1 and year 369 + 1600 + 1 = 1970.
CivilDate DateFromDays(int64_t days) {
  int64_t z = days - kDaysTo1970 + kEraFromMarch1;
  // Rounds toward minus infinity so days before the epoch of the cycles still land in a
  // non-negative doe.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {year, month, day};
}

std::optional<int64_t> DaysFromDate(int64_t year, int month, int day) {
  static const int kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // February passes with 29 here; the leap test below rejects 29 February in other years.
  if (month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1]) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  // January and February count as the end of the previous March-based year; for 1970-01-01 y =
  // 1969, doy = 306, and the result is back to 719163.
  const int64_t y = year - (month <= 2 ? 1 : 0);
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - kEraFromMarch1 + kDaysTo1970;
}

}  // namespace pxenc

}  // namespace selvar
