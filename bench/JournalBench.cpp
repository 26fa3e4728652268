// A correction run of one table of N rows with and without /JOURNAL=, and the /UNDO= of that
// journal, through the tool's binary: wall time of the whole program (start-up included) and
// its peak resident memory (peak_rss_mb), at 100,000 and 1,000,000 rows, so that a memory
// that grows with the rows shows. Every iteration starts from a fresh copy of the data
// (CREATE DATABASE ... TEMPLATE, outside the timing); the undo's journal comes from a
// journaled run outside the timing.
// Needs the private ODBC configuration and the test server (source DIR/env.sh).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "bench/ToolBench.h"

namespace {
using namespace selvar::bench;

const std::filesystem::path kDir = std::filesystem::temp_directory_path() / "selvar-journal-bench";
const std::string kRun = "bench_journal_run";

std::string Template(int64_t rows) { return "bench_journal_tpl_" + std::to_string(rows); }

// The registry hives once, and a template database of `rows` rows once per size.
bool Prepare(int64_t rows) {
  static const bool hives = [] {
    PrepareHives(kDir);
    return true;
  }();
  static std::set<int64_t> made;
  if (made.contains(rows)) return true;
  const std::string name = Template(rows);
  const bool madeNow = hives &&
         Sh(Psql("postgres") + " -c 'DROP DATABASE IF EXISTS " + name + "' -c 'CREATE DATABASE " + name +
            " OWNER selvar' >/dev/null") &&
         Sh(Psql(name) + " -c \"CREATE TABLE racuni (id integer PRIMARY KEY, datum date, opis varchar(30)); " +
            "INSERT INTO racuni SELECT g, DATE '2010-06-01' + g % 30000, 'racun ' || g FROM generate_series(1, " +
            std::to_string(rows) + ") g\" -c \"VACUUM ANALYZE racuni\" >/dev/null");
  if (madeNow) made.insert(rows);
  return madeNow;
}

bool Fresh(int64_t rows) {
  std::filesystem::remove(kDir / "journal.txt");
  return CopyDatabase(Template(rows), kRun);
}

// Runs the tool with `argument`; its exit status 0 gives true, and its peak memory in `rss` (MB).
bool Datefix(const std::string& argument, double& rss) {
  long peakKiB = 0;
  const bool ok = RunTool({"/A", "/SN=127.0.0.1", "/DN=" + kRun, argument}, peakKiB) == 0;
  rss = static_cast<double>(peakKiB) / 1024.0;
  return ok;
}

enum class Mode { Plain, Journal, Undo };

void Run(benchmark::State& state, Mode mode) {
  if (Env("SELVAR_PG_PORT").empty()) return state.SkipWithError("no test server (source DIR/env.sh)");
  const int64_t rows = state.range(0);
  if (!Prepare(rows)) return state.SkipWithError("cannot create the template database");
  const std::string journal = "/JOURNAL=" + (kDir / "journal.txt").string();
  double rss = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bool ready = Fresh(rows);
    if (ready && mode == Mode::Undo) ready = Datefix(journal, rss);
    state.ResumeTiming();
    const std::string argument = mode == Mode::Plain     ? "/TIMEOUT=0"
                                 : mode == Mode::Journal ? journal
                                                         : "/UNDO=" + (kDir / "journal.txt").string();
    if (!ready || !Datefix(argument, rss)) return state.SkipWithError("the run failed");
    peak = std::max(peak, rss);
  }
  state.counters["peak_rss_mb"] = peak;
  state.counters["rows"] = static_cast<double>(rows);
}

}  // namespace

BENCHMARK_CAPTURE(Run, run, Mode::Plain)->Arg(100000)->Arg(1000000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(Run, run_with_journal, Mode::Journal)->Arg(100000)->Arg(1000000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);
BENCHMARK_CAPTURE(Run, undo, Mode::Undo)->Arg(100000)->Arg(1000000)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
