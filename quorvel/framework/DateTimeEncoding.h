#pragma once
// The date and time encodings of the framework.
//
// TDateTime: days since 1899-12-30 as a double; the fraction is the time of day. Before
// that day the whole part counts back and the fraction still counts forward (-1.25 is
// 1899-12-29 06:00).
// TTimeStamp: Date = days since 1 January of year 1, plus one (0001-01-01 is 1,
// 1899-12-30 is 693594); Time = milliseconds since midnight.
// Field buffers hold a date as TTimeStamp.Date (32-bit), a time as TTimeStamp.Time
// (32-bit), a date-and-time as milliseconds since the start of year 1 (a double: Date
// times 86400000 plus Time).
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

using TDateTime = double;

struct TTimeStamp {
  int32_t Time = 0;  // milliseconds since midnight
  int32_t Date = 0;  // days since 0001-01-01, plus one
};

inline constexpr int32_t kDateDelta = 693594;  // TTimeStamp.Date of 1899-12-30
inline constexpr int32_t kMSecsPerDay = 86400000;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// Valid ranges: years 1 to 9999, hours 0-23, minutes and seconds 0-59, milliseconds 0-999.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
// Raise EConvertError for out-of-range parts.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec);
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec);

// Rounds to the millisecond; a time that rounds up to midnight moves to the next day.
// Raises EConvertError for a value whose day is not one of 0001-01-01 to 9999-12-31 (NaN
// and the infinities included); so do DecodeDate, DecodeTime and the text forms below.
TTimeStamp DateTimeToTimeStamp(TDateTime value);
// Raises EConvertError for a date below 1 or a time outside one day.
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
double TimeStampToMSecs(const TTimeStamp& stamp);
// Raises EConvertError for values below one day (no valid date).
TTimeStamp MSecsToTimeStamp(double msecs);

// Text forms: "yyyy-mm-dd", "hh:nn:ss" (with ".zzz" when the milliseconds are not zero),
// and both joined by a blank; DateTimeToStr leaves out a zero time.
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);
std::string DateTimeToStr(TDateTime value);
// Accepts the forms above (a date, a time, or both); surrounding blanks are ignored.
bool TryStrToDateTime(std::string_view text, TDateTime& result);
// Raises EConvertError "'%s' is not a valid date and time".
TDateTime StrToDateTime(std::string_view text);

}  // namespace quorvel
