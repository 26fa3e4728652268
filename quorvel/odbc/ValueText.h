#pragma once
// Conversions between buffered ODBC C-type values and text, as the statement's typed
// getters and setters use them. Every function takes the size of the value it may touch
// and never reads or writes past it.
#include <sqltypes.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quorvel {

using TSqlTimeStamp = SQL_TIMESTAMP_STRUCT;
// 1899-12-30 00:00:00.000000000: what a NULL or non-temporal value reads as.
inline constexpr TSqlTimeStamp kZeroTimeStamp = {1899, 12, 30, 0, 0, 0, 0};

// A value of type T read from a buffer that need not be aligned for it.
template <class T>
T LoadUnaligned(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Bytes of one value of a fixed-size C type; 0 for character, binary and unknown types.
size_t CTypeSize(SQLSMALLINT cType);
bool IsIntegerCType(SQLSMALLINT cType);

// Scientific notation in 23 characters: sign or blank, digit, point, 14 digits, "E",
// exponent sign, 4 digits (1.5 gives " 1.50000000000000E+0000").
std::string FloatText(double value);
// "yyyy-mm-dd", "hh:mm:ss", "yyyy-mm-dd hh:mm:ss.fffffffff"; one-digit numbers get a
// leading zero, the fraction is padded to 9 digits.
std::string DateText(const SQL_DATE_STRUCT& d);
std::string TimeText(const SQL_TIME_STRUCT& t);
std::string TimeStampText(const TSqlTimeStamp& ts);

// The text of a fixed-size value of `cType` held in `value` (`size` bytes): numbers,
// dates and times as above; empty for other types or a short buffer.
std::string CValueText(SQLSMALLINT cType, const void* value, size_t size);
// The value as a double: floating and integer types (8-, 16- and 32-bit unsigned types as
// unsigned, both 64-bit types as signed); 0 for anything else.
double CValueDouble(SQLSMALLINT cType, const void* value, size_t size);
// The value as a 32-bit integer: floats rounded half to even (0 when out of any integer
// range), unsigned 32-bit values above 2147483647 wrap, 64-bit values keep their low 32 bits.
int32_t CValueInteger(SQLSMALLINT cType, const void* value, size_t size);
// The 64-bit integer types in full; 0 otherwise.
int64_t CValueInt64(SQLSMALLINT cType, const void* value, size_t size);
// Date, time and timestamp values; every other type gives the zero timestamp.
TSqlTimeStamp CValueTimeStamp(SQLSMALLINT cType, const void* value, size_t size);

// Numbers as text: blanks around them are allowed, nothing else. False when the text is
// not a number (or does not fit).
bool TextToDouble(std::string_view text, double& value);
bool TextToInt64(std::string_view text, int64_t& value);

// Stores `text` as a value of `cType` into `buffer` (`size` bytes). Character text is cut to
// size - 1 bytes and terminated, binary bytes are cut to `size`; returns the bytes stored for
// those two types. Numbers that do not parse or fit leave the buffer unchanged. Dates need 10
// characters (year 1-4, month 6-7, day 9-10), times 8 (hour 1-2, minute 4-5, second 7-8),
// timestamps 21 (time at 12-19, fraction from 21 on); separators are not looked at, a
// shorter text stores nothing, and a part that is not a number stops the conversion there.
size_t TextToCValue(SQLSMALLINT cType, std::string_view text, void* buffer, size_t size);

}  // namespace quorvel
