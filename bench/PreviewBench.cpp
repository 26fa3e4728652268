// A preview (/PREVIEW: one COUNT per date column, nothing changed) against a real correction
// run (one UPDATE per date column) of the same database: 200 tables with three date columns
// and 100 rows each, as selvar-datefix runs unattended. Each iteration starts from a fresh
// copy of the data (CREATE DATABASE ... TEMPLATE, outside the timing), so both sides see the
// same values. Wall time of the whole program, start-up included.
// Needs the private ODBC configuration and the test server (source DIR/env.sh).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ToolBench.h"

namespace {
using namespace selvar::bench;

const std::string kTemplate = "bench_preview_tpl";
const std::string kRun = "bench_preview_run";

// The template database and the registry hives, once per process.
bool Prepare() {
  static const bool ready = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "selvar-preview-bench";
    PrepareHives(dir);
    std::ofstream sql(dir / "tables.sql");
    for (int i = 1; i <= 200; ++i)
      sql << "CREATE TABLE t" << i << " (id integer, a date, b timestamp, c date, note varchar(30));\n"
          << "INSERT INTO t" << i << " SELECT g, DATE '2000-01-01' + g * 100, TIMESTAMP '2005-01-01' + "
          << "g * interval '100 days', DATE '2099-01-01' - g, 'row ' || g FROM generate_series(1, 100) g;\n";
    sql.close();
    return Sh(Psql("postgres") + " -c 'DROP DATABASE IF EXISTS " + kRun + "' -c 'DROP DATABASE IF EXISTS " +
              kTemplate + "' -c 'CREATE DATABASE " + kTemplate + " OWNER selvar' >/dev/null") &&
           Sh(Psql(kTemplate) + " -f '" + (dir / "tables.sql").string() + "' >/dev/null");
  }();
  return ready;
}

void Run(benchmark::State& state, bool preview) {
  if (Env("SELVAR_PG_PORT").empty()) return state.SkipWithError("no test server (source DIR/env.sh)");
  if (!Prepare()) return state.SkipWithError("cannot create the template database");
  std::vector<std::string> arguments{"/A", "/SN=127.0.0.1", "/DN=" + kRun};
  if (preview) arguments.push_back("/PREVIEW");
  for (auto _ : state) {
    state.PauseTiming();
    const bool fresh = CopyDatabase(kTemplate, kRun);
    state.ResumeTiming();
    long peakKiB = 0;
    if (!fresh || RunTool(arguments, peakKiB) != 0) return state.SkipWithError("the run failed");
  }
}

}  // namespace

BENCHMARK_CAPTURE(Run, real_run, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(Run, preview, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
