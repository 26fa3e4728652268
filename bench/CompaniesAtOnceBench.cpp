// selvar-datefix /A over a company table of 24 companies, one after another (/J=1) against
// eight at once (/J=8). Each company database has a table whose UPDATE takes half a second (a
// statement trigger that sleeps) and a table of ordinary dates. Each iteration starts from
// fresh copies of the databases (CREATE DATABASE ... TEMPLATE, outside the timing). Wall time
// of the whole program and its peak memory (wait4's maximum resident set); at the end the
// ratio of the times and of the peaks, and whether both left the same data and wrote the
// same report.
// Needs the private ODBC configuration and the test server (source DIR/env.sh).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "bench/ToolBench.h"
#include "companytable/ParadoxWriter.h"

namespace {
using namespace selvar::bench;

constexpr int kCompanies = 24;
const std::filesystem::path kDir = std::filesystem::temp_directory_path() / "selvar-companies-bench";

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Database(int i) { return "bench_company_" + std::to_string(i); }

// The template database, the company table and the registry hives, once per process.
bool Prepare() {
  static const bool ready = [] {
    const std::string table = (kDir / "Podjetje.db").string();
    PrepareHives(kDir, "\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Norvent\\Upgrade]\r\n\"PotDoPodjetij\"=\"" + table + "\"\r\n");
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= kCompanies; ++i) rows.push_back({"Podjetje " + std::to_string(i), "127.0.0.1", Database(i)});
    selvar::WriteParadoxTable(table, selvar::CompanyTableColumns(), rows);
    std::ofstream(kDir / "tables.sql")
        << "CREATE TABLE slow (id integer, d date);\n"
           "INSERT INTO slow SELECT g, DATE '2050-01-01' + g FROM generate_series(1, 10) g;\n"
           "CREATE FUNCTION slow() RETURNS trigger LANGUAGE plpgsql AS "
           "$$BEGIN PERFORM pg_sleep(0.5); RETURN NULL; END$$;\n"
           "CREATE TRIGGER slow BEFORE UPDATE ON slow FOR EACH STATEMENT EXECUTE FUNCTION slow();\n"
           "CREATE TABLE dates (id integer, a date, b timestamp);\n"
           "INSERT INTO dates SELECT g, DATE '2000-01-01' + g * 10, TIMESTAMP '2090-01-01' + g * interval '1 day' "
           "FROM generate_series(1, 1000) g;\n";
    return Sh(Psql("postgres") + " -c 'DROP DATABASE IF EXISTS bench_company_tpl' -c 'CREATE DATABASE "
                                 "bench_company_tpl OWNER selvar' >/dev/null") &&
           Sh(Psql("bench_company_tpl") + " -f '" + (kDir / "tables.sql").string() + "' >/dev/null");
  }();
  return ready;
}

bool FreshDatabases() {
  std::string sql;
  for (int i = 1; i <= kCompanies; ++i)
    sql += " -c 'DROP DATABASE IF EXISTS " + Database(i) + "' -c 'CREATE DATABASE " + Database(i) +
           " TEMPLATE bench_company_tpl OWNER selvar'";
  return Sh(Psql("postgres") + sql + " >/dev/null");
}

// Every company's data, in order.
std::string Data() {
  std::string all;
  for (int i = 1; i <= kCompanies; ++i) {
    const std::filesystem::path out = kDir / "data.txt";
    Sh(Psql(Database(i)) + " -c 'SELECT * FROM slow ORDER BY id' -c 'SELECT * FROM dates ORDER BY id' > '" +
       out.string() + "'");
    all += Read(out);
  }
  return all;
}

struct Outcome {
  double seconds = 0;
  long peakKiB = 0;
  std::string report, data;
};
std::map<unsigned, Outcome> outcomes;

void Run(benchmark::State& state, unsigned jobs) {
  if (Env("SELVAR_PG_PORT").empty()) return state.SkipWithError("no test server (source DIR/env.sh)");
  if (!Prepare()) return state.SkipWithError("cannot create the template database");
  const std::filesystem::path report = kDir / ("report-j" + std::to_string(jobs) + ".csv");
  Outcome& o = outcomes[jobs];
  for (auto _ : state) {
    state.PauseTiming();
    const bool fresh = FreshDatabases();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    long peak = 0;
    if (!fresh || RunTool({"/A", "/J=" + std::to_string(jobs), "/REPORT=" + report.string()}, peak) != 0) return state.SkipWithError("the run failed");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (o.seconds == 0 || seconds < o.seconds) o.seconds = seconds;
    o.peakKiB = std::max(o.peakKiB, peak);
  }
  o.report = Read(report);
  o.data = Data();
  state.counters["peak_KiB"] = static_cast<double>(o.peakKiB);
}

}  // namespace

BENCHMARK_CAPTURE(Run, j1, 1u)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK_CAPTURE(Run, j8, 8u)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!outcomes.count(1) || !outcomes.count(8) || outcomes[1].seconds == 0 || outcomes[8].seconds == 0) return 0;
  const Outcome& one = outcomes[1];
  const Outcome& eight = outcomes[8];
  std::printf("\n%d companies, best of the iterations:\n", kCompanies);
  std::printf("  /J=1  %7.3f s  peak %7ld KiB\n", one.seconds, one.peakKiB);
  std::printf("  /J=8  %7.3f s  peak %7ld KiB\n", eight.seconds, eight.peakKiB);
  std::printf("  time ratio /J=8 : /J=1   %.3f\n", eight.seconds / one.seconds);
  std::printf("  peak ratio /J=8 : /J=1   %.2f\n", static_cast<double>(eight.peakKiB) / one.peakKiB);
  std::printf("  same data: %s; same report: %s\n", one.data == eight.data ? "yes" : "NO",
              one.report == eight.report ? "yes" : "NO");
  return 0;
}
