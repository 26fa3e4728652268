/*
 * Helpers for the statement tests. They make temporary SQLite file names, set up connections to
 * SQLite or the test server, build unique object names and run a single statement. UseSqlite and
 * UseServer only configure a THdbc; the connection opens later, when it is used.
 */
#include "StmtTestSupport.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

namespace quorvel {

namespace stmttest {

TempPath::TempPath(const std::string& suffix) {
  // The counter is shared and atomic, so paths made at the same time differ, and the process id
  // keeps test processes apart.
  static std::atomic<int> counter{0};
  path_ = (std::filesystem::temp_directory_path() /
           ("selvar-stmt-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + suffix))
              .string();
  // Any file left at this path is removed, so each test starts without one.
  std::filesystem::remove(path_);
}

TempPath::~TempPath() {
  // The error_code overloads report errors instead of throwing, so a missing file or journal never
  // makes the destructor throw.
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
  std::filesystem::remove(path_ + "-journal", ignored);
}

std::string SqliteDriver() {
  // With ODBCSYSINI set, the driver is found by its registered name; otherwise its library is
  // loaded by path.
  if (!Env("ODBCSYSINI").empty()) return "SQLite3";
  return "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
}

void UseSqlite(THdbc& db, const std::string& path) {
  db.SetDriver(SqliteDriver());
  // Clearing first drops earlier attributes, such as a previous Database.
  db.Attributes().Clear();
  db.Attributes().Add("Database=" + path);
}

void UseServer(THdbc& db, const std::string& database) {
  db.SetDriver("SQL Server");
  db.Attributes().Clear();
  db.Attributes().Add("SERVER=127.0.0.1");
  db.Attributes().Add("PORT=" + Env("SELVAR_PG_PORT"));
  db.Attributes().Add("DATABASE=" + database);
  // Credentials are read from the environment at each connect, and the lambda holds a reference,
  // so db must outlive it.
  db.BeforeConnect = [&db](TComponent*) {
    db.SetUserName(Env("SELVAR_PG_USER"));
    db.SetPassword(Env("SELVAR_PG_PASSWORD"));
  };
}

std::string UniqueName(const std::string& prefix) {
  static std::atomic<int> counter{0};
  // The name joins the process id, the last five digits of the clock count and a per-process
  // counter. For example, prefix t, pid 812, count ending 89123 and counter 0 give t_812_89123_0.
  auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(now % 100000) + "_" +
         std::to_string(counter++);
}

void Exec(THdbc& db, const std::string& sql) {
  THstmt s;
  s.SetHdbc(&db);
  s.SetSQL(sql);
  s.Execute();
}

}  // namespace stmttest

}  // namespace quorvel
