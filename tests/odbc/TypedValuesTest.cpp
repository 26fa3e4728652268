// Checked typed reads, copying binds, parameter arrays and range-for over rows, on SQLite and
// on PostgreSQL through the driver "SQL Server".
#include <gtest/gtest.h>
#include <sqlext.h>

#include <array>
#include <charconv>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "StmtTestSupport.h"
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

using namespace quorvel;
using namespace stmttest;

namespace {

enum class Driver { Sqlite, Server };

std::string Show(int64_t v) { return std::to_string(v); }
std::string Show(int32_t v) { return std::to_string(v); }
std::string Show(uint32_t v) { return std::to_string(v); }
std::string Show(int16_t v) { return std::to_string(v); }
std::string Show(double v) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}
// Quotes make trailing blanks visible, as in 'ab  '.
std::string Show(const std::string& v) { return "'" + v + "'"; }
std::string Show(const TSqlTimeStamp& v) { return TimeStampText(v); }
template <class T>
std::string Show(const std::optional<T>& v) {
  return v ? Show(*v) : "null";
}

// Reads column 1 of row 1 as T and shows it, or shows the error.
using Reader = std::function<std::string(THstmt&)>;
// Each reader wraps Get<T>. An EQuorvel becomes the text "error: " plus its message, so the case
// table compares values and refusals the same way. Other exception types pass through.
template <class T>
Reader As(int column = 1) {
  return [column](THstmt& q) {
    try {
      return Show(q.Get<T>(column));
    } catch (const EQuorvel& e) {
      return "error: " + e.Message();
    }
  };
}

// The connection and statement are created with form as owner, and the fixture deletes neither.
class TypedValues : public ::testing::TestWithParam<Driver> {
 protected:
  void SetUp() override {
    if (GetParam() == Driver::Server) STMT_REQUIRE_SERVER();
    db = new THdbc(&form);
    if (GetParam() == Driver::Server)
      UseServer(*db);
    else
      UseSqlite(*db, file.str());
    // Without syncing every commit, SQLite inserts a parameter array in milliseconds.
    if (!Server()) db->Attributes().Add("SyncPragma=OFF");
    // The statement is made with form as owner and bound to db explicitly through SetHdbc.
    q = new THstmt(&form);
    q->SetHdbc(db);
    table = UniqueName("typed");
  }
  void TearDown() override {
    // If SetUp stopped before creating db, there is nothing to clean up. Otherwise the statement
    // is terminated before the table is dropped. A failure is reported with ADD_FAILURE rather
    // than thrown out of TearDown.
    if (!db) return;
    try {
      q->Terminate();
      Exec(*db, "DROP TABLE IF EXISTS " + table);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "cleanup: " << e.what();
    }
  }
  bool Server() const { return GetParam() == Driver::Server; }
  void Run(const std::string& sql) { Exec(*db, sql); }
  // Opens SELECT `columns` FROM the table and fetches the first row.
  void Select(const std::string& columns, const std::string& tail = "") {
    // Closing first lets q run a new statement while a cursor from an earlier one is still open.
    q->Close();
    q->SetSQL("SELECT " + columns + " FROM " + table + tail);
    q->Execute();
    ASSERT_TRUE(q->FetchNext());
  }

  // Members are destroyed in reverse order, so form and the components it owns go before the
  // temporary SQLite file.
  TempPath file{".db"};
  TComponent form;
  THdbc* db = nullptr;
  THstmt* q = nullptr;
  std::string table;
};

// Each case makes a one-column table c, inserts a literal and reads it as T. A conversion is
// accepted only when it is exact. 9007199254740993 is 2^53 + 1, which no double holds. 2.5 is no
// integer, but 3.0 is. Text is trimmed before it is parsed as a number, so ' 12 ' reads as 12.
TEST_P(TypedValues, ReadsGiveTheValueOrRaise) {
  struct Case {
    const char* type;
    const char* literal;
    Reader read;
    std::string expected;  // the value shown, or the start of "error: " and its message
  } cases[] = {
      {"bigint", "5000000000", As<int64_t>(), "5000000000"},
      {"bigint", "5000000000", As<int32_t>(),
       "error: The value 5000000000 of column 1 (c) does not fit in a 32-bit integer."},
      {"bigint", "-9223372036854775808", As<int64_t>(), "-9223372036854775808"},
      {"bigint", "9007199254740993", As<double>(), "error: The value 9007199254740993 of column 1 (c) has no exact double."},
      {"integer", "42", As<int16_t>(), "42"},
      {"integer", "70000", As<int16_t>(), "error: The value 70000 of column 1 (c) does not fit in a 16-bit integer."},
      {"integer", "-5", As<uint32_t>(), "error: The value -5 of column 1 (c) does not fit in an unsigned 32-bit integer."},
      {"integer", "-5", As<double>(), "-5"},
      {"integer", "7", As<std::string>(), "'7'"},
      {"integer", "NULL", As<int32_t>(), "error: The value of column 1 (c) is NULL."},
      {"integer", "NULL", As<std::optional<int32_t>>(), "null"},
      {"integer", "3", As<std::optional<int32_t>>(), "3"},
      {"integer", "1", As<TSqlTimeStamp>(), "error: The integer column 1 (c) does not read as a timestamp."},
      {"integer", "1", As<int32_t>(2), "error: Column 2 is out of range: the result has 1 columns."},
      {"double precision", "2.5", As<double>(), "2.5"},
      {"double precision", "2.5", As<int32_t>(), "error: The value 2.5 of column 1 (c) is not an integer."},
      {"double precision", "3", As<int64_t>(), "3"},
      {"double precision", "1e30", As<int64_t>(), "error: The value 1e+30 of column 1 (c) does not fit in a 64-bit integer."},
      {"varchar(10)", "' 12 '", As<int32_t>(), "12"},
      {"varchar(10)", "'abc'", As<int32_t>(), "error: The text 'abc' of column 1 (c) is not an integer."},
      {"varchar(10)", "'0.25'", As<double>(), "0.25"},
      {"varchar(10)", "'ab  '", As<std::string>(), "'ab  '"},
      {"varchar(10)", "NULL", As<std::optional<std::string>>(), "null"},
      {"varchar(30)", "'2005-03-07 14:05:09.5'", As<TSqlTimeStamp>(), "2005-03-07 14:05:09.500000000"},
      {"varchar(30)", "'2005-13-07'", As<TSqlTimeStamp>(), "error: The text '2005-13-07' of column 1 (c) is not a timestamp."},
      {"timestamp", "'2005-03-07 14:05:09'", As<TSqlTimeStamp>(), "2005-03-07 14:05:09.000000000"},
      {"timestamp", "'2005-03-07 14:05:09'", As<std::string>(), "'2005-03-07 14:05:09.000000000'"},
      {"timestamp", "'2005-03-07 14:05:09'", As<int32_t>(), "error: The timestamp column 1 (c) does not read as an integer."},
      {"date", "'2005-03-07'", As<TSqlTimeStamp>(), "2005-03-07 00:00:00.000000000"},
      {"text", "'a long text'", As<std::string>(), "'a long text'"},
      {"text", "'-17'", As<int32_t>(), "-17"},
      {"text", "NULL", As<std::optional<std::string>>(), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.literal + " -> " + c.expected);
    // The table is recreated for every case because the column type changes from case to case.
    Run("DROP TABLE IF EXISTS " + table);
    Run("CREATE TABLE " + table + " (c " + c.type + ")");
    Run("INSERT INTO " + table + " VALUES (" + c.literal + ")");
    Select("c");
    EXPECT_EQ(c.read(*q), c.expected);
    q->Close();
  }
}

TEST_P(TypedValues, ReadsByNameAndOutsideTheFetchedRows) {
  Run("CREATE TABLE " + table + " (id integer, name varchar(10))");
  Run("INSERT INTO " + table + " VALUES (1, 'one')");
  q->SetSQL("SELECT id, name FROM " + table);
  q->Execute();
  // Reading before any fetch raises rather than returning stale data.
  EXPECT_THROW(q->Get<int>(1), EQuorvel);  // nothing fetched yet
  ASSERT_TRUE(q->FetchNext());
  // Column names match regardless of case.
  EXPECT_EQ(q->Get<std::string>("NAME"), "one");
  EXPECT_EQ(q->Get<int>("id"), 1);
  EXPECT_THROW(q->Get<int>("missing"), EQuorvel);
  EXPECT_THROW(q->Get<int>(1, 2), EQuorvel);
  // Columns are numbered from 1, so column 0 raises.
  EXPECT_THROW(q->Get<int>(0), EQuorvel);
}

// Bind copies each value at once, so changing text afterwards has no effect on what is inserted.
// The second Execute rebinds only columns 1, 2, 4 and 6, while d and t keep their earlier values.
// ORDER BY b DESC puts the 5000000000 row first.
TEST_P(TypedValues, BindsCopyTheirValuesAndArriveWhole) {
  Run("CREATE TABLE " + table +
      " (i integer, b bigint, d double precision, s varchar(20000), t timestamp, n integer)");
  q->SetSQL("INSERT INTO " + table + " VALUES (:i, :b, :d, :s, :t, :n)");
  q->Prepare();
  std::string text = "it's ččč";
  const std::string longText(15000, 'x');
  q->Bind("i", 7);
  q->Bind("b", int64_t{5000000000});
  q->Bind("d", 0.125);
  q->Bind("s", text);
  q->Bind("t", TSqlTimeStamp{2005, 3, 7, 14, 5, 9, 500000000});
  q->Bind("n", std::nullopt);
  text = "changed";  // the statement holds its own copy
  q->Execute();
  // An empty optional is sent as NULL.
  q->Bind(1, std::optional<int>{});
  // 4000000000 exceeds int32 but fits the unsigned 32-bit bind and the bigint column.
  q->Bind(2, uint32_t{4000000000});
  q->Bind(4, longText);
  q->Bind(6, std::optional<int>{9});
  q->Execute();

  Select("i, b, d, s, t, n", " ORDER BY b DESC");
  EXPECT_EQ(q->Get<std::optional<int>>(1), 7);
  EXPECT_EQ(q->Get<int64_t>(2), 5000000000);
  EXPECT_EQ(q->Get<double>(3), 0.125);
  EXPECT_EQ(q->Get<std::string>(4), "it's ččč");
  EXPECT_EQ(TimeStampText(q->Get<TSqlTimeStamp>(5)), "2005-03-07 14:05:09.500000000");
  EXPECT_EQ(q->Get<std::optional<int>>(6), std::nullopt);
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->Get<std::optional<int>>(1), std::nullopt);
  EXPECT_EQ(q->Get<int64_t>(2), 4000000000);
  EXPECT_EQ(q->Get<std::string>(4), longText);
  EXPECT_EQ(q->Get<int>(6), 9);
}

// A new value bound to a statement that ran makes range-for and Execute run it again, with the
// cursor of the last run open or not, prepared or not.
TEST_P(TypedValues, ANewBindRunsTheStatementAgain) {
  Run("CREATE TABLE " + table + " (i integer)");
  Run("INSERT INTO " + table + " VALUES (1), (2), (2), (3)");
  auto sum = [&] {
    int total = 0;
    for (const auto& row : q->Rows()) total += row.Get<int>(1);
    return total;
  };
  for (bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared" : "direct");
    q->SetSQL("SELECT i FROM " + table + " WHERE i = :i");
    if (prepared) q->Prepare();
    q->Bind("i", 1);
    EXPECT_EQ(sum(), 1);
    q->Bind("i", 2);
    EXPECT_EQ(sum(), 4);
    q->Bind("i", 3);
    q->Execute();
    ASSERT_TRUE(q->FetchNext());
    EXPECT_EQ(q->Get<int>(1), 3);
    q->Bind("i", 2);  // the cursor is still open
    EXPECT_THROW(q->Get<int>(1), EQuorvel) << "a row of the last run was read";
    q->Execute();
    ASSERT_TRUE(q->FetchNext());
    EXPECT_EQ(q->Get<int>(1), 2);
    q->Bind("i", 1);
    EXPECT_EQ(sum(), 1);
  }
}

TEST_P(TypedValues, OneLineStatements) {
  db->Execute("CREATE TABLE " + table + " (i integer)");
  // Execute returns the number of rows affected. The update touches 2 and 3, so the later sum is 1
  // + 20 + 30 = 51.
  EXPECT_EQ(db->Execute("INSERT INTO " + table + " VALUES (1), (2), (3)"), 3);
  EXPECT_EQ(db->Execute("UPDATE " + table + " SET i = i * 10 WHERE i > 1"), 2);
  THstmt byText(*db, "SELECT sum(i) FROM " + table);
  for (const auto& row : byText.Rows()) EXPECT_EQ(row.Get<int>(1), 51);
  THstmt byAddress(db);  // the connection is its connection, not only its owner
  EXPECT_EQ(byAddress.hDbc(), db);
  byAddress.SetSQL("SELECT count(*) FROM " + table);
  byAddress.Execute();
  ASSERT_TRUE(byAddress.FetchNext());
  EXPECT_EQ(byAddress.Get<int>(1), 3);
  EXPECT_THROW(db->Execute("INSERT INTO no_such_table VALUES (1)"), EODBC);
}

TEST_P(TypedValues, DatesAndTimesRoundTripExactly) {
  using namespace std::chrono;
  Run("CREATE TABLE " + table + " (k integer, d date, t timestamp, c time, x varchar(20))");
  q->SetSQL("INSERT INTO " + table + " VALUES (:k, :d, :t, :c, :x)");
  const year_month_day leapDay = 2024y / February / 29;
  // Before 1970, so that the day is found by rounding down; milliseconds are what every
  // driver keeps of a timestamp.
  const sys_time<milliseconds> at = sys_days(1969y / December / 31) + 23h + 59min + 58s + 125ms;
  const hh_mm_ss<seconds> clock{13h + 5min + 9s};
  const hh_mm_ss<milliseconds> fine{23h + 59min + 59s + 999ms};
  q->Bind("k", 1);
  q->Bind("d", leapDay);
  q->Bind("t", at);
  q->Bind("c", clock);
  q->Bind("x", fine);
  q->Execute();
  q->Bind("k", 2);
  q->Bind("d", std::optional<year_month_day>{});
  q->Bind("t", std::optional<sys_time<seconds>>{});
  q->Bind("c", std::optional<hh_mm_ss<seconds>>{});
  q->Bind("x", std::optional<hh_mm_ss<milliseconds>>{});
  q->Execute();

  Select("d, t, c, x", " ORDER BY k");
  EXPECT_EQ(q->Get<year_month_day>(1), leapDay);
  EXPECT_EQ(q->Get<sys_time<milliseconds>>(2), at);
  // The same value reads equally as milliseconds and microseconds.
  EXPECT_EQ(q->Get<sys_time<microseconds>>(2), at);
  EXPECT_EQ(TimeStampText(q->Get<TSqlTimeStamp>(2)), "1969-12-31 23:59:58.125000000");
  EXPECT_EQ(q->Get<hh_mm_ss<seconds>>(3).to_duration(), clock.to_duration());
  EXPECT_EQ(q->Get<hh_mm_ss<milliseconds>>(4).to_duration(), fine.to_duration());
  EXPECT_EQ(q->Get<sys_days>(1), sys_days(leapDay));
  // What does not fit exactly raises.
  struct Refusal {
    std::function<void()> read;
    const char* message;
  } refusals[] = {
      {[&] { q->Get<sys_time<seconds>>(2); }, "The value of column 2 (t) does not fit in the time point type."},
      {[&] { q->Get<year_month_day>(2); }, "The value of column 2 (t) has a time of day: it is not a date."},
      {[&] { q->Get<hh_mm_ss<seconds>>(4); }, "The value of column 4 (x) does not fit in the time of day type."},
      {[&] { q->Get<hh_mm_ss<seconds>>(1); }, "The date column 1 (d) does not read as a time of day."},
      {[&] { q->Get<sys_time<nanoseconds>>(3); }, "The time column 3 (c) has no date."},
      {[&] { q->Get<sys_time<seconds>>(1); }, nullptr},  // a date is its midnight
  };
  // Each read must raise EQuorvel with its message. Where the message is null, the read must
  // succeed, and the EXPECT_EQ records a failure if it threw nothing when a message was expected.
  for (const Refusal& r : refusals) {
    try {
      r.read();
      EXPECT_EQ(r.message, nullptr) << "no error";
    } catch (const EQuorvel& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->Get<std::optional<year_month_day>>(1), std::nullopt);
  EXPECT_EQ(q->Get<std::optional<sys_time<seconds>>>(2), std::nullopt);
  EXPECT_FALSE(q->Get<std::optional<hh_mm_ss<seconds>>>(3).has_value());
  // A NULL read as a plain, non-optional type raises.
  EXPECT_THROW(q->Get<year_month_day>(1), EQuorvel);
  q->Close();

  // Values that have no place in SQL raise when bound.
  q->SetSQL("SELECT :v");
  // 2023 is no leap year, so February 29 is invalid. 25 h and -1 ms are no time of day. Adding 400
  // days to the last day of year 32767 goes past any representable year.
  EXPECT_THROW(q->Bind("v", 2023y / February / 29), EQuorvel);
  EXPECT_THROW(q->Bind("v", hh_mm_ss<seconds>{25h}), EQuorvel);
  EXPECT_THROW(q->Bind("v", hh_mm_ss<milliseconds>{-1ms}), EQuorvel);
  EXPECT_THROW(q->Bind("v", sys_days(year(32767) / December / 31) + days(400)), EQuorvel);
}

// psqlODBC keeps a timestamp's microseconds; the fraction is bound with all its digits.
TEST_P(TypedValues, TimestampsKeepTheirMicroseconds) {
  // The SQLite driver keeps only milliseconds, so the test runs only on the server.
  if (!Server()) GTEST_SKIP() << "SQLite ODBC keeps milliseconds";
  using namespace std::chrono;
  Run("CREATE TABLE " + table + " (t timestamp)");
  // 854775 µs checks that all six fraction digits arrive on the server.
  const sys_time<microseconds> at = sys_days(2262y / April / 11) + 23h + 47min + 16s + 854775us;
  q->SetSQL("INSERT INTO " + table + " VALUES (?)");
  q->Bind(1, at);
  q->Execute();
  Select("t");
  EXPECT_EQ(q->Get<sys_time<microseconds>>(1), at);
  EXPECT_EQ(q->Get<sys_time<nanoseconds>>(1), at);
}

// BindArray takes std::array, C arrays and spans, by number or by name. The second run's null date
// is why count(d) is 4 of 5 rows. The sum is 1 + 2 + 3 + 4 + 5 = 15.
TEST_P(TypedValues, ArrayBindsTakeContiguousRangesByNumberOrName) {
  using namespace std::chrono;
  Run("CREATE TABLE " + table + " (i integer, d date)");
  q->SetSQL("INSERT INTO " + table + " VALUES (:i, :d)");
  const std::array<int, 3> ids{1, 2, 3};
  const year_month_day days[3] = {2000y / January / 1, 2000y / January / 2, 2000y / January / 3};
  q->BindArray("i", ids);
  q->BindArray("d", days);
  q->Execute();
  std::vector<int> more{4, 5};
  std::vector<std::optional<year_month_day>> moreDays{2001y / May / 5, std::nullopt};
  q->BindArray(1, std::span<const int>(more));
  q->BindArray(2, std::span(moreDays));
  q->Execute();
  Select("count(*), count(d), sum(i), max(d)");
  EXPECT_EQ(q->Get<int>(1), 5);
  EXPECT_EQ(q->Get<int>(2), 4);
  EXPECT_EQ(q->Get<int>(3), 15);
  EXPECT_EQ(q->Get<year_month_day>(4), 2001y / May / 5);
}

// Token names match ignoring case, so a single Bind fills both :x and :X. Only the row (3, 3)
// matches.
TEST_P(TypedValues, BindByNameBindsEveryTokenOfThatName) {
  Run("CREATE TABLE " + table + " (a integer, b integer)");
  Run("INSERT INTO " + table + " VALUES (1, 2), (3, 3), (4, 4)");
  q->SetSQL("SELECT count(*) FROM " + table + " WHERE a = :x OR b = :X");
  q->Bind("x", 3);
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->Get<int>(1), 1);
  q->Close();
  q->SetSQL("SELECT a FROM " + table + " WHERE a = :x");
  try {
    q->Bind("y", 1);
    ADD_FAILURE() << "no error for an unknown token";
  } catch (const EQuorvel& e) {
    // The message spells the unknown token in upper case: Y.
    EXPECT_EQ(e.Message(), "Token Y not found in SQL statement.");
  }
}

// Rows where i % 10 == 0 get a NULL name, which is 250 of 2500, so count(s) is 2250. sum(i) = 2500
// × 2499 / 2 = 3123750, and sum(d) is half of that. Row 13 gets 13 % 7 = 6 two-byte letters
// appended.
TEST_P(TypedValues, ArrayBindInsertsEveryRowInOneExecute) {
  Run("CREATE TABLE " + table + " (i integer, s varchar(40), d double precision, t timestamp)");
  const int n = 2500;
  std::vector<int> ids(n);
  std::vector<std::optional<std::string>> names(n);
  std::vector<double> values(n);
  std::vector<TSqlTimeStamp> stamps(n, TSqlTimeStamp{2020, 1, 2, 3, 4, 5, 0});
  for (int i = 0; i < n; ++i) {
    ids[i] = i;
    if (i % 10) {
      names[i] = "name " + std::to_string(i);
      for (int k = 0; k < i % 7; ++k) *names[i] += "č";
    }
    values[i] = i * 0.5;
  }
  q->SetSQL("INSERT INTO " + table + " VALUES (?, ?, ?, ?)");
  q->Prepare();
  q->BindArray(1, ids);
  q->BindArray(2, names);
  q->BindArray(3, values);
  q->BindArray(4, stamps);
  q->Execute();

  Select("count(*), count(s), sum(i), sum(d)");
  EXPECT_EQ(q->Get<int>(1), n);
  EXPECT_EQ(q->Get<int>(2), n - n / 10);
  EXPECT_EQ(q->Get<int64_t>(3), int64_t{n} * (n - 1) / 2);
  EXPECT_EQ(q->Get<double>(4), n * (n - 1) / 4.0);
  Select("s", " WHERE i = 13");
  EXPECT_EQ(q->Get<std::string>(1), "name 13čččččč");
}

TEST_P(TypedValues, ArraysOfDifferentLengthsAreRefused) {
  Run("CREATE TABLE " + table + " (a integer, b integer)");
  q->SetSQL("INSERT INTO " + table + " VALUES (?, ?)");
  q->Prepare();
  q->BindArray(1, std::vector<int>{1, 2, 3});
  // A scalar bound beside a 3-row array is refused at Execute, not at bind time.
  q->Bind(2, 5);
  try {
    q->Execute();
    ADD_FAILURE() << "a scalar was sent with an array";
  } catch (const EQuorvel& e) {
    EXPECT_EQ(e.Message(), "Parameter 2 holds 1 rows; the parameter array has 3.");
  }
  q->BindArray(2, std::vector<int>{4, 5, 6});
  q->Execute();
  // An empty array is refused when it is bound.
  EXPECT_THROW(q->BindArray(1, std::vector<int>{}), EQuorvel);
  // Plain binds after the arrays: one row, read from the caller's buffers alone.
  SQLINTEGER a = 10, b = 20;
  // These plain binds replace the arrays. The next Execute inserts the single row (10, 20): 4 rows
  // in all, and sum(b) = 4 + 5 + 6 + 20 = 35.
  q->BindParam(1, SQL_C_SLONG, SQL_INTEGER, &a);
  q->BindParam(2, SQL_C_SLONG, SQL_INTEGER, &b);
  q->Execute();
  Select("count(*), sum(b)");
  EXPECT_EQ(q->Get<int>(1), 4);
  EXPECT_EQ(q->Get<int>(2), 35);
}

// Rows() fetches row sets, and Number() gives a row's position within its set. Across 2345 rows, a
// largest number of 1000 shows the sets hold at most 1000 rows. The statement's RowSetSize is 1
// again afterwards.
TEST_P(TypedValues, RangeForReadsRowSetsAndLeavesRowSetSizeAlone) {
  Run("CREATE TABLE " + table + " (i integer, s varchar(20))");
  q->SetSQL("INSERT INTO " + table + " VALUES (?, ?)");
  const int n = 2345;
  std::vector<int> ids(n);
  std::vector<std::string> names(n);
  for (int i = 0; i < n; ++i) ids[i] = i, names[i] = "r" + std::to_string(i);
  q->BindArray(1, ids);
  q->BindArray(2, names);
  q->Execute();
  q->Close();

  q->SetSQL("SELECT i, s FROM " + table + " ORDER BY i");
  int count = 0, largestRowNumber = 0;
  bool allMatch = true;
  for (const auto& row : q->Rows()) {
    allMatch = allMatch && row.Get<int>(1) == count && row.Get<std::string>("s") == "r" + std::to_string(count);
    largestRowNumber = std::max(largestRowNumber, row.Number());
    ++count;
  }
  EXPECT_EQ(count, n);
  EXPECT_TRUE(allMatch);
  EXPECT_EQ(largestRowNumber, 1000);
  EXPECT_EQ(q->RowSetSize(), 1u);

  // Afterwards the statement fetches one row at a time again.
  q->Close();
  q->SetSQL("SELECT i FROM " + table + " ORDER BY i");
  int seen = 0;
  // Breaking out after three rows of a 10-row set still restores one-row fetching, so FetchNext
  // then yields exactly one row.
  for (const auto& row : q->Rows(10)) {
    if (++seen == 3) break;
    (void)row;
  }
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->NumRowsFetched(), 1);
}

// Row set size follows the declared varchar(100000) width, not the 4-byte values. Even with
// smaller sets, all 300 rows arrive.
TEST_P(TypedValues, RangeForTakesFewerRowsPerSetWhenRowsAreWide) {
  Run("CREATE TABLE " + table + " (s varchar(100000))");
  q->SetSQL("INSERT INTO " + table + " VALUES (?)");
  q->BindArray(1, std::vector<std::string>(300, "wide"));
  q->Execute();
  q->Close();
  q->SetSQL("SELECT s FROM " + table);
  int count = 0, largestRowNumber = 0;
  for (const auto& row : q->Rows()) {
    count += row.Get<std::string>(1) == "wide";
    largestRowNumber = std::max(largestRowNumber, row.Number());
  }
  EXPECT_EQ(count, 300);
  EXPECT_LT(largestRowNumber, 300);  // 400,001-byte elements: 167 rows in 64 MiB
}

TEST_P(TypedValues, RangeForReadsLongValues) {
  Run("CREATE TABLE " + table + " (i integer, t text)");
  Run("INSERT INTO " + table + " VALUES (1, 'one'), (2, NULL), (3, 'three')");
  q->SetSQL("SELECT i, t FROM " + table + " ORDER BY i");
  std::vector<std::string> texts;
  // A NULL text reads as an empty optional, shown here as "NULL".
  for (const auto& row : q->Rows())
    texts.push_back(row.Get<std::optional<std::string>>(2).value_or("NULL"));
  EXPECT_EQ(texts, (std::vector<std::string>{"one", "NULL", "three"}));
}

// Long values of several rows per fetch: NULL only where the value is NULL, before and after
// reading, on a cursor that positions on rows to read them and on one that cannot.
TEST_P(TypedValues, LongValuesOfARowSetAreNullOnlyWhenNull) {
  Run("CREATE TABLE " + table + " (i integer, t text)");
  Run("INSERT INTO " + table + " VALUES (1, 'one'), (2, NULL), (3, 'three'), (4, 'four')");
  for (SQLUINTEGER cursor : {SQL_CURSOR_FORWARD_ONLY, SQL_CURSOR_STATIC}) {
    SCOPED_TRACE(cursor);
    q->Close();
    q->SetCursorType(cursor);
    q->SetRowSetSize(3);
    q->SetSQL("SELECT i, t FROM " + table + " ORDER BY i");
    q->Execute();
    ASSERT_TRUE(q->ColIsBlob(2));
    std::vector<std::string> seen;
    while (q->FetchNext())
      for (int row = 1; row <= q->NumRowsFetched(); ++row) {
        // ColNull is checked before and after ColString, showing that reading a long value does
        // not change its null state.
        const bool null = q->ColNull(2, row);
        const std::string text = q->ColString(2, row);
        EXPECT_EQ(q->ColNull(2, row), null) << "row " << row;
        seen.push_back(null ? "NULL" : text);
      }
    EXPECT_EQ(seen, (std::vector<std::string>{"one", "NULL", "three", "four"}));
    // SQLite ODBC reads long values in the first row of a row set only (no SQL_GD_BLOCK):
    // its rows come one at a time, forward.
    if (cursor == SQL_CURSOR_STATIC && !Server()) {
      // On SQLite with a static cursor, fetching backwards through a multi-row set is refused. A
      // later FetchFirst still returns a full set of 3 rows.
      try {
        q->FetchLast();
        ADD_FAILURE() << "fetched backwards";
      } catch (const EQuorvel& e) {
        EXPECT_STREQ(e.what(), "This cursor reads the long values of a row set only fetching "
                               "forward: set RowSetSize to 1.");
      }
      ASSERT_TRUE(q->FetchFirst());
      EXPECT_EQ(q->NumRowsFetched(), 3);
      EXPECT_EQ(q->ColString(2, 3), "three");
    }
  }
}

// Five and thirty two-byte letters in varchar(5) and varchar(30): the buffers hold bytes.
TEST_P(TypedValues, MultiByteTextComesBackWhole) {
  const std::string five = "ččččč";
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "č";
  Run("CREATE TABLE " + table + " (a varchar(5), b varchar(30))");
  Run("INSERT INTO " + table + " VALUES ('" + five + "', '" + thirty + "')");
  for (SQLUINTEGER rowSet : {1u, 10u}) {
    q->SetRowSetSize(rowSet);
    Select("a, b");
    EXPECT_EQ(q->ColString(1), five);
    EXPECT_EQ(q->ColString(2), thirty);
    EXPECT_EQ(q->Get<std::string>(1), five);
    EXPECT_EQ(q->Get<std::string>(2), thirty);
  }
}

TEST_P(TypedValues, TextParameterBoundAfterPrepareArrivesWhole) {
  Run("CREATE TABLE " + table + " (s varchar(40))");
  q->SetSQL("INSERT INTO " + table + " VALUES (:s)");
  q->Prepare();
  char value[] = "a bound text";
  // The caller's array is bound by address after Prepare and read at Execute.
  q->BindParam(1, SQL_C_CHAR, SQL_VARCHAR, value);
  q->Execute();
  Select("s");
  EXPECT_EQ(q->ColString(1), "a bound text");
}

// Colons in a :: cast, in comments, in string literals and in quoted identifiers are no parameter
// tokens, so ParamNames stays empty on both drivers.
TEST_P(TypedValues, ColonsOfCastsCommentsAndQuotesAreNoParameters) {
  q->SetSQL(Server() ? "SELECT 1::int AS x -- :not_a_param\n, 'a:b' AS \"col:x\""
                     : "SELECT 1 AS x /* :not_a_param */, 'a:b' AS \"col:x\" -- note: x");
  q->Execute();
  ASSERT_TRUE(q->FetchNext());
  EXPECT_EQ(q->Get<int>("x"), 1);
  EXPECT_EQ(q->Get<std::string>("col:x"), "a:b");
  EXPECT_TRUE(q->ParamNames().Empty());
}

INSTANTIATE_TEST_SUITE_P(Drivers, TypedValues, ::testing::Values(Driver::Sqlite, Driver::Server),
                         [](const ::testing::TestParamInfo<Driver>& info) {
                           return info.param == Driver::Sqlite ? "SQLite" : "PostgreSQL";
                         });

// SQLite keeps text longer than its declared size: such a value cannot fit the buffer and is
// refused instead of being returned cut.
TEST(TypedValuesSqlite, TextLongerThanItsColumnIsNeverReturnedCut) {
  TempPath file(".db");
  TComponent form;
  auto* db = new THdbc(&form);
  UseSqlite(*db, file.str());
  Exec(*db, "CREATE TABLE t (s varchar(2))");
  Exec(*db, "INSERT INTO t VALUES ('abcdefghijklmnop')");
  THstmt q(&form);
  q.SetSQL("SELECT s FROM t");
  q.Execute();
  ASSERT_TRUE(q.FetchNext());
  EXPECT_THROW(q.ColString(1), EQuorvel);
  try {
    q.Get<std::string>(1);
    ADD_FAILURE() << "a cut value was returned";
  } catch (const EQuorvel& e) {
    // The message gives both the bytes kept and the value's full 16 bytes.
    EXPECT_EQ(e.Message(), "The value of column 1 (s) was cut to 8 bytes of 16.");
  }
}

// psqlODBC sends a parameter array one row per round trip (and transaction) once a parameter
// of the prepared text was described; the statement prepares it again before the array goes.
TEST(TypedValuesServer, ArrayAfterADescribeStillGoesInBatches) {
  STMT_REQUIRE_SERVER();
  TComponent form;
  auto* db = new THdbc(&form);
  UseServer(*db);
  const std::string table = UniqueName("arrays");
  Exec(*db, "CREATE TABLE " + table + " (a integer, s varchar(10), x bigint DEFAULT txid_current())");
  THstmt q(&form);
  q.SetSQL("INSERT INTO " + table + " (a, s) VALUES (:a, :s)");
  q.Prepare();
  char text[] = "fixed";
  q.BindParam(2, SQL_C_CHAR, SQL_VARCHAR, text);  // describes the parameter
  const int n = 300;
  std::vector<int> a(n);
  for (int i = 0; i < n; ++i) a[i] = i;
  q.BindArray(1, a);
  q.BindArray(2, std::vector<std::string>(n, "fixed"));
  q.Execute();
  q.Close();
  q.SetSQL("SELECT count(*), count(DISTINCT x) FROM " + table);
  q.Execute();
  ASSERT_TRUE(q.FetchNext());
  EXPECT_EQ(q.Get<int>(1), n);
  EXPECT_LT(q.Get<int>(2), n / 10) << "one transaction per row: the array went row by row";
  q.Close();
  Exec(*db, "DROP TABLE " + table);
}

}  // namespace
