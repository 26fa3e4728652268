/*
 * Shared steps of the benchmarks: shell commands built on a psql prefix for the server named by
 * SELVAR_PG_SOCKET and SELVAR_PG_PORT, hive files for the tool named through environment
 * variables, and a forked run of selvar-datefix measured with wait4. PrepareHives belongs before
 * RunTool, because the child takes its environment, hive paths and Qt platform included, from this
 * process.
 */
#include "bench/ToolBench.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "app/StoreCredentials.h"

namespace selvar::bench {

std::string Env(const char* name) {
  // getenv gives null for an unset variable, which cannot build a std::string, so that case
  // becomes the empty string.
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string Psql(const std::string& database) {
  // PGOPTIONS keeps server notices, such as those of DROP ... IF EXISTS, out of the output.
  return "PGOPTIONS=--client-min-messages=warning psql -X -q -At -v ON_ERROR_STOP=1 -h '" + Env("SELVAR_PG_SOCKET") +
         "' -p " + Env("SELVAR_PG_PORT") + " -U postgres -d " + database;
}

bool Sh(const std::string& command) { return std::system(command.c_str()) == 0; }

void PrepareHives(const std::filesystem::path& dir, const std::string& currentUser) {
  std::filesystem::create_directories(dir);
  setenv("SELVAR_HKCU", (dir / "HKCU.reg").c_str(), 1);
  setenv("SELVAR_HKLM", (dir / "HKLM.reg").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::ofstream(dir / "HKCU.reg") << "REGEDIT4\r\n" << currentUser;
  StoreCredentials(Env("SELVAR_PG_USER"), Env("SELVAR_PG_PASSWORD"));
}

bool CopyDatabase(const std::string& source, const std::string& name) {
  // Dropping first lets every run start from the template's state; ON_ERROR_STOP turns a failed
  // statement into a nonzero status, so Sh reports it.
  return Sh(Psql("postgres") + " -c 'DROP DATABASE IF EXISTS " + name + "' -c 'CREATE DATABASE " + name +
            " TEMPLATE " + source + " OWNER selvar' >/dev/null");
}

int RunTool(const std::vector<std::string>& arguments, long& peakKiB) {
  const std::string program = std::string(SELVAR_BIN_DIR) + "/selvar-datefix";
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached only when execv fails; _exit skips the parent's exit handlers and stdio buffers
    // inherited by the fork.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  peakKiB = usage.ru_maxrss;
  // A death by signal gives 128 plus its number, as shells report it: SIGKILL (9) gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace selvar::bench
