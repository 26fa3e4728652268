/*
 * Checks the date and time conversions, which work in two encodings. TDateTime counts days from
 * 1899-12-30 as day 0 and keeps the time as a fraction of a day. TTimeStamp keeps a day number in
 * Date and the milliseconds since midnight in Time. Each test runs a table of cases in a loop,
 * with SCOPED_TRACE naming the failing case. The tests cover round trips through milliseconds,
 * range and validity errors, and the text forms for both printing and parsing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <quorvel/framework/DateTimeEncoding.h>
#include <quorvel/framework/Exception.h>

using namespace quorvel;

namespace {
// In every row the time stamp day number is the TDateTime value plus 693594: for 2010-01-01 that
// is 733773 − 40179, and for 0001-01-01 it is 1 − (−693593).
struct DateCase {
  int year, month, day;
  int32_t stampDate;  // TTimeStamp.Date
  double dateTime;    // TDateTime
};

TEST(DateTimeEncoding, DatesMapToDayNumbersAndBack) {
  const DateCase cases[] = {
      {1, 1, 1, 1, -693593},        {1899, 12, 30, 693594, 0},   {1899, 12, 29, 693593, -1},
      {1900, 1, 1, 693596, 2},      {1900, 3, 1, 693655, 61},  // 1900 is no leap year
      {2000, 2, 29, 730179, 36585},                            // 2000 is one
      {2010, 1, 1, 733773, 40179},  {2110, 1, 1, 770297, 76703}, {9999, 12, 31, 3652059, 2958465},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    TDateTime dt = EncodeDate(c.year, c.month, c.day);
    EXPECT_EQ(dt, c.dateTime);
    EXPECT_EQ(DateTimeToTimeStamp(dt).Date, c.stampDate);
    int y, m, d;
    DecodeDate(dt, y, m, d);
    // Packing year, month and day into one number makes a failure show a single readable date such
    // as 20100101.
    EXPECT_EQ(y * 10000 + m * 100 + d, c.year * 10000 + c.month * 100 + c.day);
  }
  // A shift by 36525 days is not always a hundred calendar years.
  EXPECT_EQ(EncodeDate(2050, 6, 15) - 36525, EncodeDate(1950, 6, 15));
  // 2100 is not a leap year, so going back 36525 days from 2100-03-01 lands on 2000-02-29 rather
  // than on 2000-03-01.
  EXPECT_EQ(EncodeDate(2100, 3, 1) - 36525, EncodeDate(2000, 2, 29));
}

// Time counts milliseconds, so half a day gives 43200000. For −1.25 the day is −1 (693593), and
// the .25 counts forward from that midnight to give 21600000. A value less than a millisecond
// short of 1.0 rounds to the next day at time 0. The milliseconds total is Date × 86400000 + Time.
TEST(DateTimeEncoding, TimeStampsAndMilliseconds) {
  struct Case {
    TDateTime value;
    int32_t date, time;
  };
  const Case cases[] = {
      {0, 693594, 0},
      {0.5, 693594, 43200000},
      {40179.5, 733773, 43200000},
      {-1.25, 693593, 21600000},        // before 1899-12-30 the fraction still counts forward
      {1.0 - 0.0000000001, 693595, 0},  // rounds up to the next midnight
      {EncodeTime(23, 59, 59, 999), 693594, 86399999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    TTimeStamp s = DateTimeToTimeStamp(c.value);
    EXPECT_EQ(s.Date, c.date);
    EXPECT_EQ(s.Time, c.time);
    double ms = TimeStampToMSecs(s);
    EXPECT_EQ(ms, double(c.date) * 86400000 + c.time);
    TTimeStamp back = MSecsToTimeStamp(ms);
    EXPECT_EQ(back.Date, c.date);
    EXPECT_EQ(back.Time, c.time);
  }
  // The initialiser gives Time first and Date second, so this is day 693593 at 06:00, which is
  // −1.25 again.
  EXPECT_EQ(TimeStampToDateTime({21600000, 693593}), -1.25);
}

// Rejected inputs are 29 February in the non-leap year 2001, year 0 and hour 24. Time stamps with
// Date 0, or with a Time of one full day, are also rejected, and so is 0 ms, which would fall on
// day 0.
TEST(DateTimeEncoding, InvalidValuesRaise) {
  EXPECT_THROW(EncodeDate(2001, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  EXPECT_THROW(TimeStampToDateTime({0, 0}), EConvertError);
  EXPECT_THROW(TimeStampToDateTime({86400000, 1}), EConvertError);
  EXPECT_THROW(MSecsToTimeStamp(0), EConvertError);
}

// Only the days of years 1 to 9999 have a time stamp; the rest, however far out, is a
// conversion error rather than some date.
TEST(DateTimeEncoding, ValuesOutsideTheDatesRaise) {
  // Besides NaN, the infinities and huge values, the list holds the exact edges: −693594 is the
  // day before 0001-01-01 (−693593), and 2958466 is the day after 9999-12-31. 2958465.9999999999
  // rounds up to that same following midnight.
  const double kInf = std::numeric_limits<double>::infinity();
  for (double value : {std::nan(""), kInf, -kInf, 1e300, -1e300, 9.3e18, -693594.0, 2958466.0,
                       2958465.9999999999}) {
    SCOPED_TRACE(value);
    EXPECT_THROW(DateTimeToTimeStamp(value), EConvertError);
    EXPECT_THROW(DateTimeToStr(value), EConvertError);
  }
  try {
    DateToStr(1e300);
    FAIL();
  } catch (const EConvertError& e) {
    // The error message quotes the value in its %g-style text form.
    EXPECT_EQ(e.Message(), "'1e+300' is not a valid date and time");
  }
  EXPECT_EQ(DateTimeToTimeStamp(-693593.0).Date, 1);
  // Half a day on each edge day still converts, so the range covers whole days, including their
  // times.
  EXPECT_EQ(DateTimeToStr(-693593.5), "0001-01-01 12:00:00");
  EXPECT_EQ(DateTimeToStr(2958465.5), "9999-12-31 12:00:00");
}

TEST(DateTimeEncoding, TextForms) {
  // A whole date prints without a time part, and milliseconds appear only when they are not zero,
  // as in "01:02:03.045".
  TDateTime noon = EncodeDate(2010, 1, 1) + EncodeTime(12, 0, 0, 0);
  EXPECT_EQ(DateToStr(noon), "2010-01-01");
  EXPECT_EQ(TimeToStr(noon), "12:00:00");
  EXPECT_EQ(DateTimeToStr(noon), "2010-01-01 12:00:00");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2010, 1, 1)), "2010-01-01");
  EXPECT_EQ(TimeToStr(EncodeTime(1, 2, 3, 45)), "01:02:03.045");

  struct Case {
    const char* text;
    bool ok;
    TDateTime value;
  };
  // Parsing accepts surrounding spaces, slashes, a 'T' separator, missing seconds, fractional
  // seconds and a time alone. It rejects impossible dates or hours, words and empty text, and in
  // those cases the value is not checked.
  const Case cases[] = {
      {"2010-01-01", true, EncodeDate(2010, 1, 1)},
      {" 2010/01/01 ", true, EncodeDate(2010, 1, 1)},
      {"2010-01-01 12:00", true, noon},
      {"2010-01-01T12:00:00.5", true, noon + 500.0 / 86400000},
      {"12:30:00", true, EncodeTime(12, 30, 0, 0)},
      {"1899-12-29 06:00", true, -1.25},
      {"2010-02-30", false, 0},
      {"2010-01-01 25:00", false, 0},
      {"yesterday", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TDateTime value = 0;
    EXPECT_EQ(TryStrToDateTime(c.text, value), c.ok);
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value);
    }
  }
  EXPECT_THROW(StrToDateTime("x"), EConvertError);
}
}  // namespace
