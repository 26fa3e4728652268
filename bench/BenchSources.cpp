/*
 * Sets up the data sources that the ODBC benchmarks measure and registers each benchmark against
 * them. SqliteSource and ServerSource fill a Source whose connect string RawConnection opens
 * directly, and Sources holds them by name. AddBenchmark registers a pass that runs against a
 * source held by reference, or is skipped with the source's error. DropData drops the server table
 * and deletes the SQLite file.
 */
#include "bench/BenchSources.h"

#include <benchmark/benchmark.h>
#include <sqlext.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace quorvel::bench {

namespace {

// Set by each SqliteSource call; DropData removes the file it names.
std::string sqlitePath;

// atoi gives 0 for an unset or non-numeric value, so "3" means 3 repetitions while "", "x" or "-2"
// fall back to 5.
int Repetitions() {
  int n = std::atoi(Env("SELVAR_BENCH_REPS").c_str());
  return n > 0 ? n : 5;
}

}  // namespace

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool Run(SQLHDBC dbc, const std::string& sql, std::string& error) {
  SQLHSTMT h = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
  SQLRETURN rc = SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
  // SQL_NO_DATA, as from a statement affecting no rows, counts as success; on failure error gets
  // the first 40 characters of sql and the first diagnostic message.
  if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
    SQLCHAR state[6] = {0}, message[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(SQL_HANDLE_STMT, h, 1, state, &native, message, sizeof message, &length);
    error = sql.substr(0, 40) + ": " + reinterpret_cast<char*>(message);
  }
  // The statement handle is freed on both paths.
  SQLFreeHandle(SQL_HANDLE_STMT, h);
  return error.empty();
}

RawConnection::RawConnection(const std::string& connect) {
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  // Connects without prompting; open records success so the destructor disconnects only a live
  // connection, while both handles are freed either way.
  open = SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr,
                                        reinterpret_cast<SQLCHAR*>(const_cast<char*>(connect.c_str())),
                                        SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
}

RawConnection::~RawConnection() {
  if (open) SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

Source SqliteSource(const std::string& tag, const std::vector<std::string>& extra) {
  Source s;
  s.name = "sqlite";
  // The process id keeps the files of concurrent processes apart, and removing a leftover file
  // gives each call an empty database.
  sqlitePath = (std::filesystem::temp_directory_path() /
                ("selvar-" + tag + "-" + std::to_string(getpid()) + ".db"))
                   .string();
  std::filesystem::remove(sqlitePath);
  // Without ODBCSYSINI the driver library is named by path; with it, by its name in that
  // configuration.
  s.driver = Env("ODBCSYSINI").empty() ? "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so" : "SQLite3";
  s.attributes = {"Database=" + sqlitePath};
  s.attributes.insert(s.attributes.end(), extra.begin(), extra.end());
  // One extra attribute gives "DRIVER=<driver>;Database=<path>;<extra>;", each part ending in a
  // semicolon.
  s.connect = "DRIVER=" + s.driver + ";";
  for (const std::string& a : s.attributes) s.connect += a + ";";
  return s;
}

Source ServerSource(const std::string& tablePrefix) {
  Source s;
  s.name = "psqlodbc";
  if (Env("SELVAR_PG_PORT").empty()) {
    // Returned with error set, so AddBenchmark skips every benchmark of this source.
    s.error = "SELVAR_PG_PORT not set";
    return s;
  }
  s.driver = "SQL Server";
  s.attributes = {"SERVER=127.0.0.1", "PORT=" + Env("SELVAR_PG_PORT"), "DATABASE=db1"};
  s.user = Env("SELVAR_PG_USER");
  s.password = Env("SELVAR_PG_PASSWORD");
  s.connect = "UID=" + s.user + ";PWD=" + s.password + ";DRIVER=SQL Server;SERVER=127.0.0.1;PORT=" +
              Env("SELVAR_PG_PORT") + ";DATABASE=db1;";
  s.table = tablePrefix + std::to_string(getpid());
  return s;
}

std::map<std::string, Source>& Sources() {
  // Created on first use, so registration code in other files can reach it during static
  // initialization.
  static std::map<std::string, Source> sources;
  return sources;
}

void AddBenchmark(Source& source, const char* mode, Pass pass) {
  // The lambda holds source by reference, so the source must outlive the benchmark run.
  benchmark::RegisterBenchmark((source.name + "/" + mode).c_str(),
                               [&source, pass](benchmark::State& st) {
                                 if (!source.error.empty()) {
                                   st.SkipWithError(source.error.c_str());
                                   for (auto _ : st) {
                                   }
                                   return;
                                 }
                                 pass(st, source);
                               })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(Repetitions())
      ->UseRealTime();
}

void DropData() {
  // The server table is dropped only for a registered, available source whose connection opens;
  // the result of the drop is ignored.
  auto it = Sources().find("psqlodbc");
  if (it != Sources().end() && it->second.error.empty()) {
    RawConnection c(it->second.connect);
    std::string ignored;
    if (c.open) Run(c.dbc, "DROP TABLE " + it->second.table, ignored);
  }
  if (!sqlitePath.empty()) std::filesystem::remove(sqlitePath);
}

}  // namespace quorvel::bench
