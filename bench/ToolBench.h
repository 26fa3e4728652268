// What the benchmarks of the tool's binary share: the test server through psql, registry hives
// with its credentials, fresh databases from a template, and a run of selvar-datefix with its
// peak memory.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace selvar::bench {

// The environment variable's value, empty when unset.
std::string Env(const char* name);

// The start of a psql command as the test server's superuser on `database` (unaligned, tuples
// only, stopping at the first error); append -c '...' or -f FILE.
std::string Psql(const std::string& database);

// Runs a shell command; true when it exits with status 0.
bool Sh(const std::string& command);

// Registry hives in `dir` for the tool (SELVAR_HKCU, SELVAR_HKLM) holding the test server's
// credentials, with `currentUser` (REGEDIT4 lines) in HKEY_CURRENT_USER; the offscreen Qt platform.
void PrepareHives(const std::filesystem::path& dir, const std::string& currentUser = "");

// Database `name` afresh as a copy of `source`.
bool CopyDatabase(const std::string& source, const std::string& name);

// Runs selvar-datefix with `arguments`, its output thrown away; its exit status (128 + the
// signal when one ended it) and its peak resident set in KiB.
int RunTool(const std::vector<std::string>& arguments, long& peakKiB);

}  // namespace selvar::bench
