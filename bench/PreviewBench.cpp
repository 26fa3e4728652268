// A preview (/PREVIEW: one COUNT per date column, nothing changed) against a real correction
// run (one UPDATE per date column) of the same database: 200 tables with three date columns
// and 100 rows each, as selvar-datefix runs unattended. Each iteration starts from a fresh
// copy of the data (CREATE DATABASE ... TEMPLATE, outside the timing), so both sides see the
// same values. Wall time of the whole program, start-up included.
// Needs the private ODBC configuration and the test server (source DIR/env.sh).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/StoreCredentials.h"

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Psql(const std::string& database) {
  return "PGOPTIONS=--client-min-messages=warning psql -X -q -v ON_ERROR_STOP=1 -h '" + Env("SELVAR_PG_SOCKET") + "' -p " + Env("SELVAR_PG_PORT") +
         " -U postgres -d " + database;
}

bool Sh(const std::string& command) { return std::system(command.c_str()) == 0; }

const std::string kTemplate = "bench_preview_tpl";
const std::string kRun = "bench_preview_run";

// The template database and the registry hives, once per process.
bool Prepare() {
  static const bool ready = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "selvar-preview-bench";
    std::filesystem::create_directories(dir);
    setenv("SELVAR_HKCU", (dir / "HKCU.reg").c_str(), 1);
    setenv("SELVAR_HKLM", (dir / "HKLM.reg").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::ofstream(dir / "HKCU.reg") << "REGEDIT4\r\n";
    selvar::StoreCredentials(Env("SELVAR_PG_USER"), Env("SELVAR_PG_PASSWORD"));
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
  const std::string command = std::string(SELVAR_BIN_DIR) + "/selvar-datefix /A /SN=127.0.0.1 /DN=" + kRun +
                              (preview ? " /PREVIEW" : "") + " >/dev/null 2>&1";
  for (auto _ : state) {
    state.PauseTiming();
    const bool fresh = Sh(Psql("postgres") + " -c 'DROP DATABASE IF EXISTS " + kRun + "' -c 'CREATE DATABASE " +
                          kRun + " TEMPLATE " + kTemplate + " OWNER selvar' >/dev/null");
    state.ResumeTiming();
    if (!fresh || !Sh(command)) return state.SkipWithError("the run failed");
  }
}

}  // namespace

BENCHMARK_CAPTURE(Run, real_run, false)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_CAPTURE(Run, preview, true)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

BENCHMARK_MAIN();
