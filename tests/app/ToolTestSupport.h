#pragma once
// Shared pieces of the tool's tests: the test server through psql, private registry hives,
// company tables, and a Qt application on the offscreen platform.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace selvar {

namespace tooltest {

std::string Env(const char* name);
inline bool HaveServer() { return !Env("SELVAR_PG_PORT").empty(); }

#define TOOL_REQUIRE_SERVER()                                                               \
  do {                                                                                      \
    if (!tooltest::HaveServer()) GTEST_SKIP() << "SELVAR_PG_PORT not set: no test server"; \
  } while (0)

// Runs SQL as the server's superuser in `database`; returns the rows, fields joined by "|".
// A failure fails the test and returns what psql printed.
std::string Psql(const std::string& database, const std::string& sql);

// A database of its own for one test, dropped at the end.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const std::string& stem);
  ~ScratchDatabase();
  const std::string& Name() const { return name_; }
  std::string Run(const std::string& sql) const { return Psql(name_, sql); }
  // From the next connection on, the database refuses "- number" on date and timestamptz
  // as SQL Server 2008 and later refuse it on date and datetimeoffset; timestamp keeps it,
  // as datetime does (scripts/lib/sqlserver2008.sql).
  void PlaySqlServer2008() const;

 private:
  std::string name_;
};

// pg_dump of the database, without the random token of its \restrict and \unrestrict lines,
// the rows of each table sorted.
std::string PgDump(const ScratchDatabase& db);

// A temporary folder, removed at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }
  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Points SELVAR_HKCU and SELVAR_HKLM at hive files in `dir`: the company table's path for the
// current user (none when empty) and the test server's credentials for the machine.
void WriteHives(const TempDir& dir, const std::string& companyTablePath);

// A company table with rows of (company, server, database).
void WriteCompanyTable(const std::string& path, const std::vector<std::vector<std::string>>& rows);

// Runs a program with arguments and environment changes ("NAME=value" sets, a bare "NAME"
// unsets); returns its exit status and fills `output` with standard output and error together.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, std::string& output);

// The Qt application of the test process (offscreen).
void EnsureApplication();

}  // namespace tooltest

}  // namespace selvar
