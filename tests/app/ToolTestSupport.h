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

// Waits, up to 20 s, until `sessions` sessions of the server are active and meet `condition`
// (on pg_stat_activity); false when they do not.
bool AwaitSessions(const std::string& condition, int sessions = 1);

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

// The tool's binary, run unattended through RunProgram on the offscreen platform.
inline const std::string kDatefix = std::string(SELVAR_BIN_DIR) + "/selvar-datefix";

struct Result {
  int status;
  std::string output;
};

// Runs the tool with `arguments` and environment changes, on the offscreen platform whatever they say.
Result Datefix(const std::vector<std::string>& arguments, std::vector<std::string> environment = {});

// As Datefix; returns the status and appends standard output and error to `output`.
int RunDatefix(const std::vector<std::string>& arguments, std::string& output);

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The whole file, empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The records of a report, its header first.
std::vector<std::vector<std::string>> ReadReport(const std::string& path);

// The Qt application of the test process (offscreen); in TestApplication.cpp, so that the
// rest builds without Qt.
void EnsureApplication();

}  // namespace tooltest

}  // namespace selvar
