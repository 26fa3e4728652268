/*
 * Converts between the framework's date encodings: calendar parts, TDateTime doubles, TTimeStamp
 * day and millisecond counts, milliseconds since year 1, and text. Calendar arithmetic rests on
 * DateToDays and DaysToDate, which work in TTimeStamp.Date numbers. TDateTime values pass through
 * DateTimeToTimeStamp, which rounds and range-checks them, before any decoding or text form.
 * Parsing uses the small Reader cursor, and each throwing function wraps a Try form or range check
 * with EConvertError.
 */
#include <quorvel/framework/DateTimeEncoding.h>

#include <cmath>
#include <cstdio>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/NumberText.h>
#include <quorvel/framework/Text.h>

namespace quorvel {

namespace {
// TTimeStamp.Date of 9999-12-31, the last date.
constexpr int32_t kLastDate = 3652059;
// Row 1 holds the leap-year lengths, picked by IsLeapYear in DaysInMonth.
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// TTimeStamp.Date of a valid date.
int32_t DateToDays(int year, int month, int day) {
  // Adds the days of earlier years and the leap days among them, then the days of this year. For
  // 1899-12-30: 1898 * 365 + 474 - 18 + 4 = 693230, plus 334 + 30 = 693594, which is kDateDelta.
  int days = day;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  int y = year - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 + days;
}

void DaysToDate(int32_t date, int& year, int& month, int& day) {
  // Peels off 400-year cycles (146097 days), centuries (36524), 4-year blocks (1461) and years
  // (365) from the zero-based day.
  int t = date - 1;
  const int y400 = t / 146097;
  t %= 146097;
  int y100 = t / 36524;
  // The last day of a 400-year cycle gives 4 centuries, and the last day of a leap block gives 4
  // years. Both are pulled back to 3 so the remainder becomes day 366. Day 146097: t = 146096,
  // y100 = 4 -> 3, t = 36524, y4 = 24, t = 1460, y1 = 4 -> 3, t = 365, year 400.
  if (y100 == 4) y100 = 3;
  t -= y100 * 36524;
  const int y4 = t / 1461;
  t %= 1461;
  int y1 = t / 365;
  if (y1 == 4) y1 = 3;
  t -= y1 * 365;
  year = y400 * 400 + y100 * 100 + y4 * 4 + y1 + 1;
  month = 1;
  while (t >= DaysInMonth(year, month)) t -= DaysInMonth(year, month++);
  day = t + 1;
}

[[noreturn]] void InvalidStamp(const TTimeStamp& stamp) {
  throw EConvertError(Format("'%d.%d' is not a valid timestamp",
                             {std::to_string(stamp.Date), std::to_string(stamp.Time)}));
}

[[noreturn]] void InvalidDateTime(TDateTime value) {
  throw EConvertError(Format("'%s' is not a valid date and time", {FloatToStr(value)}));
}

// A small reader over the text forms.
struct Reader {
  std::string_view s;
  size_t pos = 0;
  // Reads at most maxDigits digits and stops there, so a longer run leaves digits unread. No sign
  // is accepted, and false means no digit at all.
  bool Number(int maxDigits, int& value) {
    size_t start = pos;
    value = 0;
    while (pos < s.size() && pos - start < static_cast<size_t>(maxDigits) && s[pos] >= '0' &&
           s[pos] <= '9')
      value = value * 10 + (s[pos++] - '0');
    return pos > start;
  }
  bool Char(char c) {
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool AtEnd() const { return pos == s.size(); }
};

bool ReadTime(Reader& r, TDateTime& time) {
  int h = 0, n = 0, sec = 0, ms = 0;
  if (!r.Number(2, h) || !r.Char(':') || !r.Number(2, n)) return false;
  // Seconds and the fraction are optional. One to three fraction digits are scaled to
  // milliseconds.
  if (r.Char(':')) {
    if (!r.Number(2, sec)) return false;
    if (r.Char('.')) {
      size_t start = r.pos;
      if (!r.Number(3, ms)) return false;
      // ".05" reads 5 with two digits, and one step makes it 50.
      for (size_t digits = r.pos - start; digits < 3; ++digits) ms *= 10;
    }
  }
  return TryEncodeTime(h, n, sec, ms, time);
}
}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) { return kMonthDays[IsLeapYear(year) ? 1 : 0][month - 1]; }

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
      day > DaysInMonth(year, month))
    return false;
  // Counts days from 1899-12-30, so that day is 0 and earlier days are negative.
  result = DateToDays(year, month, day) - kDateDelta;
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
      msec > 999)
    return false;
  // 12:00 gives 43200000 ms, which is 0.5 of a day.
  result = ((hour * 60 + minute) * 60 + second) * 1000.0 + msec;
  result /= kMSecsPerDay;
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result))
    throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime result;
  if (!TryEncodeTime(hour, minute, second, msec, result))
    throw EConvertError("Invalid argument to time encode");
  return result;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
  DaysToDate(DateTimeToTimeStamp(value).Date, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& msec) {
  int32_t t = DateTimeToTimeStamp(value).Time;
  msec = t % 1000;
  t /= 1000;
  second = t % 60;
  t /= 60;
  minute = t % 60;
  hour = t / 60;
}

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  // A first cut that keeps the conversions below defined (NaN fails every comparison: the
  // value is at most kLastDate days away from 1899-12-30); the exact limits are checked on
  // the rounded day.
  if (!(std::fabs(value) <= kLastDate)) InvalidDateTime(value);
  const double whole = std::trunc(value);
  // The fraction is taken as a distance forward from the whole day, even for negative values:
  // -1.25 gives whole -1 (day 693593) and 21600000 ms, which is 06:00.
  int64_t ms = std::llround(std::fabs(value - whole) * kMSecsPerDay);
  int64_t days = static_cast<int64_t>(whole) + kDateDelta;
  if (ms >= kMSecsPerDay) {  // the fraction always counts forward in time
    ms -= kMSecsPerDay;
    ++days;
  }
  // Checked after rounding, so a value that rounds past 9999-12-31 also fails.
  if (days < 1 || days > kLastDate) InvalidDateTime(value);
  TTimeStamp stamp;
  stamp.Date = static_cast<int32_t>(days);
  stamp.Time = static_cast<int32_t>(ms);
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  if (stamp.Date < 1 || stamp.Time < 0 || stamp.Time >= kMSecsPerDay) InvalidStamp(stamp);
  const double days = stamp.Date - kDateDelta;
  const double time = static_cast<double>(stamp.Time) / kMSecsPerDay;
  // Mirrors the forward-counting fraction: day -1 with 21600000 ms gives -1 - 0.25 = -1.25.
  return days >= 0 ? days + time : days - time;
}

double TimeStampToMSecs(const TTimeStamp& stamp) {
  return static_cast<double>(stamp.Date) * kMSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  // Below one day, Date would be 0, and the upper bound keeps Date within int32. NaN fails the
  // first comparison.
  if (!(msecs >= kMSecsPerDay) || msecs >= 2147483647.0 * kMSecsPerDay)
    throw EConvertError(Format("'%s' is not a valid timestamp", {std::to_string(msecs)}));
  double days = std::floor(msecs / kMSecsPerDay);
  int64_t time = std::llround(msecs - days * kMSecsPerDay);
  // Rounding can reach a whole day, which is carried into the date.
  if (time >= kMSecsPerDay) {
    time -= kMSecsPerDay;
    days += 1;
  }
  TTimeStamp stamp;
  stamp.Date = static_cast<int32_t>(days);
  stamp.Time = static_cast<int32_t>(time);
  return stamp;
}

std::string DateToStr(TDateTime value) {
  int y, m, d;
  DecodeDate(value, y, m, d);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
  return text;
}

std::string TimeToStr(TDateTime value) {
  int h, n, s, ms;
  DecodeTime(value, h, n, s, ms);
  char text[24];
  if (ms)
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", h, n, s, ms);
  else
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, n, s);
  return text;
}

std::string DateTimeToStr(TDateTime value) {
  std::string text = DateToStr(value);
  // DateToStr and this check both round through DateTimeToTimeStamp, so a time that rounds to zero
  // is left out.
  if (DateTimeToTimeStamp(value).Time != 0) text += " " + TimeToStr(value);
  return text;
}

bool TryStrToDateTime(std::string_view text, TDateTime& result) {
  std::string trimmed = Trim(text);
  Reader r{trimmed};
  int first = 0;
  // The first number takes up to four digits. If a colon follows, it was an hour, and the whole
  // text is read again as a time.
  if (!r.Number(4, first)) return false;
  if (r.pos < trimmed.size() && trimmed[r.pos] == ':') {  // a time alone
    r.pos = 0;
    return ReadTime(r, result) && r.AtEnd();
  }
  // The separator found first must be used again between month and day. Month and day each take
  // one or two digits.
  char sep = r.pos < trimmed.size() ? trimmed[r.pos] : 0;
  int month = 0, day = 0;
  if ((sep != '-' && sep != '/') || !r.Char(sep) || !r.Number(2, month) || !r.Char(sep) ||
      !r.Number(2, day))
    return false;
  TDateTime date;
  if (!TryEncodeDate(first, month, day, date)) return false;
  if (r.AtEnd()) {
    result = date;
    return true;
  }
  // Date and time are joined by a blank or a 'T', after which any further blanks are skipped.
  if (!r.Char(' ') && !r.Char('T')) return false;
  while (r.Char(' ')) {
  }
  TDateTime time;
  if (!ReadTime(r, time) || !r.AtEnd()) return false;
  // Joins them as TimeStampToDateTime does, so the time counts forward from a negative date.
  result = date >= 0 ? date + time : date - time;
  return true;
}

TDateTime StrToDateTime(std::string_view text) {
  TDateTime result;
  if (!TryStrToDateTime(text, result))
    throw EConvertError(Format("'%s' is not a valid date and time", {std::string(text)}));
  return result;
}

}  // namespace quorvel
