// Opening the correction run's probe ("SELECT * FROM " a table, field types read, closed)
// with the query dataset configured as the tool configures it, over a table of 1,000,000
// rows and over a table of one row, through psqlODBC as "SQL Server" with the project's
// driver settings (UseDeclareFetch=1, Fetch=100 in odbcinst.ini). For contrast, the large
// table once more with UseDeclareFetch=0 given in the connect string (the driver's default).
//
// rss_growth_MB: growth of the resident set from before the open to after it (the first row
// is fetched by the open); peak_rss_MB: the process's peak so far (getrusage), meaningful
// when one benchmark runs per process (--benchmark_filter).
// Needs the private ODBC configuration (source /tmp/selvar-dev/env.sh) and the test server;
// SELVAR_BENCH_ROWS changes the size of the large table.
#include <benchmark/benchmark.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <quorvel/framework/TField.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TwwOEDataSet.h>

#include "bench/BenchSources.h"

using namespace quorvel;
using namespace quorvel::bench;

namespace {

long Rss() {
  long pages = 0, resident = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

double PeakRssMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

const std::string kBig = "qds_probe_big_" + std::to_string(getpid());
const std::string kOne = "qds_probe_one_" + std::to_string(getpid());

void UseServer(THdbc& db, bool declareFetch) {
  db.SetDriver("SQL Server");
  db.Attributes().Clear();
  db.Attributes().Add("SERVER=127.0.0.1");
  db.Attributes().Add("PORT=" + Env("SELVAR_PG_PORT"));
  db.Attributes().Add("DATABASE=db1");
  if (!declareFetch) db.Attributes().Add("UseDeclareFetch=0");
  db.SetUserName(Env("SELVAR_PG_USER"));
  db.SetPassword(Env("SELVAR_PG_PASSWORD"));
}

void Exec(THdbc& db, const std::string& sql) {
  THstmt s;
  s.SetHdbc(&db);
  s.SetSQL(sql);
  s.Execute();
}

void BM_Probe(benchmark::State& state, const std::string& table, bool declareFetch) {
  if (Env("SELVAR_PG_PORT").empty()) {
    state.SkipWithError("SELVAR_PG_PORT not set: no test server");
    return;
  }
  TComponent form;
  auto* db = new THdbc(&form);
  db->SetName("Database");
  UseServer(*db, declareFetch);
  auto* q = new TwwOEDataSet(&form);
  q->hStmt().SetConcurrencyType(SQL_CONCUR_VALUES);
  q->hStmt().SetBlobPlacement(bpByExec);
  q->SetRequestLive(true);
  q->SetEditable(true);
  q->SetDatabaseName("Database");
  db->Connect();
  long growth = 0;
  int dates = 0;
  for (auto _ : state) {
    const long before = Rss();
    q->Close();
    q->SQL().Clear();
    q->SQL().Add("SELECT * FROM " + table);
    q->Open();
    growth = std::max(growth, Rss() - before);
    dates = 0;
    for (int j = 0; j < q->FieldCount(); ++j) {
      const TFieldType type = q->Fields(j)->DataType();
      dates += type == ftDate || type == ftTime || type == ftDateTime;
    }
    q->Close();
    benchmark::DoNotOptimize(dates);
  }
  state.counters["date_columns"] = dates;
  state.counters["rss_growth_MB"] = growth / 1048576.0;
  state.counters["peak_rss_MB"] = PeakRssMB();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const bool server = !Env("SELVAR_PG_PORT").empty();
  long rows = std::atol(Env("SELVAR_BENCH_ROWS").c_str());
  if (rows <= 0) rows = 1000000;
  THdbc setup;
  if (server) {
    UseServer(setup, true);
    const std::string columns =
        " (id integer, name varchar(30), d date, ts timestamp, amount numeric(10,2))";
    const std::string values =
        " SELECT g, 'row ' || g, DATE '2050-01-01' + g % 1000, TIMESTAMP '2050-01-01' + g * "
        "INTERVAL '1 minute', g / 100.0";
    Exec(setup, "CREATE TABLE " + kBig + columns);
    Exec(setup, "INSERT INTO " + kBig + values + " FROM generate_series(1, " +
                    std::to_string(rows) + ") g");
    Exec(setup, "CREATE TABLE " + kOne + columns);
    Exec(setup, "INSERT INTO " + kOne + values + " FROM generate_series(1, 1) g");
    Exec(setup, "ANALYZE " + kBig);
  }
  benchmark::RegisterBenchmark("Probe/1_row", BM_Probe, kOne, true)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("Probe/" + std::to_string(rows) + "_rows").c_str(), BM_Probe, kBig,
                               true)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(("Probe/" + std::to_string(rows) + "_rows_UseDeclareFetch0").c_str(),
                               BM_Probe, kBig, false)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (server) {
    Exec(setup, "DROP TABLE " + kBig);
    Exec(setup, "DROP TABLE " + kOne);
  }
  return 0;
}
