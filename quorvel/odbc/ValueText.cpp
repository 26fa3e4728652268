/*
 * Converts between ODBC C-type values held in raw, possibly unaligned buffers and their text form.
 * Every read and write goes through memcpy (LoadUnaligned, Store), and each function first
 * compares the buffer size with CTypeSize. The reading functions work independently, except that
 * CValueText, CValueDouble and CValueInteger fall back to CValueInt64 for the signed integer
 * types. The writer, TextToCValue, parses through TextToDouble and TextToInt64. When a value does
 * not parse or fit, the buffer is left unchanged.
 */
#include <quorvel/odbc/ValueText.h>

#include <sqlext.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>

namespace quorvel {

namespace {
template <class T>
void Store(void* p, T v) {
  // memcpy instead of a typed store, because the buffer may not be aligned for T.
  std::memcpy(p, &v, sizeof v);
}

// Every byte up to and including space counts as blank, which covers tabs and line ends. The
// unsigned cast keeps bytes of 0x80 and above from counting as blank.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string_view StripBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  // An all-blank input comes back empty.
  return s;
}

// Reads characters [from, from + count) of `text` (0-based) as an integer in [lo, hi].
bool Part(std::string_view text, size_t from, size_t count, int64_t lo, int64_t hi, int64_t& v) {
  // A start past the end fails. A count running past the end is cut by substr, so Part(text, 20,
  // npos, ...) reads to the end. Blanks around the digits are accepted, because TextToInt64 strips
  // them.
  if (from > text.size()) return false;
  return TextToInt64(text.substr(from, count), v) && v >= lo && v <= hi;
}

bool ParseDate(std::string_view text, SQL_DATE_STRUCT& d) {
  int64_t v;
  // The year field is 4 characters, so "-123" is accepted. Month and day are only checked to fit
  // an unsigned short, not against a calendar.
  if (!Part(text, 0, 4, SHRT_MIN, SHRT_MAX, v)) return false;
  d.year = static_cast<SQLSMALLINT>(v);
  // The parsed parts are written one by one, so a failure here leaves the year already set in d.
  if (!Part(text, 5, 2, 0, USHRT_MAX, v)) return false;
  d.month = static_cast<SQLUSMALLINT>(v);
  if (!Part(text, 8, 2, 0, USHRT_MAX, v)) return false;
  d.day = static_cast<SQLUSMALLINT>(v);
  return true;
}

bool ParseTime(std::string_view text, size_t at, SQLUSMALLINT& h, SQLUSMALLINT& m,
               SQLUSMALLINT& s) {
  int64_t v;
  // Hour, minute and second are read at offsets at, at+3 and at+6. The separators between them are
  // skipped without being checked.
  if (!Part(text, at, 2, 0, USHRT_MAX, v)) return false;
  h = static_cast<SQLUSMALLINT>(v);
  if (!Part(text, at + 3, 2, 0, USHRT_MAX, v)) return false;
  m = static_cast<SQLUSMALLINT>(v);
  if (!Part(text, at + 6, 2, 0, USHRT_MAX, v)) return false;
  s = static_cast<SQLUSMALLINT>(v);
  return true;
}

template <class T>
void StoreInteger(std::string_view text, void* buffer) {
  int64_t v;
  // Text that is not an integer leaves the buffer untouched.
  if (!TextToInt64(text, v)) return;
  if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) {
    // No int64 value can exceed the uint64 range, so only negative values need rejecting here.
    if (v < 0) return;
  } else {
    // This also covers uint32, whose maximum 4294967295 fits in int64. For example, "300" for
    // int8_t or "-1" for uint8_t fails the check and stores nothing.
    if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
        v > static_cast<int64_t>(std::numeric_limits<T>::max()))
      return;
  }
  Store<T>(buffer, static_cast<T>(v));
}
}  // namespace

// The date and time structs are three 2-byte fields. The timestamp struct is six 2-byte fields
// plus a 4-byte fraction.
size_t CTypeSize(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_FLOAT:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_LONG:
      return 4;
    case SQL_C_DOUBLE:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
      return 8;
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
      // Date and time structs hold three 2-byte fields each.
      return 6;
    case SQL_C_TYPE_TIMESTAMP:
      // Six 2-byte fields plus a 4-byte fraction.
      return 16;
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_SHORT:
      return 2;
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_TINYINT:
    case SQL_C_BIT:
      return 1;
    default:
      // A 0 here makes CValueText return empty, and lets TextToCValue's size check pass for any
      // buffer.
      return 0;
  }
}

bool IsIntegerCType(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_LONG:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_SHORT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_TINYINT:
    case SQL_C_BIT:
      return true;
    default:
      return false;
  }
}

std::string FloatText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  char raw[64];
  // d.ddddddddddddddE+xx with at least two exponent digits.
  std::snprintf(raw, sizeof raw, "%.14E", std::fabs(value));
  const char* e = std::strchr(raw, 'E');
  if (!e) return {};
  // For 1.5, raw is "1.50000000000000E+00" and exponent is 0.
  int exponent = std::atoi(e + 1);
  char out[32];
  // %.*s copies the mantissa up to the 'E'. The exponent is reprinted with an explicit sign and 4
  // digits, giving " 1.50000000000000E+0000".
  std::snprintf(out, sizeof out, "%c%.*sE%c%04d", (value < 0) ? '-' : ' ', int(e - raw), raw,
                exponent < 0 ? '-' : '+', std::abs(exponent));
  return out;
}

std::string DateText(const SQL_DATE_STRUCT& d) {
  char out[32];
  std::snprintf(out, sizeof out, "%02d-%02u-%02u", d.year, d.month, d.day);
  return out;
}

std::string TimeText(const SQL_TIME_STRUCT& t) {
  char out[32];
  std::snprintf(out, sizeof out, "%02u:%02u:%02u", t.hour, t.minute, t.second);
  return out;
}

std::string TimeStampText(const TSqlTimeStamp& ts) {
  char out[64];
  std::snprintf(out, sizeof out, "%02d-%02u-%02u %02u:%02u:%02u.%09u", ts.year, ts.month, ts.day,
                ts.hour, ts.minute, ts.second, static_cast<unsigned>(ts.fraction));
  return out;
}

std::string CValueText(SQLSMALLINT cType, const void* value, size_t size) {
  // A short buffer, or a type with no fixed size, gives empty text.
  if (size < CTypeSize(cType) || CTypeSize(cType) == 0) return {};
  switch (cType) {
    case SQL_C_FLOAT:
      return FloatText(LoadUnaligned<float>(value));
    case SQL_C_DOUBLE:
      return FloatText(LoadUnaligned<double>(value));
    case SQL_C_TYPE_DATE:
      return DateText(LoadUnaligned<SQL_DATE_STRUCT>(value));
    case SQL_C_TYPE_TIME:
      return TimeText(LoadUnaligned<SQL_TIME_STRUCT>(value));
    case SQL_C_TYPE_TIMESTAMP:
      return TimeStampText(LoadUnaligned<TSqlTimeStamp>(value));
    // Unsigned types are read unsigned here, so the full uint64 range prints correctly.
    case SQL_C_ULONG:
      return std::to_string(LoadUnaligned<uint32_t>(value));
    case SQL_C_USHORT:
      return std::to_string(LoadUnaligned<uint16_t>(value));
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
      return std::to_string(LoadUnaligned<uint8_t>(value));
    case SQL_C_UBIGINT:
      return std::to_string(LoadUnaligned<uint64_t>(value));
    default:
      // The signed integer types go through CValueInt64.
      return std::to_string(CValueInt64(cType, value, size));
  }
}

int64_t CValueInt64(SQLSMALLINT cType, const void* value, size_t size) {
  // A short buffer reads as 0.
  if (size < CTypeSize(cType)) return 0;
  switch (cType) {
    case SQL_C_SLONG:
    case SQL_C_LONG:
      return LoadUnaligned<int32_t>(value);
    case SQL_C_ULONG:
      return LoadUnaligned<uint32_t>(value);
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
      return LoadUnaligned<int16_t>(value);
    case SQL_C_USHORT:
      return LoadUnaligned<uint16_t>(value);
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
      return LoadUnaligned<int8_t>(value);
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
      return LoadUnaligned<uint8_t>(value);
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
      return LoadUnaligned<int64_t>(value);
    default:
      return 0;
  }
}

double CValueDouble(SQLSMALLINT cType, const void* value, size_t size) {
  if (size < CTypeSize(cType)) return 0;
  switch (cType) {
    case SQL_C_FLOAT:
      return LoadUnaligned<float>(value);
    case SQL_C_DOUBLE:
      return LoadUnaligned<double>(value);
    default:
      return IsIntegerCType(cType) ? static_cast<double>(CValueInt64(cType, value, size)) : 0;
  }
}

int32_t CValueInteger(SQLSMALLINT cType, const void* value, size_t size) {
  if (cType == SQL_C_FLOAT || cType == SQL_C_DOUBLE) {
    // nearbyint uses the current rounding mode; in the default mode, 2.5 becomes 2 and 3.5 becomes
    // 4.
    double d = std::nearbyint(CValueDouble(cType, value, size));  // halves to even
    // NaN and anything outside the int64 range fail this test and give 0. Within range, the value
    // goes through int64 and uint32 to keep its low 32 bits, so 3000000000.0 becomes -1294967296.
    if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(d)));
  }
  return static_cast<int32_t>(static_cast<uint32_t>(CValueInt64(cType, value, size)));
}

TSqlTimeStamp CValueTimeStamp(SQLSMALLINT cType, const void* value, size_t size) {
  // Starting from the zero timestamp means a date keeps the time 00:00:00 and a time keeps the
  // zero timestamp's date.
  TSqlTimeStamp ts = kZeroTimeStamp;
  // Unknown types have a CTypeSize of 0, so they pass this test and reach the default case.
  if (size < CTypeSize(cType)) return ts;
  switch (cType) {
    case SQL_C_TYPE_DATE: {
      auto d = LoadUnaligned<SQL_DATE_STRUCT>(value);
      ts.year = d.year;
      ts.month = d.month;
      ts.day = d.day;
      break;
    }
    case SQL_C_TYPE_TIME: {
      auto t = LoadUnaligned<SQL_TIME_STRUCT>(value);
      ts.hour = t.hour;
      ts.minute = t.minute;
      ts.second = t.second;
      break;
    }
    case SQL_C_TYPE_TIMESTAMP:
      ts = LoadUnaligned<TSqlTimeStamp>(value);
      break;
    default:
      break;
  }
  return ts;
}

bool TextToDouble(std::string_view text, double& value) {
  std::string_view s = StripBlanks(text);
  bool negative = false;
  // The sign is taken off here because from_chars rejects a leading '+'. It is put back on the
  // result later.
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Digits with an optional point and exponent; no hex, no inf or nan.
  size_t i = 0, digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  // A lone "." or an empty string has no digits and fails.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++expDigits;
    // An 'e' with no digits after it, as in "1e", is rejected.
    if (expDigits == 0) return false;
  }
  // This check rejects trailing text, and also "inf", "nan" and hex, before from_chars could
  // accept them.
  if (i != s.size()) return false;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Values out of double range come back as result_out_of_range and fail. For example, "  -1.5e3 "
  // parses as 1500 and is stored as -1500.
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  value = negative ? -v : v;
  return true;
}

bool TextToInt64(std::string_view text, int64_t& value) {
  std::string_view s = StripBlanks(text);
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    // The '+' must be followed directly by a digit, so "+-5" and "+" fail. from_chars accepts a
    // '-' but not a '+'.
    if (s.empty() || s.front() < '0' || s.front() > '9') return false;
  }
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Overflow or trailing characters fail, and value is left unchanged.
  if (ec != std::errc() || end != s.data() + s.size()) return false;
  value = v;
  return true;
}

size_t TextToCValue(SQLSMALLINT cType, std::string_view text, void* buffer, size_t size) {
  if (!buffer) return 0;
  switch (cType) {
    case SQL_C_CHAR: {
      if (size == 0) return 0;
      // Keeps one byte for the terminator. For example, "hello" into 4 bytes stores "hel\0" and
      // returns 3.
      size_t n = std::min(text.size(), size - 1);
      std::memcpy(buffer, text.data(), n);
      static_cast<char*>(buffer)[n] = '\0';
      return n;
    }
    case SQL_C_BINARY: {
      // Binary data is not terminated and may fill the whole buffer.
      size_t n = std::min(text.size(), size);
      std::memcpy(buffer, text.data(), n);
      return n;
    }
    default:
      break;
  }
  // Fixed-size types need room for the whole value. From here on, every path returns 0.
  if (size < CTypeSize(cType)) return 0;
  switch (cType) {
    case SQL_C_FLOAT: {
      double v;
      // The range test comes before the narrowing cast, so a double too large for a float stores
      // nothing.
      if (TextToDouble(text, v) && std::fabs(v) <= std::numeric_limits<float>::max())
        Store<float>(buffer, static_cast<float>(v));
      break;
    }
    case SQL_C_DOUBLE: {
      double v;
      if (TextToDouble(text, v)) Store<double>(buffer, v);
      break;
    }
    case SQL_C_SLONG:
    case SQL_C_LONG:
      StoreInteger<int32_t>(text, buffer);
      break;
    case SQL_C_ULONG:
      StoreInteger<uint32_t>(text, buffer);
      break;
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
      StoreInteger<int16_t>(text, buffer);
      break;
    case SQL_C_USHORT:
      StoreInteger<uint16_t>(text, buffer);
      break;
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
      StoreInteger<int8_t>(text, buffer);
      break;
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
      StoreInteger<uint8_t>(text, buffer);
      break;
    case SQL_C_SBIGINT:
      StoreInteger<int64_t>(text, buffer);
      break;
    case SQL_C_UBIGINT:
      StoreInteger<uint64_t>(text, buffer);
      break;
    case SQL_C_TYPE_DATE: {
      if (text.size() < 10) break;
      // Loads the current contents first, so parts after one that fails to parse keep their
      // previous values.
      auto d = LoadUnaligned<SQL_DATE_STRUCT>(buffer);
      ParseDate(text, d);
      Store(buffer, d);
      break;
    }
    case SQL_C_TYPE_TIME: {
      if (text.size() < 8) break;
      auto t = LoadUnaligned<SQL_TIME_STRUCT>(buffer);
      // Checks only the length of 8; the separators are not looked at.
      ParseTime(text, 0, t.hour, t.minute, t.second);
      Store(buffer, t);
      break;
    }
    case SQL_C_TYPE_TIMESTAMP: {
      if (text.size() < 21) break;
      auto ts = LoadUnaligned<TSqlTimeStamp>(buffer);
      // The date parts start from the buffer's current values, so a failed part leaves the old one
      // in place.
      SQL_DATE_STRUCT d{ts.year, ts.month, ts.day};
      bool ok = ParseDate(text, d);
      ts.year = d.year;
      ts.month = d.month;
      ts.day = d.day;
      int64_t fraction;
      // The time is parsed only when the date succeeded, and the fraction only when both did. The
      // fraction runs from index 20 to the end of the text, within [0, UINT32_MAX].
      if (ok && ParseTime(text, 11, ts.hour, ts.minute, ts.second) &&
          Part(text, 20, std::string_view::npos, 0, UINT32_MAX, fraction))
        ts.fraction = static_cast<SQLUINTEGER>(fraction);
      Store(buffer, ts);
      break;
    }
    default:
      break;
  }
  return 0;
}

}  // namespace quorvel
