#pragma once
// Checked typed values of the statement: Get<T> reads that raise instead of losing data, and
// Bind / BindArray that copy their values. THstmt.h includes it after the class.
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TRowRange.h>

namespace quorvel {
namespace typed {

template <class T>
struct Optional : std::false_type {
  using Value = T;
};
template <class T>
struct Optional<std::optional<T>> : std::true_type {
  using Value = T;
};

template <class T>
inline constexpr bool kInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;
template <class T>
inline constexpr bool kText = std::is_convertible_v<const T&, std::string_view>;
template <class>
inline constexpr bool kUnsupported = false;

// How a fixed-size value is bound: the type it is stored as and its C and SQL types.
template <class T>
struct FixedParam;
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

// Fractional digits a timestamp needs (0, 3, 6 or 9).
inline SQLSMALLINT FractionDigits(const TSqlTimeStamp& ts) {
  return ts.fraction == 0 ? 0 : ts.fraction % 1000000 == 0 ? 3 : ts.fraction % 1000 == 0 ? 6 : 9;
}

}  // namespace typed

inline const char* THstmt::PlainCell(int column, int row, SQLSMALLINT cType,
                                     SQLLEN& indicator) const {
  if (column < 1 || static_cast<size_t>(column) > cols_.size() || row < 1 ||
      static_cast<SQLULEN>(row) > rowsFetched_ || static_cast<size_t>(row) > boundRows_)
    return nullptr;
  const TColumnRec& c = cols_[static_cast<size_t>(column - 1)];
  const size_t r = static_cast<size_t>(row - 1);
  if (c.cType != cType || !c.value || rowStatus_[r] == SQL_ROW_ERROR ||
      rowStatus_[r] == SQL_ROW_NOROW)
    return nullptr;
  indicator = c.indicator[r];
  return indicator == SQL_NULL_DATA ? nullptr : c.value + r * c.elemSize;
}

template <class T>
T THstmt::Get(int column, int row) {
  using V = typename typed::Optional<T>::Value;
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
        if (indicator >= 0 && static_cast<size_t>(indicator) < cols_[static_cast<size_t>(column - 1)].elemSize) {
          value.assign(p, static_cast<size_t>(indicator));
          return value;
        }
      } else {
        std::memcpy(&value, p, sizeof value);
        return value;
      }
    }
  }
  bool present = false;
  if constexpr (typed::kInteger<V> && std::is_signed_v<V>) {
    int64_t v = 0;
    present = ReadSigned(column, row, std::numeric_limits<V>::min(), std::numeric_limits<V>::max(),
                         std::numeric_limits<V>::digits + 1, v);
    value = static_cast<V>(v);
  } else if constexpr (typed::kInteger<V>) {
    uint64_t v = 0;
    present = ReadUnsigned(column, row, std::numeric_limits<V>::max(), std::numeric_limits<V>::digits, v);
    value = static_cast<V>(v);
  } else if constexpr (std::is_same_v<V, double>) {
    present = ReadDouble(column, row, value);
  } else if constexpr (std::is_same_v<V, std::string>) {
    present = ReadText(column, row, value);
  } else if constexpr (std::is_same_v<V, TSqlTimeStamp>) {
    present = ReadTimeStamp(column, row, value);
  } else {
    static_assert(typed::kUnsupported<V>,
                  "Get<T>: T is an integer type, double, std::string, TSqlTimeStamp or std::optional of one");
  }
  if constexpr (typed::Optional<T>::value) {
    if (!present) return std::nullopt;
    return value;
  } else {
    if (!present) RaiseNull(column);
    return value;
  }
}

template <class T>
T THstmt::Get(std::string_view column, int row) {
  return Get<T>(ColByName(column), row);
}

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
  if constexpr (std::is_same_v<V, std::nullopt_t>) {
    auto rec = NewParam(number, SQL_C_CHAR, SQL_VARCHAR, rows, 1);
    std::fill_n(rec->indicator.get(), rows, SQL_NULL_DATA);
    BindNewParam(std::move(rec), 1, 0, 1);
  } else if constexpr (typed::kText<V>) {
    size_t longest = 0;
    for (const T& v : values)
      if (present(v)) longest = std::max(longest, std::string_view(get(v)).size());
    const size_t width = longest + 1;
    auto rec = NewParam(number, SQL_C_CHAR, longest > 8000 ? SQL_LONGVARCHAR : SQL_VARCHAR,
                              rows, width);
    char* out = rec->copy.get();
    for (size_t i = 0; i < rows; ++i, out += width) {
      if (!present(values[i])) {
        rec->indicator[i] = SQL_NULL_DATA;
        continue;
      }
      const std::string_view text(get(values[i]));
      std::memcpy(out, text.data(), text.size());
      out[text.size()] = 0;
      rec->indicator[i] = static_cast<SQLLEN>(text.size());
    }
    BindNewParam(std::move(rec), std::max<size_t>(longest, 1), 0, static_cast<SQLLEN>(width));
  } else if constexpr (typed::kInteger<V> || std::is_same_v<V, double> ||
                       std::is_same_v<V, TSqlTimeStamp>) {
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
      const S stored = static_cast<S>(get(values[i]));
      std::memcpy(out, &stored, sizeof(S));
      rec->indicator[i] = sizeof(S);
      if constexpr (std::is_same_v<V, TSqlTimeStamp>)
        digits = std::max(digits, typed::FractionDigits(stored));
    }
    SQLULEN columnSize = 0;
    if constexpr (std::is_same_v<V, TSqlTimeStamp>) columnSize = digits ? 20 + digits : 19;
    BindNewParam(std::move(rec), columnSize, digits, 0);
  } else {
    static_assert(typed::kUnsupported<V>,
                  "Bind: the value is an integer, double, text, TSqlTimeStamp, std::optional of "
                  "one, or std::nullopt");
  }
}

template <class T>
void THstmt::Bind(SQLUSMALLINT number, const T& value) {
  if constexpr (std::is_array_v<T>) {
    Bind(number, std::string_view(value));
  } else {
    BindArray(number, std::span<const T>(&value, 1));
  }
}

template <class T>
void THstmt::Bind(std::string_view name, const T& value) {
  for (SQLUSMALLINT number : ParamNumbers(name)) Bind(number, value);
}

template <class T>
T TRow::Get(int column) const {
  return stmt_->Get<T>(column, row_);
}

template <class T>
T TRow::Get(std::string_view column) const {
  return stmt_->Get<T>(column, row_);
}

}  // namespace quorvel
