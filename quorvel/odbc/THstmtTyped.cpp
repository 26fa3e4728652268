// THstmt: the cores of the checked typed reads and of the copying parameter binds.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

#include <quorvel/framework/Text.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THstmt.h>

namespace quorvel {

namespace {

// Names a C type for error messages; any type not listed here, such as every integer type, reads
// as "integer".
std::string TypeName(SQLSMALLINT cType) {
  switch (cType) {
    case SQL_C_TYPE_DATE:
      return "date";
    case SQL_C_TYPE_TIME:
      return "time";
    case SQL_C_TYPE_TIMESTAMP:
      return "timestamp";
    case SQL_C_BINARY:
      return "binary";
    case SQL_C_CHAR:
      return "text";
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
      return "floating-point";
    default:
      return "integer";
  }
}

// For example, (true, 32) gives "a 32-bit integer" and (false, 16) gives "an unsigned 16-bit
// integer".
std::string IntegerName(bool isSigned, int bits) {
  return std::string(isSigned ? "a " : "an unsigned ") + std::to_string(bits) + "-bit integer";
}

// With no format given, std::to_chars writes the shortest text that reads back as the same double,
// so 0.1 prints as "0.1".
std::string DoubleText(double d) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, d).ptr;
  return std::string(text, end);
}

// Empty text fails, and so does any sign, blank or point, so Number accepts only plain decimal
// digits.
bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Since IsDigits has already passed, from_chars uses up the whole text; it fails only when the
// value does not fit in T.
template <class T>
bool Number(std::string_view s, T& value) {
  return IsDigits(s) && std::from_chars(s.data(), s.data() + s.size(), value).ec == std::errc();
}

// Without blanks and control characters at either end.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// "hh:mm:ss" with an optional fraction of up to 9 digits (in nanoseconds); ranges unchecked.
bool ParseClock(std::string_view text, unsigned& hour, unsigned& minute, unsigned& second,
                unsigned& fraction) {
  // The fields sit at fixed positions with two digits each, so "7:05:00" fails while "07:05:00"
  // passes.
  if (text.size() < 8 || text[2] != ':' || text[5] != ':' || !Number(text.substr(0, 2), hour) ||
      !Number(text.substr(3, 2), minute) || !Number(text.substr(6, 2), second))
    return false;
  // A fraction needs a point and one to nine digits: "12:00:00." fails on the empty digits.
  if (text.size() > 8) {
    const std::string_view digits = text.substr(9);
    if (text[8] != '.' || digits.size() > 9 || !Number(digits, fraction)) return false;
    // Scales the fraction to nanoseconds: ".5" reads as 5 and is multiplied by 10 eight times,
    // giving 500000000.
    for (size_t i = digits.size(); i < 9; ++i) fraction *= 10;
  }
  return true;
}

// For 01:02:03.5 this gives (62 * 60 + 3) = 3723 seconds, which is 3723000000000 ns, plus
// 500000000 for a total of 3723500000000.
int64_t NanosecondsOfDay(unsigned hour, unsigned minute, unsigned second, unsigned fraction) {
  return ((hour * 60 + minute) * 60 + second) * int64_t{1000000000} + fraction;
}

// "yyyy-mm-dd", optionally followed by " hh:mm:ss" (or "T") and a fraction of up to 9 digits.
bool ParseTimeStamp(std::string_view text, TSqlTimeStamp& ts) {
  text = Trimmed(text);
  // Zeroed first, so a failed parse leaves an all-zero timestamp.
  ts = TSqlTimeStamp{};
  int year = 0;
  unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
  // The year must be four plain digits, so no sign or fifth digit can be written.
  if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !Number(text.substr(0, 4), year) ||
      !Number(text.substr(5, 2), month) || !Number(text.substr(8, 2), day))
    return false;
  // The date may stand alone, or a single ' ' or 'T' at index 10 introduces the clock text from
  // index 11.
  if (text.size() > 10 && ((text[10] != ' ' && text[10] != 'T') ||
                            !ParseClock(text.substr(11), hour, minute, second, fraction)))
    return false;
  // The checks here are loose. Day is checked against 31 without regard to month, and second up to
  // 61. ReadInstant later applies the calendar and the stricter second limit.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 61)
    return false;
  ts = TSqlTimeStamp{static_cast<SQLSMALLINT>(year), static_cast<SQLUSMALLINT>(month),
                     static_cast<SQLUSMALLINT>(day), static_cast<SQLUSMALLINT>(hour),
                     static_cast<SQLUSMALLINT>(minute), static_cast<SQLUSMALLINT>(second),
                     fraction};
  return true;
}

// "hh:mm:ss" with an optional fraction of up to 9 digits, as nanoseconds of the day.
bool ParseTime(std::string_view text, int64_t& nanoseconds) {
  // Stricter than ParseTimeStamp: seconds stop at 59.
  text = Trimmed(text);
  unsigned hour = 0, minute = 0, second = 0, fraction = 0;
  if (!ParseClock(text, hour, minute, second, fraction) || hour > 23 || minute > 59 || second > 59)
    return false;
  nanoseconds = NanosecondsOfDay(hour, minute, second, fraction);
  return true;
}

}  // namespace

// --- Reads ---

std::string THstmt::ColumnLabel(int column) {
  // Columns are 1-based, so the caller must pass a column that has already been checked.
  return "column " + std::to_string(column) + " (" + colNames_[column - 1] + ")";
}

// Accepts a column only when Col returns a record, a row only within 1..min(rowsFetched_,
// boundRows_), and a row whose status is neither error nor no-row. With boundRows_ 10 and
// rowsFetched_ 3, row 4 throws even though its buffer slot exists.
const TColumnRec& THstmt::CheckedColumn(int column, int row) {
  const TColumnRec* c = Col(column);
  if (!c)
    throw EQuorvel("Column " + std::to_string(column) + " is out of range: the result has " +
                   std::to_string(cols_.size()) + " columns.");
  if (row < 1 || static_cast<SQLULEN>(row) > std::min<SQLULEN>(rowsFetched_, boundRows_))
    throw EQuorvel("Row " + std::to_string(row) + " is not in the fetched row set of " +
                   std::to_string(rowsFetched_) + " rows.");
  const SQLUSMALLINT status = rowStatus_[static_cast<size_t>(row - 1)];
  if (status == SQL_ROW_ERROR || status == SQL_ROW_NOROW)
    throw EQuorvel("Row " + std::to_string(row) + " of the row set was not fetched.");
  return *c;
}

// Reads a long column through ReadLong into the column's stream and copies the stream into value;
// returns false for NULL.
bool THstmt::LongText(int column, int row, std::string& value) {
  // Without positioning, a row set holds no long values beyond what the driver sent.
  if (boundRows_ > 1 && !(cursorCaps_ & SQL_CA1_POS_POSITION))
    throw EQuorvel("The long value of " + ColumnLabel(column) +
                   " cannot be read from a row set on this cursor.");
  TColumnRec& c = cols_[static_cast<size_t>(column - 1)];
  const SQLLEN length = ReadLong(c, column, row);
  // The length goes into the first indicator slot, whichever row was read.
  c.indicator[0] = length;
  if (length == SQL_NULL_DATA) return false;
  value.assign(c.stream->Memory(), static_cast<size_t>(c.stream->Size()));
  return true;
}

// For SQL_C_CHAR, one byte of each element is kept for the terminating null, so an elemSize of 11
// holds 10 characters. An indicator of 12 then throws "cut to 10 bytes of 12". SQL_NO_TOTAL, where
// the driver gave no full length, also counts as cut. A negative indicator gives length 0.
void THstmt::CheckedText(int column, SQLLEN indicator, size_t& length) {
  const TColumnRec& c = cols_[static_cast<size_t>(column - 1)];
  const SQLLEN room = static_cast<SQLLEN>(c.cType == SQL_C_CHAR ? c.elemSize - 1 : c.elemSize);
  if (indicator == SQL_NO_TOTAL || indicator > room)
    throw EQuorvel("The value of " + ColumnLabel(column) + " was cut to " + std::to_string(room) +
                   " bytes" +
                   (indicator == SQL_NO_TOTAL ? std::string(".")
                                              : " of " + std::to_string(indicator) + "."));
  length = static_cast<size_t>(std::max<SQLLEN>(indicator, 0));
}

// Splits the value into sign and magnitude so that signed and unsigned callers can each check
// their own limits. isSigned and bits only shape the messages. Returns false for NULL and throws
// for values that are not whole numbers.
bool THstmt::ReadInteger(int column, int row, bool isSigned, int bits, bool& negative,
                         uint64_t& magnitude) {
  const TColumnRec& c = CheckedColumn(column, row);
  const size_t r = static_cast<size_t>(row - 1);
  negative = false;
  magnitude = 0;
  auto take = [&](int64_t v) {
    negative = v < 0;
    // Negating in unsigned arithmetic lets INT64_MIN give a magnitude of 9223372036854775808
    // without signed overflow.
    magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  };
  auto tooLarge = [&](const std::string& text) {
    return EQuorvel("The value " + text + " of " + ColumnLabel(column) + " does not fit in " +
                    IntegerName(isSigned, bits) + ".");
  };
  std::string text;
  if (c.isLong) {
    // A long column is read as an integer only when it holds text; its text then goes to the
    // parsing below.
    if (c.cType != SQL_C_CHAR)
      throw EQuorvel("The binary " + ColumnLabel(column) + " does not read as an integer.");
    if (!LongText(column, row, text)) return false;
  } else {
    if (!c.value) throw EQuorvel("The value of " + ColumnLabel(column) + " has no buffer.");
    const SQLLEN indicator = c.indicator[r];
    if (indicator == SQL_NULL_DATA) return false;
    // The buffer holds rows one after another, each elemSize bytes wide.
    const char* p = c.value + r * c.elemSize;
    switch (c.cType) {
      case SQL_C_SLONG:
        take(LoadUnaligned<int32_t>(p));
        return true;
      case SQL_C_SSHORT:
        take(LoadUnaligned<int16_t>(p));
        return true;
      case SQL_C_STINYINT:
        take(LoadUnaligned<int8_t>(p));
        return true;
      case SQL_C_SBIGINT:
        take(LoadUnaligned<int64_t>(p));
        return true;
      // The unsigned cases leave negative false.
      case SQL_C_ULONG:
        magnitude = LoadUnaligned<uint32_t>(p);
        return true;
      case SQL_C_USHORT:
        magnitude = LoadUnaligned<uint16_t>(p);
        return true;
      case SQL_C_UTINYINT:
      case SQL_C_BIT:
        magnitude = LoadUnaligned<uint8_t>(p);
        return true;
      case SQL_C_UBIGINT:
        magnitude = LoadUnaligned<uint64_t>(p);
        return true;
      case SQL_C_FLOAT:
      case SQL_C_DOUBLE: {
        const double d = c.cType == SQL_C_FLOAT ? LoadUnaligned<float>(p) : LoadUnaligned<double>(p);
        // Only finite whole numbers pass: 3.0 gives 3, while 3.5 and NaN throw.
        if (!std::isfinite(d) || d != std::trunc(d))
          throw EQuorvel("The value " + DoubleText(d) + " of " + ColumnLabel(column) +
                         " is not an integer.");
        // 18446744073709551616.0 is 2^64. Any magnitude below it fits in uint64_t, so the
        // conversion below is defined.
        if (d <= -18446744073709551616.0 || d >= 18446744073709551616.0) throw tooLarge(DoubleText(d));
        negative = d < 0;
        magnitude = static_cast<uint64_t>(negative ? -d : d);
        return true;
      }
      // Text leaves the switch and goes to the shared parsing after it.
      case SQL_C_CHAR: {
        size_t length = 0;
        CheckedText(column, indicator, length);
        text.assign(p, length);
        break;
      }
      default:
        throw EQuorvel("The " + TypeName(c.cType) + " " + ColumnLabel(column) +
                       " does not read as an integer.");
    }
  }
  // Text: an optional sign and digits, blanks around them allowed.
  std::string_view t = text;
  while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.remove_prefix(1);
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= ' ') t.remove_suffix(1);
  // Blanks at both ends were trimmed above. One leading '-' or '+' is then split off; "- 5" fails
  // because the blank falls inside the digits.
  negative = !t.empty() && t.front() == '-';
  const std::string_view digits = !t.empty() && (t.front() == '-' || t.front() == '+') ? t.substr(1) : t;
  if (!IsDigits(digits))
    throw EQuorvel("The text '" + text + "' of " + ColumnLabel(column) + " is not an integer.");
  // from_chars into uint64_t fails above 18446744073709551615; the trimmed text is quoted in the
  // message.
  if (std::from_chars(digits.data(), digits.data() + digits.size(), magnitude).ec != std::errc())
    throw tooLarge(std::string(t));
  // "-0" reads as plain zero, so ReadUnsigned does not reject it as negative.
  if (magnitude == 0) negative = false;
  return true;
}

// Checks the magnitude against the bound for its sign. With min -128 and max 127, a negative limit
// is 128, so -128 fits and -129 throws.
bool THstmt::ReadSigned(int column, int row, int64_t min, int64_t max, int bits, int64_t& value) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ReadInteger(column, row, true, bits, negative, magnitude)) return false;
  const uint64_t limit = negative ? 0 - static_cast<uint64_t>(min) : static_cast<uint64_t>(max);
  if (magnitude > limit)
    throw EQuorvel("The value " + std::string(negative ? "-" : "") + std::to_string(magnitude) +
                   " of " + ColumnLabel(column) + " does not fit in " + IntegerName(true, bits) + ".");
  // Negating in unsigned arithmetic and converting back gives the negative value; a magnitude of
  // 2^63 becomes INT64_MIN.
  value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// Any negative value left after ReadInteger is nonzero, because -0 was already cleared, so every
// negative value throws here.
bool THstmt::ReadUnsigned(int column, int row, uint64_t max, int bits, uint64_t& value) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ReadInteger(column, row, false, bits, negative, magnitude)) return false;
  if (negative || magnitude > max)
    throw EQuorvel("The value " + std::string(negative ? "-" : "") + std::to_string(magnitude) +
                   " of " + ColumnLabel(column) + " does not fit in " + IntegerName(false, bits) + ".");
  value = magnitude;
  return true;
}

// Reads double and float buffers directly. Text is parsed through TextToDouble, and integer types
// go through ReadInteger. Any other type throws.
bool THstmt::ReadDouble(int column, int row, double& value) {
  const TColumnRec& c = CheckedColumn(column, row);
  const size_t r = static_cast<size_t>(row - 1);
  if (c.value && !c.isLong) {
    if (c.indicator[r] == SQL_NULL_DATA) return false;
    const char* p = c.value + r * c.elemSize;
    if (c.cType == SQL_C_DOUBLE) {
      value = LoadUnaligned<double>(p);
      return true;
    }
    if (c.cType == SQL_C_FLOAT) {
      value = LoadUnaligned<float>(p);
      return true;
    }
  }
  // Both long and short text columns are handled here, since ReadText covers both.
  if (c.cType == SQL_C_CHAR) {
    std::string text;
    if (!ReadText(column, row, text)) return false;
    if (!TextToDouble(text, value))
      throw EQuorvel("The text '" + text + "' of " + ColumnLabel(column) + " is not a number.");
    return true;
  }
  if (!IsIntegerCType(c.cType))
    throw EQuorvel("The " + TypeName(c.cType) + " " + ColumnLabel(column) +
                   " does not read as a number.");
  bool negative = false;
  uint64_t magnitude = 0;
  if (!ReadInteger(column, row, true, 64, negative, magnitude)) return false;
  // Integers beyond 2^53 may have no double of their own.
  const double d = static_cast<double>(magnitude);
  if (d >= 18446744073709551616.0 || static_cast<uint64_t>(d) != magnitude)
    throw EQuorvel("The value " + std::string(negative ? "-" : "") + std::to_string(magnitude) +
                   " of " + ColumnLabel(column) + " has no exact double.");
  value = negative ? -d : d;
  return true;
}

// Returns the column as text, whatever its C type. Returns false for NULL. Binary columns are
// copied byte for byte, and numbers and date or time structs are formatted.
bool THstmt::ReadText(int column, int row, std::string& value) {
  const TColumnRec& c = CheckedColumn(column, row);
  if (c.isLong) return LongText(column, row, value);
  if (!c.value) throw EQuorvel("The value of " + ColumnLabel(column) + " has no buffer.");
  const size_t r = static_cast<size_t>(row - 1);
  const SQLLEN indicator = c.indicator[r];
  if (indicator == SQL_NULL_DATA) return false;
  const char* p = c.value + r * c.elemSize;
  switch (c.cType) {
    case SQL_C_CHAR:
    case SQL_C_BINARY: {
      size_t length = 0;
      // Binary data also passes the cut check, but keeps its whole elemSize, since only SQL_C_CHAR
      // keeps a byte for the null.
      CheckedText(column, indicator, length);
      value.assign(p, length);
      return true;
    }
    case SQL_C_DOUBLE:
      value = DoubleText(LoadUnaligned<double>(p));
      return true;
    case SQL_C_FLOAT: {
      char text[32];
      value.assign(text, std::to_chars(text, text + sizeof text, LoadUnaligned<float>(p)).ptr);
      return true;
    }
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP:
      value = CValueText(c.cType, p, c.elemSize);
      return true;
    // Covers the integer types. NULL was handled above, so the result of ReadInteger can be
    // ignored; a C type it does not know makes it throw.
    default: {
      bool negative = false;
      uint64_t magnitude = 0;
      ReadInteger(column, row, true, 64, negative, magnitude);
      value = (negative ? "-" : "") + std::to_string(magnitude);
      return true;
    }
  }
}

// Timestamps are loaded directly, dates and times are converted by CValueTimeStamp, and text goes
// through ParseTimeStamp. The fields are not range-checked here.
bool THstmt::ReadTimeStamp(int column, int row, TSqlTimeStamp& value) {
  const TColumnRec& c = CheckedColumn(column, row);
  const size_t r = static_cast<size_t>(row - 1);
  switch (c.cType) {
    case SQL_C_TYPE_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TYPE_TIMESTAMP:
      if (!c.value || c.indicator[r] == SQL_NULL_DATA) return false;
      value = c.cType == SQL_C_TYPE_TIMESTAMP ? LoadUnaligned<TSqlTimeStamp>(c.value + r * c.elemSize)
                                              : CValueTimeStamp(c.cType, c.value + r * c.elemSize, c.elemSize);
      return true;
    case SQL_C_CHAR: {
      std::string text;
      if (!ReadText(column, row, text)) return false;
      if (!ParseTimeStamp(text, value))
        throw EQuorvel("The text '" + text + "' of " + ColumnLabel(column) + " is not a timestamp.");
      return true;
    }
    default:
      throw EQuorvel("The " + TypeName(c.cType) + " " + ColumnLabel(column) +
                     " does not read as a timestamp.");
  }
}

// Gives a date and time as days since the Unix epoch plus nanoseconds into that day. Time columns
// throw before any read, since they carry no date.
bool THstmt::ReadInstant(int column, int row, int64_t& days, int64_t& nanoseconds) {
  if (CheckedColumn(column, row).cType == SQL_C_TYPE_TIME)
    throw EQuorvel("The time " + ColumnLabel(column) + " has no date.");
  TSqlTimeStamp ts{};
  if (!ReadTimeStamp(column, row, ts)) return false;
  using namespace std::chrono;
  const year_month_day date{year(ts.year), month(ts.month), day(ts.day)};
  // year_month_day::ok rejects day 31 in a 30-day month and February 29 outside leap years. The
  // second limit here refuses the 60 and 61 that ParseTimeStamp lets through.
  if (!date.ok() || ts.hour > 23 || ts.minute > 59 || ts.second > 59 || ts.fraction > 999999999)
    throw EQuorvel("The value " + TimeStampText(ts) + " of " + ColumnLabel(column) +
                   " is not a valid date and time.");
  days = sys_days(date).time_since_epoch().count();
  nanoseconds = NanosecondsOfDay(ts.hour, ts.minute, ts.second, ts.fraction);
  return true;
}

// A value with a nonzero time of day throws, so a timestamp at exactly midnight reads as a date.
bool THstmt::ReadDate(int column, int row, int64_t& days) {
  int64_t nanoseconds = 0;
  if (!ReadInstant(column, row, days, nanoseconds)) return false;
  if (nanoseconds != 0)
    throw EQuorvel("The value of " + ColumnLabel(column) + " has a time of day: it is not a date.");
  return true;
}

// Takes text or a TIME struct. The struct has no fraction, so its result is always whole seconds.
bool THstmt::ReadTimeOfDay(int column, int row, int64_t& nanoseconds) {
  const TColumnRec& c = CheckedColumn(column, row);
  if (c.cType == SQL_C_CHAR) {
    std::string text;
    if (!ReadText(column, row, text)) return false;
    if (!ParseTime(text, nanoseconds))
      throw EQuorvel("The text '" + text + "' of " + ColumnLabel(column) +
                     " is not a time of day.");
    return true;
  }
  if (c.cType != SQL_C_TYPE_TIME)
    throw EQuorvel("The " + TypeName(c.cType) + " " + ColumnLabel(column) +
                   " does not read as a time of day.");
  const size_t r = static_cast<size_t>(row - 1);
  if (!c.value || c.indicator[r] == SQL_NULL_DATA) return false;
  const auto t = LoadUnaligned<SQL_TIME_STRUCT>(c.value + r * c.elemSize);
  if (t.hour > 23 || t.minute > 59 || t.second > 59)
    throw EQuorvel("The value " + TimeText(t) + " of " + ColumnLabel(column) +
                   " is not a time of day.");
  nanoseconds = NanosecondsOfDay(t.hour, t.minute, t.second, 0);
  return true;
}

// Both helpers only throw EQuorvel with the column label; neither returns.
void THstmt::RaiseUnfit(int column, const char* type) {
  throw EQuorvel("The value of " + ColumnLabel(column) + " does not fit in " + type + ".");
}

void THstmt::RaiseNull(int column) {
  throw EQuorvel("The value of " + ColumnLabel(column) + " is NULL.");
}

// --- Binds ---

std::unique_ptr<TParamRec> THstmt::NewParam(SQLUSMALLINT number, SQLSMALLINT cType,
                                            SQLSMALLINT sqlType, size_t rows, size_t width) {
  Trace("THstmt.Bind");
  // Every bind needs at least one row, because the record's buffers are sized by rows.
  if (rows == 0) throw EQuorvel("An empty parameter array cannot be bound.");
  // Rows must fit the int32_t arraySize. rows * width must stay at or below half of size_t's
  // range, so the product below cannot overflow.
  if (rows > static_cast<size_t>(std::numeric_limits<int32_t>::max()) ||
      width > (std::numeric_limits<size_t>::max() / 2) / rows)
    throw EQuorvel("The parameter array is too large to bind.");
  Init();
  auto rec = std::make_unique<TParamRec>();
  rec->number = number;
  rec->cType = cType;
  rec->sqlType = sqlType;
  rec->arraySize = static_cast<int32_t>(rows);
  rec->indicator = std::make_unique<SQLLEN[]>(rows);
  // At least one byte is allocated, so a zero width still gives a buffer. buffer points into copy,
  // and rec owns both.
  rec->copy.reset(new char[std::max<size_t>(rows * width, 1)]);
  rec->buffer = rec->copy.get();
  return rec;
}

void THstmt::BindNewParam(std::unique_ptr<TParamRec> rec, SQLULEN columnSize,
                          SQLSMALLINT decimalDigits, SQLLEN bufferLength) {
  // A new value makes the statement run again: the next Execute or Rows() starts on a closed
  // cursor, and the rows of the last run can no longer be read.
  if (executed_) {
    CheckRetCode(SQLFreeStmt(handle_, SQL_CLOSE));
    ReleaseColumns();
    executed_ = false;
  }
  // columnSize and decimalDigits are kept in the record as well as passed to the bind.
  rec->columnSize = columnSize;
  rec->decimalDigits = decimalDigits;
  // Bound first: when the driver refuses, the old record and its buffer stay in place.
  BindParamRecord(*rec, columnSize, decimalDigits, bufferLength);
  // The record is handed over only after the bind succeeded.
  StoreParam(std::move(rec));
}

// Fills paramNames_ through TranslatedSQL when it is empty. It then returns the 1-based number of
// each place the name appears, so a name at positions 2 and 5 gives {2, 5}. It throws when the
// name appears nowhere.
std::vector<SQLUSMALLINT> THstmt::ParamNumbers(std::string_view name) {
  if (paramNames_.Empty()) TranslatedSQL();
  std::vector<SQLUSMALLINT> numbers;
  for (int i = 0; i < paramNames_.Count(); ++i)
    if (SameText(paramNames_[i], name)) numbers.push_back(static_cast<SQLUSMALLINT>(i + 1));
  if (numbers.empty()) throw EQuorvel("Token " + UpperCase(name) + " not found in SQL statement.");
  return numbers;
}

}  // namespace quorvel
