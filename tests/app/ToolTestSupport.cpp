/*
 * Backs the tool's tests with helpers that reach the test server by running psql and pg_dump as
 * child processes, with socket, port and binary folder taken from environment variables.
 * ScratchDatabase and TempDir tie a database and a folder to a scope, dropping and removing them
 * in their destructors. WriteHives points the registry variables at files in a TempDir and stores
 * the server's credentials. RunProgram forks and runs a binary with output and error captured on
 * one pipe; Datefix and RunDatefix run the tool through it on the offscreen platform.
 */
#include "tests/app/ToolTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

#include "app/StoreCredentials.h"
#include "companytable/Csv.h"
#include "companytable/ParadoxWriter.h"

namespace selvar {

namespace tooltest {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

namespace {
// Quotes for the shell: each quote inside becomes '\'' (close, escaped quote, reopen), so o'k
// becomes 'o'\''k'.
std::string Quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// The process id keeps parallel test processes apart; the random part, from a generator seeded
// once per process, keeps databases of one process apart.
std::string UniqueSuffix() {
  static std::mt19937 random(std::random_device{}());
  return std::to_string(getpid()) + "_" + std::to_string(random() % 1000000);
}
}  // namespace

// -A -t print unaligned rows with no header, fields joined by "|"; ON_ERROR_STOP turns a failing
// statement into a nonzero exit; 2>&1 puts psql's errors into the returned text.
std::string Psql(const std::string& database, const std::string& sql) {
  const std::string command = "psql -X -q -At -v ON_ERROR_STOP=1 -h " + Quote(Env("SELVAR_PG_SOCKET")) +
                              " -p " + Env("SELVAR_PG_PORT") + " -U postgres -d " + Quote(database) +
                              " -c " + Quote(sql) + " 2>&1";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ADD_FAILURE() << "cannot run psql";
    return output;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  int status = pclose(pipe);
  if (status != 0) ADD_FAILURE() << "psql failed on: " << sql << "\n" << output;
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

bool AwaitSessions(const std::string& condition, int sessions) {
  const auto met = [&] {
    return Psql("postgres", "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND " + condition) ==
           std::to_string(sessions);
  };
  // 400 tries 50 ms apart give the 20 s limit; met() runs once more after the loop, so a condition
  // reached during the last sleep still counts.
  for (int i = 0; i < 400 && !met(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return met();
}

// The name goes into the SQL unquoted, so the stem must be a plain lower-case identifier; the
// suffix adds only digits and underscores.
ScratchDatabase::ScratchDatabase(const std::string& stem) : name_(stem + "_" + UniqueSuffix()) {
  Psql("postgres", "CREATE DATABASE " + name_ + " OWNER selvar");
}

void ScratchDatabase::PlaySqlServer2008() const {
  std::ifstream file(SELVAR_SOURCE_DIR "/scripts/lib/sqlserver2008.sql", std::ios::binary);
  ASSERT_TRUE(file) << "scripts/lib/sqlserver2008.sql cannot be read";
  Run(std::string(std::istreambuf_iterator<char>(file), {}));
}

// WITH (FORCE) ends sessions still connected, which would otherwise make the drop fail.
ScratchDatabase::~ScratchDatabase() { Psql("postgres", "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"); }

std::string PgDump(const ScratchDatabase& db) {
  const std::string command = Env("SELVAR_PG_BIN") + "/pg_dump -h '" + Env("SELVAR_PG_SOCKET") + "' -p " +
                              Env("SELVAR_PG_PORT") + " -U postgres --no-owner " + db.Name();
  std::string out;
  std::vector<std::string> rows;  // of the COPY block being read
  bool inCopy = false;
  FILE* pipe = popen(command.c_str(), "r");
  char line[4096];
  while (fgets(line, sizeof line, pipe)) {
    const std::string_view text(line);
    // These lines carry a token that differs on each dump, so they are left out to let two dumps
    // compare equal.
    if (text.starts_with("\\restrict ") || text.starts_with("\\unrestrict ")) continue;
    // Inside a COPY block, rows are held back until the "\." line that ends it.
    if (inCopy && text != "\\.\n") {
      rows.emplace_back(text);
      continue;
    }
    if (inCopy) {
      // An UPDATE moves a row within its table's storage, which is the order pg_dump writes
      // rows in: the data is the same set of rows.
      std::sort(rows.begin(), rows.end());
      for (const std::string& row : rows) out += row;
      rows.clear();
    }
    // The COPY line itself is written as is; only the rows after it are sorted.
    inCopy = text.starts_with("COPY ");
    out += line;
  }
  EXPECT_EQ(pclose(pipe), 0);
  return out;
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "selvar-tool.XXXXXX").string();
  // mkdtemp replaces XXXXXX in place, which needs the string's writable buffer.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteHives(const TempDir& dir, const std::string& companyTablePath) {
  const std::string hkcu = dir.File("HKEY_CURRENT_USER.reg");
  const std::string hklm = dir.File("HKEY_LOCAL_MACHINE.reg");
  setenv("SELVAR_HKCU", hkcu.c_str(), 1);
  setenv("SELVAR_HKLM", hklm.c_str(), 1);
  std::ofstream user(hkcu, std::ios::binary | std::ios::trunc);
  user << "REGEDIT4\r\n\r\n";
  if (!companyTablePath.empty()) {
    std::string escaped;
    for (char c : companyTablePath) {
      // A .reg string value escapes backslash and quote with a backslash: C:\a becomes C:\\a.
      if (c == '\\' || c == '"') escaped += '\\';
      escaped += c;
    }
    user << "[HKEY_CURRENT_USER\\SOFTWARE\\Norvent\\Upgrade]\r\n\"PotDoPodjetij\"=\"" << escaped << "\"\r\n";
  }
  user.close();
  // Whatever an earlier call left in this folder is removed before the credentials are stored.
  std::filesystem::remove(hklm);
  StoreCredentials(Env("SELVAR_PG_USER"), Env("SELVAR_PG_PASSWORD"));
}

void WriteCompanyTable(const std::string& path, const std::vector<std::vector<std::string>>& rows) {
  WriteParadoxTable(path, CompanyTableColumns(), rows);
}

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, std::string& output) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // Output and error share the pipe's write end, so they interleave in the order written.
    dup2(pipeFds[1], 1);
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    // A "NAME=" entry sets an empty value; only an entry without "=" unsets.
    for (const std::string& e : environment)
      if (e.find('=') == std::string::npos)
        unsetenv(e.c_str());
      else
        putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // 127 tells the parent that execv failed.
    _exit(127);
  }
  // The parent closes its write end; otherwise read would never see end of file.
  close(pipeFds[1]);
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // A run ended by a signal gives 128 plus its number, e.g. 137 for SIGKILL.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

Result Datefix(const std::vector<std::string>& arguments, std::vector<std::string> environment) {
  // Added last, so it is applied after any QT_QPA_PLATFORM in the caller's changes and wins.
  environment.push_back("QT_QPA_PLATFORM=offscreen");
  Result r;
  r.status = RunProgram(kDatefix, arguments, environment, r.output);
  return r;
}

int RunDatefix(const std::vector<std::string>& arguments, std::string& output) {
  return RunProgram(kDatefix, arguments, {"QT_QPA_PLATFORM=offscreen"}, output);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::vector<std::string>> ReadReport(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> fields;
  while (ReadCsvRecord(in, fields)) records.push_back(fields);
  return records;
}

}  // namespace tooltest

}  // namespace selvar
