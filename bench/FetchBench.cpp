// Fetching a million rows of (integer, 30-character text, timestamp, double) through SQLite
// ODBC and psqlODBC ("SQL Server"), four ways over the same query and data:
//   a  plain ODBC: columns bound, SQLFetch row by row
//   b  plain ODBC: a 1000-row column-wise row array
//   c  THstmt with RowSetSize 1
//   d  THstmt with RowSetSize 1000
//   e  THstmt range-for (Rows(), 1000-row sets behind the scenes) with the checked Get<T>
// Every value of every row is taken out as a C++ value (the text as std::string), through
// the getters for THstmt. After the runs a table gives rows per second and the ratios
// c/a, d/b and e/b of the best times (SELVAR_BENCH_REPS passes each, default 5; run with
// --benchmark_enable_random_interleaving=true so that load from elsewhere hits all alike). rss_growth_MB is the largest growth of the resident set
// while one pass runs. SELVAR_BENCH_ROWS changes the row count (to compare memory).
// Needs the private ODBC configuration (source /tmp/selvar-dev/env.sh); without
// SELVAR_PG_PORT the psqlODBC runs are skipped. Instruction counts of the passes alone:
//   valgrind --tool=callgrind --toggle-collect='*PlainPass*' (or '*LibraryPass*') ...
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

long Rows() {
  long n = std::atol(Env("SELVAR_BENCH_ROWS").c_str());
  return n > 0 ? n : 1000000;
}

// Resident set size in bytes.
long Rss() {
  long pages = 0, resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// What a consumer does with the values: keeps them, here summed so nothing is optimised away.
struct Sink {
  int64_t ints = 0;
  size_t textBytes = 0;
  int64_t seconds = 0;
  double doubles = 0;
  void Take(int32_t i, std::string&& s, const TSqlTimeStamp& ts, double d) {
    ints += i;
    textBytes += s.size();
    seconds += ts.second + ts.minute;
    doubles += d;
  }
};

Source MakeSqlite() {
  // StepAPI: rows come one by one from the engine instead of the whole result at execution.
  Source s = SqliteSource("fetchbench", {"StepAPI=1"});
  s.table = "big";
  RawConnection c(s.connect);
  if (!c.open) {
    s.error = "cannot open SQLite";
    return s;
  }
  std::string n = std::to_string(Rows());
  Run(c.dbc, "CREATE TABLE big (i INTEGER, s VARCHAR(30), ts TIMESTAMP, d DOUBLE)", s.error) &&
      Run(c.dbc,
          "INSERT INTO big WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + n +
              ") SELECT x, printf('%030d', x), strftime('%Y-%m-%d %H:%M:%S', 946684800 + x, "
              "'unixepoch'), x * 0.25 FROM c",
          s.error);
  return s;
}

Source MakeServer() {
  Source s = ServerSource("fetchbench_");
  if (!s.error.empty()) return s;
  RawConnection c(s.connect);
  if (!c.open) {
    s.error = "cannot connect to the server";
    return s;
  }
  std::string n = std::to_string(Rows());
  Run(c.dbc, "CREATE TABLE " + s.table + " (i integer, s varchar(30), ts timestamp, d double precision)",
      s.error) &&
      Run(c.dbc,
          "INSERT INTO " + s.table + " SELECT x, lpad(x::text, 30, '0'), timestamp '2000-01-01' + x * "
              "interval '1 second', x * 0.25 FROM generate_series(1, " + n + ") x",
          s.error);
  return s;
}

std::string Query(const Source& s) { return "SELECT i, s, ts, d FROM " + s.table; }

// Tracks the largest growth of the resident set during one pass.
struct RssWatch {
  long start = Rss();
  long peak = 0;
  void Sample() { peak = std::max(peak, Rss() - start); }
};

// --- a and b: plain ODBC ---

struct PlainBuffers {
  explicit PlainBuffers(SQLULEN rows)
      : rowSet(rows), ints(rows), texts(rows * 31), stamps(rows), doubles(rows), ind(rows * 4) {}
  SQLULEN rowSet;
  std::vector<int32_t> ints;
  std::vector<char> texts;
  std::vector<TSqlTimeStamp> stamps;
  std::vector<double> doubles;
  std::vector<SQLLEN> ind;
  SQLULEN fetched = 0;
};

// One pass over the result; the rows read, or -1 when the query fails. Not inlined, so that
// an instruction-counting profiler can be limited to the passes.
[[gnu::noinline]] long PlainPass(SQLHDBC dbc, const std::string& sql, PlainBuffers& b, Sink& sink,
                                 RssWatch& rss) {
  const SQLULEN n = b.rowSet;
  long rows = 0;
  SQLHSTMT h = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
  SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(n), 0);
  SQLSetStmtAttr(h, SQL_ATTR_ROWS_FETCHED_PTR, &b.fetched, 0);
  if (!SQL_SUCCEEDED(SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS))) {
    SQLFreeHandle(SQL_HANDLE_STMT, h);
    return -1;
  }
  SQLBindCol(h, 1, SQL_C_SLONG, b.ints.data(), 0, &b.ind[0]);
  SQLBindCol(h, 2, SQL_C_CHAR, b.texts.data(), 31, &b.ind[n]);
  SQLBindCol(h, 3, SQL_C_TYPE_TIMESTAMP, b.stamps.data(), 0, &b.ind[2 * n]);
  SQLBindCol(h, 4, SQL_C_DOUBLE, b.doubles.data(), 0, &b.ind[3 * n]);
  while (SQL_SUCCEEDED(SQLFetch(h))) {
    for (SQLULEN r = 0; r < b.fetched; ++r) {
      const char* text = &b.texts[r * 31];
      sink.Take(b.ind[r] == SQL_NULL_DATA ? 0 : b.ints[r],
                b.ind[n + r] == SQL_NULL_DATA ? std::string() : std::string(text, strnlen(text, 31)),
                b.ind[2 * n + r] == SQL_NULL_DATA ? kZeroTimeStamp : b.stamps[r],
                b.ind[3 * n + r] == SQL_NULL_DATA ? 0 : b.doubles[r]);
    }
    rows += static_cast<long>(b.fetched);
    if ((rows & 0xFFFF) < static_cast<long>(b.fetched)) rss.Sample();
  }
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return rows;
}

void PlainOdbc(benchmark::State& state, const Source& source, SQLULEN rowSet) {
  RawConnection c(source.connect);
  if (!c.open) {
    state.SkipWithError("cannot connect");
    return;
  }
  const std::string sql = Query(source);
  PlainBuffers buffers(rowSet);
  Sink sink;
  long rows = 0;
  RssWatch rss;
  for (auto _ : state) {
    long n = PlainPass(c.dbc, sql, buffers, sink, rss);
    if (n < 0) {
      state.SkipWithError("execute failed");
      break;
    }
    rows += n;
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(rows);
  state.counters["rss_growth_MB"] = double(rss.peak) / (1 << 20);
}

// --- c and d: THstmt ---

[[gnu::noinline]] long LibraryPass(THstmt& q, const std::string& sql, Sink& sink, RssWatch& rss) {
  long rows = 0;
  q.SetSQL(sql);
  q.Execute();
  if (q.RowSetSize() == 1) {
    while (q.FetchNext()) {
      sink.Take(q.ColInteger(1), q.ColString(2), q.ColTimeStamp(3), q.ColDouble(4));
      if ((++rows & 0xFFFF) == 0) rss.Sample();
    }
  } else {
    while (q.FetchNext()) {
      const int n = q.NumRowsFetched();
      for (int r = 1; r <= n; ++r)
        sink.Take(q.ColInteger(1, r), q.ColString(2, r), q.ColTimeStamp(3, r), q.ColDouble(4, r));
      rows += n;
      if ((rows & 0xFFFF) < n) rss.Sample();
    }
  }
  q.Close();
  return rows;
}

[[gnu::noinline]] long RangePass(THstmt& q, const std::string& sql, Sink& sink, RssWatch& rss) {
  long rows = 0;
  q.SetSQL(sql);
  for (const TRow& row : q.Rows()) {
    sink.Take(row.Get<int32_t>(1), row.Get<std::string>(2), row.Get<TSqlTimeStamp>(3),
              row.Get<double>(4));
    if ((++rows & 0xFFFF) == 0) rss.Sample();
  }
  q.Close();
  return rows;
}

// rowSet 0: range-for with the checked getters.
void Library(benchmark::State& state, const Source& source, SQLUINTEGER rowSet) {
  THdbc db;
  db.SetDriver(source.driver);
  for (const auto& a : source.attributes) db.Attributes().Add(a);
  db.SetUserName(source.user);
  db.SetPassword(source.password);
  THstmt q;
  q.SetHdbc(&db);
  q.SetRowSetSize(std::max<SQLUINTEGER>(rowSet, 1));
  const std::string sql = Query(source);
  Sink sink;
  long rows = 0;
  RssWatch rss;
  try {
    q.Handle();  // connects, as the plain loops do before they are timed
    for (auto _ : state)
      rows += rowSet == 0 ? RangePass(q, sql, sink, rss) : LibraryPass(q, sql, sink, rss);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(rows);
  state.counters["rss_growth_MB"] = double(rss.peak) / (1 << 20);
}

// Prints the ratio table of the best times at the end.
class RatioReporter : public BestTimes {
 public:
  void PrintTable() const {
    std::printf("\nrows per pass: %ld; best of the repetitions, by wall-clock time and (cpu) by\n"
                "the benchmark thread's processor time\n", Rows());
    std::printf("%-9s %11s %11s %11s %11s %11s %6s %6s %6s %6s %6s %6s\n", "driver", "a rows/s",
                "b rows/s", "c rows/s", "d rows/s", "e rows/s", "c/a", "d/b", "e/b", "(cpu)",
                "(cpu)", "(cpu)");
    for (const char* driver : {"sqlite", "psqlodbc"}) {
      auto time = [&](const char* mode) { return Best(std::string(driver) + "/" + mode); };
      Times a = time("a_odbc_row"), b = time("b_odbc_rowset1000"), c = time("c_thstmt_row"),
            d = time("d_thstmt_rowset1000"), e = time("e_range_for_typed");
      if (a.real == 0 || b.real == 0 || c.real == 0 || d.real == 0 || e.real == 0) {
        std::printf("%-9s (not run)\n", driver);
        continue;
      }
      std::printf("%-9s %11.0f %11.0f %11.0f %11.0f %11.0f %6.3f %6.3f %6.3f %6.3f %6.3f %6.3f\n",
                  driver, Rows() / a.real, Rows() / b.real, Rows() / c.real, Rows() / d.real,
                  Rows() / e.real, c.real / a.real, d.real / b.real, e.real / b.real,
                  c.cpu / a.cpu, d.cpu / b.cpu, e.cpu / b.cpu);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  for (Source s : {MakeSqlite(), MakeServer()}) {
    Source& source = Sources()[s.name] = s;
    if (!source.error.empty()) std::fprintf(stderr, "%s skipped: %s\n", s.name.c_str(), s.error.c_str());
    AddBenchmark(source, "a_odbc_row",
                 [](benchmark::State& st, const Source& src) { PlainOdbc(st, src, 1); });
    AddBenchmark(source, "b_odbc_rowset1000",
                 [](benchmark::State& st, const Source& src) { PlainOdbc(st, src, 1000); });
    AddBenchmark(source, "c_thstmt_row",
                 [](benchmark::State& st, const Source& src) { Library(st, src, 1); });
    AddBenchmark(source, "d_thstmt_rowset1000",
                 [](benchmark::State& st, const Source& src) { Library(st, src, 1000); });
    AddBenchmark(source, "e_range_for_typed",
                 [](benchmark::State& st, const Source& src) { Library(st, src, 0); });
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintTable();
  DropData();
  ReleaseEnvironment();
  benchmark::Shutdown();
  return 0;
}
