// Pure text work of the statement: parameter tokens, counting statements, value texts.
#include <gtest/gtest.h>
#include <sqlext.h>

#include <cmath>
#include <cstring>

#include <quorvel/odbc/CountStatement.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/ParamTokens.h>
#include <quorvel/odbc/ValueText.h>

using namespace quorvel;

namespace {

// One translation case: the input text, the text sent to the driver with ? in place of each
// marker, and the marker names in order, one entry per occurrence.
struct TokenCase {
  const char* sql;
  const char* sent;
  std::vector<std::string> names;
};

TEST(ParamTokens, TranslatesTokensOutsideStrings) {
  const TokenCase cases[] = {
      {"SELECT * FROM t WHERE a = :A AND b = ':B'", "SELECT * FROM t WHERE a = ? AND b = ':B'",
       {"A"}},
      {"x = 'it''s' AND y = :p1", "x = 'it''s' AND y = ?", {"p1"}},
      {"a = :x OR b = :X OR c = :x", "a = ? OR b = ? OR c = ?", {"x", "X", "x"}},
      {"v = :@a_1, w = :b2)", "v = ?, w = ?)", {"@a_1", "b2"}},
      {"s = '' AND t = :q", "s = '' AND t = ?", {"q"}},
      {"s = '''' AND t = ':no'", "s = '''' AND t = ':no'", {}},
      {"\"col:x\" = :y", "\"col:x\" = ?", {"y"}},
      {"SELECT 1::int AS x -- :not_a_param", "SELECT 1::int AS x -- :not_a_param\n", {}},
      {"SELECT :a -- last\n", "SELECT ? -- last\n", {"a"}},
      {"-- note: x\nSELECT :a", "-- note: x\nSELECT ?", {"a"}},
      {"SELECT /* a: /* nested :b */ c: */ :d::text", "SELECT /* a: /* nested :b */ c: */ ?::text",
       {"d"}},
      {"SELECT 'a:b', \"x\"\"y:z\", :p", "SELECT 'a:b', \"x\"\"y:z\", ?", {"p"}},
      {"SELECT ':open", "SELECT ':open", {}},
      {"UPDATE T SET C = C - 36525 WHERE C > '2010/01/01' AND C < '2110/01/01'",
       "UPDATE T SET C = C - 36525 WHERE C > '2010/01/01' AND C < '2110/01/01'", {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(TranslateParamTokens(c.sql, names), c.sent) << c.sql;
    EXPECT_EQ(names, c.names) << c.sql;
  }
}

TEST(ParamTokens, ColonWithoutNameIsAnError) {
  // A colon not followed by a name character is refused: at the end, before a space, before -, or
  // as in :=.
  for (const char* sql : {"SELECT :", "a = : b", "a = :-1", "T:", "SET C:=1"}) {
    std::vector<std::string> names;
    try {
      TranslateParamTokens(sql, names);
      ADD_FAILURE() << "no error for " << sql;
    } catch (const EQuorvel& e) {
      EXPECT_EQ(e.Message(), "Invalid parameter token in SQL statement.") << sql;
    }
  }
}

TEST(CountStatement, RewritesSimpleQueriesOnly) {
  // The select list becomes Count(*), ORDER BY and GROUP BY are dropped, and WHERE keeps its
  // markers. CR LF turns into single spaces. DISTINCT, HAVING, UNION, a missing FROM or nothing
  // after FROM give an empty string.
  struct Case {
    const char* sql;
    const char* counting;
  } cases[] = {
      {"select a from t order by a", "SELECT Count(*) from t"},
      {"SELECT a, b FROM t WHERE a > 1 GROUP BY a ORDER BY b", "SELECT Count(*) FROM t WHERE a > 1"},
      {"SELECT a\r\nFROM t\r\nWHERE b = :p", "SELECT Count(*) FROM t WHERE b = :p"},
      {"SELECT max(a) FROM(t)", "SELECT Count(*) FROM(t)"},
      {"select distinct a from t", ""},
      {"SELECT a FROM t GROUP BY a HAVING count(*) > 1", ""},
      {"SELECT a FROM t UNION SELECT a FROM u", ""},
      {"SELECT 1", ""},
      {"SELECT a FROM", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CountStatement(c.sql), c.counting) << c.sql;
}

TEST(ValueText, FloatsInTheScientificForm) {
  // Each value is a sign or space, one digit, a point, 14 digits, E, an exponent sign and four
  // digits. That makes 23 characters for every value, the subnormal 5e-324 included.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1.5, " 1.50000000000000E+0000"},
      {2.5, " 2.50000000000000E+0000"},
      {-1.5, "-1.50000000000000E+0000"},
      {0.0, " 0.00000000000000E+0000"},
      {123456.789, " 1.23456789000000E+0005"},
      {-0.000125, "-1.25000000000000E-0004"},
      {1e300, " 1.00000000000000E+0300"},
      {5e-324, " 4.94065645841247E-0324"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FloatText(c.value), c.text);
    EXPECT_EQ(std::strlen(c.text), 23u);
  }
}

TEST(ValueText, DatesTimesAndTimestampsArePadded) {
  EXPECT_EQ(DateText({2005, 3, 7}), "2005-03-07");
  // Year 5 is printed with two digits, not four.
  EXPECT_EQ(DateText({5, 12, 31}), "05-12-31");
  EXPECT_EQ(TimeText({14, 5, 9}), "14:05:09");
  EXPECT_EQ(TimeStampText({2005, 3, 7, 14, 5, 9, 0}), "2005-03-07 14:05:09.000000000");
  // The fraction is printed as a nine-digit count, so 5 gives 000000005.
  EXPECT_EQ(TimeStampText({2005, 3, 7, 14, 5, 9, 5}), "2005-03-07 14:05:09.000000005");
  EXPECT_EQ(TimeStampText(kZeroTimeStamp), "1899-12-30 00:00:00.000000000");
}

TEST(ValueText, IntegerReadsWrapAndRound) {
  // Doubles round half to even: 2.5 to 2, 3.5 to 4 and -2.5 to -2. NaN and values beyond 32 bits
  // read as 0. Unsigned and 64-bit integers wrap to their low 32 bits, so 2^32 + 7 gives 7.
  double d = 2.5, e = 3.5, big = 1e30, nan = std::nan("");
  float f = -2.5f;
  uint32_t u = 4000000000u;
  int64_t wide = (int64_t(1) << 32) + 7;
  uint8_t byte = 200;
  EXPECT_EQ(CValueInteger(SQL_C_DOUBLE, &d, 8), 2);
  EXPECT_EQ(CValueInteger(SQL_C_DOUBLE, &e, 8), 4);
  EXPECT_EQ(CValueInteger(SQL_C_FLOAT, &f, 4), -2);
  EXPECT_EQ(CValueInteger(SQL_C_DOUBLE, &big, 8), 0);
  EXPECT_EQ(CValueInteger(SQL_C_DOUBLE, &nan, 8), 0);
  EXPECT_EQ(CValueInteger(SQL_C_ULONG, &u, 4), int32_t(u));
  EXPECT_EQ(CValueDouble(SQL_C_ULONG, &u, 4), 4000000000.0);
  EXPECT_EQ(CValueInteger(SQL_C_SBIGINT, &wide, 8), 7);
  EXPECT_EQ(CValueInt64(SQL_C_SBIGINT, &wide, 8), wide);
  EXPECT_EQ(CValueText(SQL_C_UTINYINT, &byte, 1), "200");
  // A buffer too small for the type reads as nothing.
  EXPECT_EQ(CValueText(SQL_C_DOUBLE, &d, 4), "");
  EXPECT_EQ(CValueDouble(SQL_C_DOUBLE, &d, 4), 0);
}

TEST(ValueText, NumbersInText) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"2.5", true, 2.5},         {" 1.50000000000000E+0000", true, 1.5}, {"+7", true, 7},
      {"-0.5e1 ", true, -5},      {".5", true, 0.5},                      {"", false, 0},
      {"abc", false, 0},          {"1.5x", false, 0},                     {"0x10", false, 0},
      {"inf", false, 0},          {"1e", false, 0},                       {"1e999", false, 0},
  };
  // Surrounding spaces, a leading plus and a bare fraction pass. Trailing text, hex, inf, a bare e
  // and an overflowing 1e999 fail.
  for (const auto& c : cases) {
    double v = 0;
    EXPECT_EQ(TextToDouble(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  int64_t n = 0;
  EXPECT_TRUE(TextToInt64(" -42 ", n));
  EXPECT_EQ(n, -42);
  // Integers reject fractions, values beyond 64 bits and a doubled sign.
  EXPECT_FALSE(TextToInt64("2.5", n));
  EXPECT_FALSE(TextToInt64("99999999999999999999", n));
  EXPECT_FALSE(TextToInt64("+-1", n));
}

// Stores `text` into a buffer that starts as `before` and returns what it holds afterwards.
template <class T>
T Stored(SQLSMALLINT cType, const char* text, T before) {
  // The buffer starts at a known value, so a rejected text shows as that value unchanged.
  T value = before;
  TextToCValue(cType, text, &value, sizeof value);
  return value;
}

// Byte comparison covers every field, the fraction included.
bool Same(const TSqlTimeStamp& a, const TSqlTimeStamp& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ValueText, TextToTemporalValues) {
  const SQL_DATE_STRUCT oldDate{1999, 1, 2};
  auto d = Stored(SQL_C_TYPE_DATE, "2005-03-07", oldDate);
  EXPECT_EQ(d.year, 2005);
  EXPECT_EQ(d.month, 3);
  EXPECT_EQ(d.day, 7);
  // Fields must be zero-padded; a short date leaves the whole old value in place.
  d = Stored(SQL_C_TYPE_DATE, "2005-3-7", oldDate);  // too short
  EXPECT_EQ(d.year, 1999);
  EXPECT_EQ(d.day, 2);
  d = Stored(SQL_C_TYPE_DATE, "2005-3-07x", oldDate);  // month "3-" stops after the year
  EXPECT_EQ(d.year, 2005);
  EXPECT_EQ(d.month, 1);
  EXPECT_EQ(d.day, 2);

  auto t = Stored(SQL_C_TYPE_TIME, "14:05:09", SQL_TIME_STRUCT{1, 2, 3});
  EXPECT_EQ(t.hour, 14);
  EXPECT_EQ(t.second, 9);

  const TSqlTimeStamp old{1999, 1, 2, 3, 4, 5, 6};
  // Fraction digits are stored as a plain count, so .5 gives 5. A timestamp without a fraction
  // changes nothing, and '/', 'T', '-' and ',' are accepted as separators.
  EXPECT_TRUE(Same(Stored(SQL_C_TYPE_TIMESTAMP, "2005-03-07 14:05:09.5", old),
                   TSqlTimeStamp{2005, 3, 7, 14, 5, 9, 5}));
  EXPECT_TRUE(Same(Stored(SQL_C_TYPE_TIMESTAMP, "2005-03-07 14:05:09", old), old));
  EXPECT_TRUE(Same(Stored(SQL_C_TYPE_TIMESTAMP, "2005/03/07T14-05-09,000000123", old),
                   TSqlTimeStamp{2005, 3, 7, 14, 5, 9, 123}));
  // A fraction that is no 32-bit number keeps the old fraction but not the old date.
  EXPECT_TRUE(Same(Stored(SQL_C_TYPE_TIMESTAMP, "2005-03-07 14:05:09.99999999999", old),
                   TSqlTimeStamp{2005, 3, 7, 14, 5, 9, 6}));
}

TEST(ValueText, TextToNumbersKeepsTheOldValueWhenItDoesNotFit) {
  // A text that is not a whole number within the target type's range keeps the old value 9. That
  // covers 2.5, 3000000000 for signed 32 bits and -1 for unsigned 16 bits; 1e300 is likewise
  // beyond a float.
  EXPECT_EQ(Stored<int32_t>(SQL_C_SLONG, "123", 9), 123);
  EXPECT_EQ(Stored<int32_t>(SQL_C_SLONG, "2.5", 9), 9);
  EXPECT_EQ(Stored<int32_t>(SQL_C_SLONG, "3000000000", 9), 9);
  EXPECT_EQ(Stored<uint32_t>(SQL_C_ULONG, "3000000000", 9), 3000000000u);
  EXPECT_EQ(Stored<uint16_t>(SQL_C_USHORT, "-1", 9), 9);
  EXPECT_EQ(Stored<int8_t>(SQL_C_STINYINT, "-128", 9), -128);
  EXPECT_EQ(Stored<double>(SQL_C_DOUBLE, " 1.50000000000000E+0000", 0), 1.5);
  EXPECT_EQ(Stored<float>(SQL_C_FLOAT, "1e300", 2.0f), 2.0f);
}

TEST(ValueText, TextNeverRunsPastTheBuffer) {
  char guard[12];
  std::memset(guard, '#', sizeof guard);
  // CHAR copies at most size - 1 characters plus a terminator and returns the count copied: 4 of
  // 10.
  EXPECT_EQ(TextToCValue(SQL_C_CHAR, "abcdefghij", guard, 5), 4u);
  EXPECT_STREQ(guard, "abcd");
  EXPECT_EQ(guard[5], '#');
  std::memset(guard, '#', sizeof guard);
  // BINARY adds no terminator: 3 bytes are written and the fourth guard byte is untouched.
  EXPECT_EQ(TextToCValue(SQL_C_BINARY, "abcdefghij", guard, 3), 3u);
  EXPECT_EQ(std::string(guard, 4), "abc#");
  EXPECT_EQ(TextToCValue(SQL_C_CHAR, "abc", guard, 0), 0u);
  double d = 1;
  TextToCValue(SQL_C_DOUBLE, "5", &d, 4);  // too small for a double: untouched
  EXPECT_EQ(d, 1);
}

}  // namespace
