#pragma once
// Helpers of the statement tests: connections to SQLite files and to the test server.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <quorvel/framework/TComponent.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

namespace quorvel {

namespace stmttest {

inline std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

inline bool HaveServer() { return !Env("SELVAR_PG_PORT").empty(); }

#define STMT_REQUIRE_SERVER()                                                              \
  do {                                                                                     \
    if (!stmttest::HaveServer()) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server"; \
  } while (0)

// A unique file name in the temporary folder, removed (with its journal) at the end.
class TempPath {
 public:
  explicit TempPath(const std::string& suffix);
  ~TempPath();
  TempPath(const TempPath&) = delete;
  TempPath& operator=(const TempPath&) = delete;
  const std::string& str() const { return path_; }

 private:
  std::string path_;
};

// The SQLite driver: by name in a configured driver manager, else by its library.
std::string SqliteDriver();
void UseSqlite(THdbc& db, const std::string& path);
// The test server through the driver "SQL Server", database db1, credentials at connect.
void UseServer(THdbc& db, const std::string& database = "db1");
// A table name that no other test uses at the same time.
std::string UniqueName(const std::string& prefix);

// Runs one statement on its own statement object.
void Exec(THdbc& db, const std::string& sql);

}  // namespace stmttest

}  // namespace quorvel
