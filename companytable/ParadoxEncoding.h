#pragma once
// The byte encodings of Paradox record values: numbers big-endian with the sign bit
// flipped (negative doubles fully complemented), all-zero bytes meaning blank, and the
// day numbering of dates (1 January of year 1 is day 1, proleptic Gregorian).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace selvar {

namespace pxenc {

// An integer field of 1 to 8 bytes; nullopt when blank.
std::optional<int64_t> DecodeInteger(std::string_view bytes);
// The bytes of value in a field of width bytes; the caller keeps value within range.
std::string EncodeInteger(int64_t value, size_t width);

// An 8-byte floating-point field; nullopt when blank or not 8 bytes.
std::optional<double> DecodeDouble(std::string_view bytes);
std::string EncodeDouble(double value);

struct CivilDate {
  int64_t year;
  int month;  // 1..12
  int day;    // 1..31
};

CivilDate DateFromDays(int64_t days);
// Day number of a date; nullopt for a month or day out of range.
std::optional<int64_t> DaysFromDate(int64_t year, int month, int day);

constexpr int64_t kMsPerDay = 86400000;

}  // namespace pxenc

}  // namespace selvar
