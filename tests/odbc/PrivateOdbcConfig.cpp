/*
 * Builds a temporary folder holding odbcinst.ini, odbc.ini and user-odbc.ini and points ODBCSYSINI
 * and ODBCINI at it. A global gtest environment calls Install before the first test and removes
 * the folder after the last one. Install does nothing once `folder` is set, so the two Write
 * functions can call it first every time.
 */
#include "PrivateOdbcConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quorvel {

namespace fs = std::filesystem;

namespace {
// Empty until Install has made the folder; it serves as the run-once flag and tells TearDown
// whether there is anything to delete.
fs::path folder;

void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  // A failed ASSERT only returns from WriteFile, so the caller keeps going after recording the
  // failure.
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

class Cleanup : public ::testing::Environment {
 public:
  void SetUp() override { PrivateOdbcConfig::Install(); }
  void TearDown() override {
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};

// Runs during static initialization, so the environment is registered before gtest starts running
// tests; gtest takes ownership of the object.
[[maybe_unused]] auto* const registered = ::testing::AddGlobalTestEnvironment(new Cleanup);
}  // namespace

namespace PrivateOdbcConfig {
void Install() {
  if (!folder.empty()) return;
  std::string pattern = (fs::temp_directory_path() / "selvar-odbc-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, so `pattern` then holds the name of the folder it
  // created.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  folder = pattern;
  if (const char* original = std::getenv("ODBCSYSINI")) {
    std::error_code ignored;
    // If the copy fails, the error is ignored and the empty file written below stands in for it.
    fs::copy_file(fs::path(original) / "odbcinst.ini", folder / "odbcinst.ini", ignored);
  }
  if (!fs::exists(folder / "odbcinst.ini")) WriteFile(folder / "odbcinst.ini", "");
  WriteFile(folder / "odbc.ini", "");
  WriteFile(folder / "user-odbc.ini", "");
  // Passing 1 replaces any value the variable already had.
  setenv("ODBCSYSINI", folder.c_str(), 1);
  setenv("ODBCINI", (folder / "user-odbc.ini").c_str(), 1);
}

void WriteSystemDsns(const std::string& text) {
  Install();
  WriteFile(folder / "odbc.ini", text);
}

void WriteUserDsns(const std::string& text) {
  Install();
  WriteFile(folder / "user-odbc.ini", text);
}
}  // namespace PrivateOdbcConfig

}  // namespace quorvel
