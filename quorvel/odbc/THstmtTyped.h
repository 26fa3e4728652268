/*
 * Reads buffered column values as requested C++ types, and binds C++ values or arrays of them as
 * statement parameters, copying the values so the caller's data need not outlive the call. Get<T>
 * first tries a direct copy from the fetched buffer when the column's C type is T's own. Otherwise
 * it falls back to a Read* method for the type; a NULL becomes std::nullopt for optional T and
 * RaiseNull otherwise. BindArray picks one of four layouts from the value type, fills a NewParam
 * record's copy buffer and indicators row by row, then hands it to BindNewParam. Bind wraps one
 * value as a one-row array, and the typed namespace supplies the traits and conversions both paths
 * use.
 */
#pragma once
// Checked typed values of the statement: Get<T> reads that raise instead of losing data, and
// Bind / BindArray that copy their values. THstmt.h includes it after the class.
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <ratio>
#include <string>
#include <string_view>
#include <type_traits>

#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TRowRange.h>

namespace quorvel {
namespace typed {

// Unwraps std::optional<T> to T; value tells Get and BindArray whether NULL is representable.
template <class T>
struct Optional : std::false_type {
  using Value = T;
};
template <class T>
struct Optional<std::optional<T>> : std::true_type {
  using Value = T;
};

// bool is excluded, so Get<bool> and Bind of a bool reach the unsupported static_assert rather
// than the integer path.
template <class T>
inline constexpr bool kInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;
// Matches std::string, std::string_view, const char* and anything else viewable as text.
template <class T>
inline constexpr bool kText = std::is_convertible_v<const T&, std::string_view>;
// Dependent false, so the static_asserts fire only when their branch is instantiated.
template <class>
inline constexpr bool kUnsupported = false;

template <class T>
inline constexpr bool kDate = std::is_same_v<T, std::chrono::year_month_day>;
template <class T>
struct SysTime : std::false_type {};
template <class D>
struct SysTime<std::chrono::sys_time<D>> : std::true_type {};
template <class T>
struct TimeOfDay : std::false_type {};
template <class D>
struct TimeOfDay<std::chrono::hh_mm_ss<D>> : std::true_type {
  using Duration = D;
};
// A time of day with a fraction of a second, bound as text ("hh:mm:ss.fff").
template <class T>
constexpr bool FractionalTime() {
  // hh_mm_ss<milliseconds> has width 3 and is bound as text; hh_mm_ss<seconds> has width 0 and
  // uses the SQL_TIME_STRUCT binding below.
  if constexpr (TimeOfDay<T>::value)
    return T::fractional_width > 0;
  else
    return false;
}

// How a fixed-size value is bound: the type it is stored as and its C and SQL types.
template <class T>
struct FixedParam;
// Examples: int16_t becomes int32_t (SQL_C_SLONG, SQL_INTEGER), uint32_t becomes int64_t
// (SQL_C_SBIGINT, SQL_BIGINT), uint64_t stays uint64_t (SQL_C_UBIGINT, SQL_BIGINT).
template <class T>
  requires kInteger<T>
struct FixedParam<T> {
  // Every integer is held by the narrowest of int32, int64 and uint64 that takes all its values.
  using Stored = std::conditional_t<
      std::is_signed_v<T>, std::conditional_t<(sizeof(T) <= 4), int32_t, int64_t>,
      std::conditional_t<(sizeof(T) <= 2), int32_t,
                         std::conditional_t<(sizeof(T) <= 4), int64_t, uint64_t>>>;
  static constexpr SQLSMALLINT cType = std::is_same_v<Stored, int32_t>   ? SQL_C_SLONG
                                       : std::is_same_v<Stored, int64_t> ? SQL_C_SBIGINT
                                                                         : SQL_C_UBIGINT;
  // Both 64-bit stored types declare SQL_BIGINT; only the C type tells them apart.
  static constexpr SQLSMALLINT sqlType = std::is_same_v<Stored, int32_t> ? SQL_INTEGER : SQL_BIGINT;
};
template <>
struct FixedParam<double> {
  using Stored = double;
  static constexpr SQLSMALLINT cType = SQL_C_DOUBLE;
  static constexpr SQLSMALLINT sqlType = SQL_DOUBLE;
};
template <>
struct FixedParam<TSqlTimeStamp> {
  using Stored = TSqlTimeStamp;
  static constexpr SQLSMALLINT cType = SQL_C_TYPE_TIMESTAMP;
  static constexpr SQLSMALLINT sqlType = SQL_TYPE_TIMESTAMP;
};

// The date is converted by DateStruct, which rejects invalid dates.
template <>
struct FixedParam<std::chrono::year_month_day> {
  using Stored = SQL_DATE_STRUCT;
  static constexpr SQLSMALLINT cType = SQL_C_TYPE_DATE;
  static constexpr SQLSMALLINT sqlType = SQL_TYPE_DATE;
};
// Any sys_time is bound exactly like TSqlTimeStamp, after TimeStampStruct converts it.
template <class D>
struct FixedParam<std::chrono::sys_time<D>> : FixedParam<TSqlTimeStamp> {};
// Used for whole-second times only; BindArray sends fractional ones as text before reaching
// FixedParam.
template <class D>
struct FixedParam<std::chrono::hh_mm_ss<D>> {
  using Stored = SQL_TIME_STRUCT;
  static constexpr SQLSMALLINT cType = SQL_C_TYPE_TIME;
  static constexpr SQLSMALLINT sqlType = SQL_TYPE_TIME;
};

// GNU 128-bit integer; __extension__ keeps pedantic builds quiet. It lets ExactDuration scale days
// to ticks without 64-bit overflow.
__extension__ typedef __int128 Int128;

// Days since 1970-01-01 and nanoseconds of that day as a D, when D holds them exactly.
template <class D>
bool ExactDuration(int64_t days, int64_t nanoseconds, D& out) {
  using P = typename D::period;
  static_assert(std::is_integral_v<typename D::rep> && std::ratio_less_equal_v<std::nano, P>,
                "std::chrono durations of integer ticks, no finer than nanoseconds");
  // Example: days 1, nanoseconds 1000, D microseconds: (86400000000000 + 1000) * 1000000 /
  // 1000000000 = 86400000001 ticks. With 500 nanoseconds the remainder is nonzero and the function
  // returns false.
  const Int128 numerator = (Int128{days} * 86400000000000 + nanoseconds) * P::den;
  const Int128 denominator = Int128{P::num} * 1000000000;
  if (numerator % denominator != 0) return false;
  const Int128 ticks = numerator / denominator;
  // Ticks that do not fit D's rep are rejected rather than wrapped.
  if (ticks < std::numeric_limits<typename D::rep>::min() ||
      ticks > std::numeric_limits<typename D::rep>::max())
    return false;
  out = D(static_cast<typename D::rep>(ticks));
  return true;
}

inline SQL_DATE_STRUCT DateStruct(const std::chrono::year_month_day& d) {
  // ok() rejects dates such as February 30.
  if (!d.ok()) throw EQuorvel("An invalid date cannot be bound.");
  // Years of year_month_day lie within ±32767, so the SQLSMALLINT cast keeps them.
  return {static_cast<SQLSMALLINT>(static_cast<int>(d.year())),
          static_cast<SQLUSMALLINT>(static_cast<unsigned>(d.month())),
          static_cast<SQLUSMALLINT>(static_cast<unsigned>(d.day()))};
}

template <class D>
TSqlTimeStamp TimeStampStruct(std::chrono::sys_time<D> t) {
  using namespace std::chrono;
  // Compared in days: the first and last day need not fit in D.
  const auto day = floor<days>(t);
  // year::min() and year::max() are the limits of std::chrono::year; outside them year_month_day
  // cannot represent the day.
  if (day < sys_days(year::min() / January / 1) || day > sys_days(year::max() / December / 31))
    throw EQuorvel("A point in time beyond the years " + std::to_string(int(year::min())) +
                   " to " + std::to_string(int(year::max())) + " cannot be bound.");
  const year_month_day date(day);
  // Since day is t floored to days, t - day is in [0, 24h), so hours fit 0 to 23.
  const hh_mm_ss time(t - day);
  const auto fraction = duration_cast<nanoseconds>(time.subseconds());
  // Example: a picosecond clock at 1500 ps casts to 1 ns, which differs from 1500 ps and raises.
  if (fraction != time.subseconds())
    throw EQuorvel("A point in time finer than nanoseconds cannot be bound.");
  // The date comes from sys_days, so DateStruct's ok() check passes here.
  const SQL_DATE_STRUCT d = DateStruct(date);
  return {d.year,
          d.month,
          d.day,
          static_cast<SQLUSMALLINT>(time.hours().count()),
          static_cast<SQLUSMALLINT>(time.minutes().count()),
          static_cast<SQLUSMALLINT>(time.seconds().count()),
          static_cast<SQLUINTEGER>(fraction.count())};
}

template <class D>
void CheckTimeOfDay(const std::chrono::hh_mm_ss<D>& t) {
  // Negative durations and those of 24 hours or more are rejected before formatting or storing.
  if (t.is_negative() || t.hours() >= std::chrono::hours(24))
    throw EQuorvel("A time of day outside 00:00:00 to 24:00:00 cannot be bound.");
}

// "hh:mm:ss.fff" with the fraction's own width (at most 9 digits).
template <class D>
std::string TimeOfDayText(const std::chrono::hh_mm_ss<D>& t) {
  // Keeps the text within the 24-byte buffer: 9 characters of "hh:mm:ss.", at most 9 digits and
  // the NUL.
  static_assert(std::chrono::hh_mm_ss<D>::fractional_width <= 9,
                "a time of day no finer than nanoseconds");
  CheckTimeOfDay(t);
  char text[24];
  const int width = std::chrono::hh_mm_ss<D>::fractional_width;
  // Example: hh_mm_ss<milliseconds> of 13 h 5 min 7.042 s gives "13:05:07.042"; the * takes the
  // digit count from width.
  const int n = std::snprintf(text, sizeof text, "%02d:%02d:%02d.%0*lld", int(t.hours().count()),
                              int(t.minutes().count()), int(t.seconds().count()), width,
                              static_cast<long long>(t.subseconds().count()));
  // n counts the characters written, without the NUL.
  return std::string(text, static_cast<size_t>(n));
}

// The value as the struct that FixedParam binds.
template <class S, class V>
S Stored(const V& v) {
  // Chrono values are converted with range checks; integers, doubles and TSqlTimeStamp are cast,
  // e.g. uint16_t to int32_t.
  if constexpr (kDate<V>) {
    return DateStruct(v);
  } else if constexpr (SysTime<V>::value) {
    return TimeStampStruct(v);
  } else if constexpr (TimeOfDay<V>::value) {
    CheckTimeOfDay(v);
    // Only whole-second hh_mm_ss values reach here from BindArray, so no fraction is dropped.
    return {static_cast<SQLUSMALLINT>(v.hours().count()),
            static_cast<SQLUSMALLINT>(v.minutes().count()),
            static_cast<SQLUSMALLINT>(v.seconds().count())};
  } else {
    return static_cast<S>(v);
  }
}

// Fractional digits a timestamp needs (0, 3, 6 or 9).
inline SQLSMALLINT FractionDigits(const TSqlTimeStamp& ts) {
  // fraction is in nanoseconds: 500000000 gives 3, 123456000 gives 6, 1 gives 9.
  return ts.fraction == 0 ? 0 : ts.fraction % 1000000 == 0 ? 3 : ts.fraction % 1000 == 0 ? 6 : 9;
}

}  // namespace typed

// Points at the fetched cell when column and row are in range, the column's C type is cType and
// the cell is not NULL. It returns nullptr otherwise, and the caller then takes the slow path.
inline const char* THstmt::PlainCell(int column, int row, SQLSMALLINT cType,
                                     SQLLEN& indicator) const {
  if (column < 1 || static_cast<size_t>(column) > cols_.size() || row < 1 ||
      static_cast<SQLULEN>(row) > rowsFetched_ || static_cast<size_t>(row) > boundRows_)
    return nullptr;
  const TColumnRec& c = cols_[static_cast<size_t>(column - 1)];
  const size_t r = static_cast<size_t>(row - 1);
  // Rows the driver marked as errors or as not returned have no usable buffer content.
  if (c.cType != cType || !c.value || rowStatus_[r] == SQL_ROW_ERROR ||
      rowStatus_[r] == SQL_ROW_NOROW)
    return nullptr;
  // Set before the NULL check, so a NULL cell also reports SQL_NULL_DATA here.
  indicator = c.indicator[r];
  // Each row's value sits elemSize bytes after the previous one.
  return indicator == SQL_NULL_DATA ? nullptr : c.value + r * c.elemSize;
}

template <class T>
T THstmt::Get(int column, int row) {
  using V = typename typed::Optional<T>::Value;
  // V is the value type itself, with std::optional removed.
  V value{};
  // The usual case inline: a value of the column's own C type.
  constexpr SQLSMALLINT plain = std::is_same_v<V, int32_t>         ? SQL_C_SLONG
                                : std::is_same_v<V, int64_t>       ? SQL_C_SBIGINT
                                : std::is_same_v<V, double>        ? SQL_C_DOUBLE
                                : std::is_same_v<V, TSqlTimeStamp> ? SQL_C_TYPE_TIMESTAMP
                                : std::is_same_v<V, std::string>   ? SQL_C_CHAR
                                                                   : 0;
  if constexpr (plain != 0) {
    SQLLEN indicator = 0;
    if (const char* p = PlainCell(column, row, plain, indicator)) {
      if constexpr (plain == SQL_C_CHAR) {
        // An indicator of elemSize or more means the text did not fit the buffer; for elemSize 11,
        // a 10-character text is taken here and longer ones go to ReadText.
        if (indicator >= 0 && static_cast<size_t>(indicator) < cols_[static_cast<size_t>(column - 1)].elemSize) {
          value.assign(p, static_cast<size_t>(indicator));
          return value;
        }
      } else {
        // memcpy, because the bound buffer need not be aligned for V.
        std::memcpy(&value, p, sizeof value);
        return value;
      }
    }
  }
  // Reached for NULL cells, other C types, out-of-range cells and non-plain V alike; each Read*
  // reports whether a value was present.
  bool present = false;
  if constexpr (typed::kInteger<V> && std::is_signed_v<V>) {
    int64_t v = 0;
    // Passes V's bounds and its bit width: digits plus the sign bit, 16 for int16_t.
    present = ReadSigned(column, row, std::numeric_limits<V>::min(), std::numeric_limits<V>::max(),
                         std::numeric_limits<V>::digits + 1, v);
    value = static_cast<V>(v);
  } else if constexpr (typed::kInteger<V>) {
    uint64_t v = 0;
    // For unsigned V, digits is already the bit width, e.g. 16 for uint16_t.
    present = ReadUnsigned(column, row, std::numeric_limits<V>::max(), std::numeric_limits<V>::digits, v);
    value = static_cast<V>(v);
  } else if constexpr (std::is_same_v<V, double>) {
    present = ReadDouble(column, row, value);
  } else if constexpr (std::is_same_v<V, std::string>) {
    present = ReadText(column, row, value);
  } else if constexpr (std::is_same_v<V, TSqlTimeStamp>) {
    present = ReadTimeStamp(column, row, value);
  } else if constexpr (typed::kDate<V>) {
    int64_t days = 0;
    present = ReadDate(column, row, days);
    // days counts from 1970-01-01, the sys_days epoch.
    value = V(std::chrono::sys_days(std::chrono::days(days)));
  } else if constexpr (typed::SysTime<V>::value) {
    int64_t days = 0, nanoseconds = 0;
    typename V::duration since{};
    present = ReadInstant(column, row, days, nanoseconds);
    // Example: a column holding microseconds read as sys_seconds raises rather than truncating.
    if (present && !typed::ExactDuration(days, nanoseconds, since))
      RaiseUnfit(column, "the time point type");
    // When nothing is present, since stays zero and value is later discarded or RaiseNull is
    // thrown.
    value = V(since);
  } else if constexpr (typed::TimeOfDay<V>::value) {
    int64_t nanoseconds = 0;
    typename typed::TimeOfDay<V>::Duration since{};
    present = ReadTimeOfDay(column, row, nanoseconds);
    if (present && !typed::ExactDuration(0, nanoseconds, since))
      RaiseUnfit(column, "the time of day type");
    value = V(since);
  } else {
    static_assert(typed::kUnsupported<V>,
                  "Get<T>: T is an integer type, double, std::string, TSqlTimeStamp, "
                  "std::chrono::year_month_day, sys_time or hh_mm_ss, or std::optional of one");
  }
  if constexpr (typed::Optional<T>::value) {
    if (!present) return std::nullopt;
    return value;
  } else {
    // A plain T cannot hold NULL, so an absent value raises.
    if (!present) RaiseNull(column);
    return value;
  }
}

template <class T>
T THstmt::Get(std::string_view column, int row) {
  // ColByName turns the name into the column number the numeric overload expects.
  return Get<T>(ColByName(column), row);
}

// Each branch builds a record of rows elements whose copy buffer owns the values, sets
// SQL_NULL_DATA for absent rows, then binds it with BindNewParam.
template <class T>
void THstmt::BindArray(SQLUSMALLINT number, std::span<const T> values) {
  using V = typename typed::Optional<T>::Value;
  constexpr bool optional = typed::Optional<T>::value;
  auto present = [](const T& v) {
    if constexpr (optional)
      return v.has_value();
    else
      return true;
  };
  auto get = [](const T& v) -> const V& {
    if constexpr (optional)
      return *v;
    else
      return v;
  };
  const size_t rows = values.size();
  // Bind(number, std::nullopt) lands here: every row NULL, described as a one-character VARCHAR.
  if constexpr (std::is_same_v<V, std::nullopt_t>) {
    auto rec = NewParam(number, SQL_C_CHAR, SQL_VARCHAR, rows, 1);
    std::fill_n(rec->indicator.get(), rows, SQL_NULL_DATA);
    BindNewParam(std::move(rec), 1, 0, 1);
  } else if constexpr (typed::kText<V> || std::is_same_v<V, TBinary>) {
    // Text ends in a 0 byte; bytes are as long as their indicator says.
    constexpr bool binary = std::is_same_v<V, TBinary>;
    const auto bytes = [](const V& v) -> std::string_view {
      if constexpr (binary)
        return v.Bytes;
      else
        return std::string_view(v);
    };
    // Only present rows set the width, so all-NULL arrays get width 1 (text) or 1 (bytes).
    size_t longest = 0;
    for (const T& v : values)
      if (present(v)) longest = std::max(longest, bytes(get(v)).size());
    // Example: texts "ab" and "xyz" give longest 3 and width 4, leaving room for each NUL; bytes
    // need no terminator but at least one byte.
    const size_t width = binary ? std::max<size_t>(longest, 1) : longest + 1;
    // Values over 8000 bytes are declared as the long SQL types.
    const SQLSMALLINT sqlType = binary ? (longest > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY)
                                       : (longest > 8000 ? SQL_LONGVARCHAR : SQL_VARCHAR);
    auto rec = NewParam(number, binary ? SQL_C_BINARY : SQL_C_CHAR, sqlType, rows, width);
    char* out = rec->copy.get();
    for (size_t i = 0; i < rows; ++i, out += width) {
      if (!present(values[i])) {
        rec->indicator[i] = SQL_NULL_DATA;
        continue;
      }
      const std::string_view text = bytes(get(values[i]));
      // Skipped for empty views, whose data pointer may be null.
      if (!text.empty()) std::memcpy(out, text.data(), text.size());
      if (!binary) out[text.size()] = 0;
      rec->indicator[i] = static_cast<SQLLEN>(text.size());
    }
    // The column size is at least 1 even when every value is empty.
    BindNewParam(std::move(rec), std::max<size_t>(longest, 1), 0, static_cast<SQLLEN>(width));
  } else if constexpr (typed::FractionalTime<V>()) {
    // Example: fractional_width 3 gives 13, the 12 characters of "hh:mm:ss.fff" plus the NUL.
    constexpr size_t width = 10 + V::fractional_width;  // "hh:mm:ss." + digits + NUL
    auto rec = NewParam(number, SQL_C_CHAR, SQL_TYPE_TIME, rows, width);
    char* out = rec->copy.get();
    for (size_t i = 0; i < rows; ++i, out += width) {
      if (!present(values[i])) {
        rec->indicator[i] = SQL_NULL_DATA;
        continue;
      }
      const std::string text = typed::TimeOfDayText(get(values[i]));
      std::memcpy(out, text.c_str(), text.size() + 1);
      rec->indicator[i] = static_cast<SQLLEN>(text.size());
    }
    // Column size is the text length (12 in the example) and decimal digits are the fraction
    // width.
    BindNewParam(std::move(rec), width - 1, V::fractional_width, static_cast<SQLLEN>(width));
  } else if constexpr (typed::kInteger<V> || std::is_same_v<V, double> ||
                       std::is_same_v<V, TSqlTimeStamp> || typed::kDate<V> ||
                       typed::SysTime<V>::value || typed::TimeOfDay<V>::value) {
    using P = typed::FixedParam<V>;
    using S = typename P::Stored;
    auto rec = NewParam(number, P::cType, P::sqlType, rows, sizeof(S));
    SQLSMALLINT digits = 0;
    char* out = rec->copy.get();
    for (size_t i = 0; i < rows; ++i, out += sizeof(S)) {
      if (!present(values[i])) {
        rec->indicator[i] = SQL_NULL_DATA;
        continue;
      }
      // Stored raises on invalid dates, out-of-range times and sub-nanosecond instants, before the
      // row is written.
      const S stored = typed::Stored<S>(get(values[i]));
      std::memcpy(out, &stored, sizeof(S));
      rec->indicator[i] = sizeof(S);
      if constexpr (std::is_same_v<S, TSqlTimeStamp>)
        digits = std::max(digits, typed::FractionDigits(stored));
    }
    SQLULEN columnSize = 0;
    // Example: digits 3 gives 23, the length of "yyyy-mm-dd hh:mm:ss.fff"; without fraction 19.
    // Integers and doubles keep 0.
    if constexpr (std::is_same_v<S, TSqlTimeStamp>) columnSize = digits ? 20 + digits : 19;
    if constexpr (std::is_same_v<S, SQL_DATE_STRUCT>) columnSize = 10;
    if constexpr (std::is_same_v<S, SQL_TIME_STRUCT>) columnSize = 8;
    BindNewParam(std::move(rec), columnSize, digits, 0);
  } else {
    static_assert(typed::kUnsupported<V>,
                  "Bind: the value is an integer, double, text, TBinary, TSqlTimeStamp, "
                  "std::chrono::year_month_day, sys_time or hh_mm_ss, std::optional of one, or "
                  "std::nullopt");
  }
}

template <class T>
void THstmt::Bind(SQLUSMALLINT number, const T& value) {
  // A char array such as a string literal is bound as text; std::span of an array type would not
  // compile.
  if constexpr (std::is_array_v<T>) {
    Bind(number, std::string_view(value));
  } else {
    // One-row array; BindArray copies the value, so it need not outlive the call.
    BindArray(number, std::span<const T>(&value, 1));
  }
}

template <class T>
void THstmt::Bind(std::string_view name, const T& value) {
  // Every position ParamNumbers returns for the name gets the same value.
  for (SQLUSMALLINT number : ParamNumbers(name)) Bind(number, value);
}

template <class T>
T TRow::Get(int column) const {
  // Reads this row of the statement's current fetch.
  return stmt_->Get<T>(column, row_);
}

template <class T>
T TRow::Get(std::string_view column) const {
  return stmt_->Get<T>(column, row_);
}

}  // namespace quorvel
