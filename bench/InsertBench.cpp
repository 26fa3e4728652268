// Inserting 100,000 rows of (integer, text of up to 30 characters, timestamp, double) with one
// execution of a parameter array, through SQLite ODBC and psqlODBC ("SQL Server"), two ways
// over the same data held in std::vectors:
//   a  plain ODBC: the values packed into column-wise C arrays, SQLBindParameter,
//      SQL_ATTR_PARAMSET_SIZE, SQLExecute
//   b  THstmt: BindArray of each vector (the statement copies them), Execute
// Both prepare the INSERT once per pass. On SQLite the pass is one transaction that is
// committed (in auto-commit mode SQLite syncs the file after every row); psqlODBC runs in
// auto-commit mode, where it sends the array in batches (in a transaction it adds a savepoint
// per row). The table is emptied before each pass, outside the timing. After the runs a table gives rows
// per second and the ratio b/a of the best times (SELVAR_BENCH_REPS passes each, default 5;
// run with --benchmark_enable_random_interleaving=true). SELVAR_BENCH_ROWS changes the row
// count. Needs the private ODBC configuration (source the test server's env.sh); without
// SELVAR_PG_PORT the psqlODBC runs are skipped.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THenv.h>
#include <quorvel/odbc/THstmt.h>

#include "bench/BenchSources.h"
#include "bench/BestTimes.h"

using namespace quorvel;
using namespace quorvel::bench;

namespace {

size_t Rows() {
  long n = std::atol(Env("SELVAR_BENCH_ROWS").c_str());
  return n > 0 ? static_cast<size_t>(n) : 100000;
}

// The rows to insert, as a program holds them.
struct Data {
  std::vector<int32_t> ids;
  std::vector<std::string> names;
  std::vector<TSqlTimeStamp> stamps;
  std::vector<double> values;
  Data() {
    const size_t n = Rows();
    for (size_t i = 0; i < n; ++i) {
      ids.push_back(static_cast<int32_t>(i));
      names.push_back("name " + std::to_string(i * 7919 % 1000003) + std::string(i % 17, 'x'));
      stamps.push_back(TSqlTimeStamp{2000, 1, static_cast<SQLUSMALLINT>(1 + i % 28),
                                     static_cast<SQLUSMALLINT>(i % 24), static_cast<SQLUSMALLINT>(i % 60),
                                     static_cast<SQLUSMALLINT>(i % 60), 0});
      values.push_back(static_cast<double>(i) * 0.25);
    }
  }
};

const Data& TheData() {
  static const Data data;
  return data;
}

void MakeTable(Source& s) {
  RawConnection c(s.connect);
  if (!c.open) {
    s.error = "cannot connect";
    return;
  }
  Run(c.dbc, "CREATE TABLE " + s.table + " (i integer, s varchar(30), ts timestamp, d double precision)",
      s.error);
}

Source MakeSqlite() {
  Source s = SqliteSource("insertbench");
  s.table = "ins";
  s.transaction = true;
  MakeTable(s);
  return s;
}

Source MakeServer() {
  Source s = ServerSource("insertbench_");
  if (!s.error.empty()) return s;
  MakeTable(s);
  return s;
}

std::string Insert(const Source& s) { return "INSERT INTO " + s.table + " VALUES (?, ?, ?, ?)"; }

// Empties the table and checks the row count of the last pass.
bool Reset(SQLHDBC dbc, const Source& s, size_t expected, benchmark::State& state) {
  std::string error;
  SQLHSTMT h = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
  std::string count = "SELECT count(*) FROM " + s.table;
  SQLINTEGER n = -1;
  if (SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(count.data()), SQL_NTS)) &&
      SQL_SUCCEEDED(SQLFetch(h)))
    SQLGetData(h, 1, SQL_C_SLONG, &n, 0, nullptr);
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  if (expected != static_cast<size_t>(-1) && static_cast<size_t>(n) != expected) {
    state.SkipWithError("wrong row count after a pass");
    return false;
  }
  if (!Run(dbc, "DELETE FROM " + s.table, error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
  return true;
}

// --- a: plain ODBC ---

[[gnu::noinline]] bool PlainPass(SQLHDBC dbc, const std::string& sql, const Data& data,
                                 bool transaction) {
  const size_t n = data.ids.size();
  // What a C program does with the vectors: fixed-width text and a length per row.
  std::vector<char> texts(n * 31);
  std::vector<SQLLEN> textLengths(n), fixedLengths(n, 0);
  for (size_t r = 0; r < n; ++r) {
    const std::string& s = data.names[r];
    std::memcpy(&texts[r * 31], s.data(), s.size());
    textLengths[r] = static_cast<SQLLEN>(s.size());
  }
  SQLHSTMT h = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
  bool ok = SQL_SUCCEEDED(SQLPrepare(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS));
  SQLSetStmtAttr(h, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(n), 0);
  SQLBindParameter(h, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                   const_cast<int32_t*>(data.ids.data()), 0, fixedLengths.data());
  SQLBindParameter(h, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 30, 0, texts.data(), 31,
                   textLengths.data());
  SQLBindParameter(h, 3, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0,
                   const_cast<TSqlTimeStamp*>(data.stamps.data()), 0, fixedLengths.data());
  SQLBindParameter(h, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0,
                   const_cast<double*>(data.values.data()), 0, fixedLengths.data());
  ok = ok && SQL_SUCCEEDED(SQLExecute(h));
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return ok && (!transaction || SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT)));
}

void PlainOdbc(benchmark::State& state, const Source& source) {
  RawConnection c(source.connect);
  if (!c.open) {
    state.SkipWithError("cannot connect");
    return;
  }
  if (source.transaction)
    SQLSetConnectAttr(c.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  const Data& data = TheData();
  const std::string sql = Insert(source);
  size_t rows = 0;
  if (!Reset(c.dbc, source, static_cast<size_t>(-1), state)) return;
  for (auto _ : state) {
    if (!PlainPass(c.dbc, sql, data, source.transaction)) {
      state.SkipWithError("insert failed");
      break;
    }
    rows += data.ids.size();
  }
  if (Reset(c.dbc, source, data.ids.size(), state)) state.SetItemsProcessed(static_cast<int64_t>(rows));
}

// --- b: THstmt ---

[[gnu::noinline]] void LibraryPass(THdbc& db, THstmt& q, const std::string& sql, const Data& data,
                                   bool transaction) {
  q.SetSQL(sql);
  q.Prepare();
  q.BindArray(1, data.ids);
  q.BindArray(2, data.names);
  q.BindArray(3, data.stamps);
  q.BindArray(4, data.values);
  q.Execute();
  q.Close();
  if (transaction) db.Commit();
}

void Library(benchmark::State& state, const Source& source) {
  THdbc db;
  db.SetDriver(source.driver);
  for (const auto& a : source.attributes) db.Attributes().Add(a);
  db.SetUserName(source.user);
  db.SetPassword(source.password);
  THstmt q;
  q.SetHdbc(&db);
  const Data& data = TheData();
  const std::string sql = Insert(source);
  size_t rows = 0;
  try {
    db.SetAutoCommit(!source.transaction);
    q.Handle();  // connects, as the plain loop does before it is timed
    if (!Reset(db.Handle(), source, static_cast<size_t>(-1), state)) return;
    for (auto _ : state) {
      LibraryPass(db, q, sql, data, source.transaction);
      rows += data.ids.size();
    }
    if (Reset(db.Handle(), source, data.ids.size(), state)) state.SetItemsProcessed(static_cast<int64_t>(rows));
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
}

class RatioReporter : public BestTimes {
 public:
  void PrintTable() const {
    std::printf("\nrows per pass: %zu; best of the repetitions, by wall-clock time and (cpu) by\n"
                "the benchmark thread's processor time\n", Rows());
    std::printf("%-9s %12s %12s %7s %7s\n", "driver", "a rows/s", "b rows/s", "b/a", "(cpu)");
    for (const char* driver : {"sqlite", "psqlodbc"}) {
      auto time = [&](const char* mode) { return Best(std::string(driver) + "/" + mode); };
      Times a = time("a_odbc_array"), b = time("b_thstmt_bindarray");
      if (a.real == 0 || b.real == 0) {
        std::printf("%-9s (not run)\n", driver);
        continue;
      }
      std::printf("%-9s %12.0f %12.0f %7.3f %7.3f\n", driver, double(Rows()) / a.real,
                  double(Rows()) / b.real, b.real / a.real, b.cpu / a.cpu);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheData();
  for (Source s : {MakeSqlite(), MakeServer()}) {
    Source& source = Sources()[s.name] = s;
    if (!source.error.empty()) std::fprintf(stderr, "%s skipped: %s\n", s.name.c_str(), s.error.c_str());
    AddBenchmark(source, "a_odbc_array",
                 [](benchmark::State& st, const Source& src) { PlainOdbc(st, src); });
    AddBenchmark(source, "b_thstmt_bindarray",
                 [](benchmark::State& st, const Source& src) { Library(st, src); });
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable();
  DropData();
  ReleaseEnvironment();
  benchmark::Shutdown();
  return 0;
}
