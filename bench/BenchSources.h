// What the ODBC benchmarks share: the environment they read, a raw connection with a statement
// runner for making and dropping their data, the SQLite and server sources they measure and the
// registration of a benchmark per source.
#pragma once

#include <sql.h>

#include <map>
#include <string>
#include <vector>

namespace benchmark {
class State;
}

namespace quorvel::bench {

// The environment variable's value, empty when unset.
std::string Env(const char* name);

// Executes sql directly; on failure sets error (empty before) and returns false.
bool Run(SQLHDBC dbc, const std::string& sql, std::string& error);

// A raw connection for the plain loops and for making the data.
struct RawConnection {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  bool open = false;
  explicit RawConnection(const std::string& connect);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
};

struct Source {
  std::string name;
  std::string connect;  // for SQLDriverConnect
  std::string driver;   // for THdbc
  std::vector<std::string> attributes;
  std::string user, password;
  std::string table;
  bool transaction = false;  // each pass in a transaction of its own
  std::string error;         // why it is unavailable
};

// "sqlite": a new database file selvar-<tag>-<pid>.db in the temporary directory, connected with
// the given extra attributes (each as "Key=Value"); the file goes with DropData().
Source SqliteSource(const std::string& tag, const std::vector<std::string>& extra = {});

// "psqlodbc": the test server as "SQL Server" (database db1), table <prefix><pid>; error set
// when SELVAR_PG_PORT is unset.
Source ServerSource(const std::string& tablePrefix);

// The sources by name, as the benchmarks registered them.
std::map<std::string, Source>& Sources();

// One pass of a benchmark over a source.
using Pass = void (*)(benchmark::State&, const Source&);

// Registers pass as "<source name>/<mode>": one iteration a repetition, SELVAR_BENCH_REPS
// repetitions (default 5; the tables take the best of them), in milliseconds of real time.
// While the source is unavailable the benchmark is skipped with the reason.
void AddBenchmark(Source& source, const char* mode, Pass pass);

// Drops the server's table and removes the SQLite file.
void DropData();

}  // namespace quorvel::bench
