/*
 * Gives every settings test a fresh temporary folder with the two hive files inside it, sets both
 * hive environment variables to them, and puts back whatever the variables held before when the
 * test ends. It also offers helpers to read and write those files, to get a file's inode and to
 * build UTF-16LE registry text. A test that moves the machine hive goes through SetHklm, so hklm_
 * and the variable always name the same file.
 */
#pragma once
// Private hive files for the settings tests: a temporary folder, SELVAR_HKCU and SELVAR_HKLM
// pointing into it for the life of the fixture.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <cstdlib>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selvar {

namespace settingstest {

namespace fs = std::filesystem;

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Tests compare the inode before and after a call to see whether the file was replaced rather than
// left in place.
inline ino_t Inode(const fs::path& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

inline std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// UTF-16LE with byte-order mark of ASCII text, as `reg export` writes it.
inline std::string Utf16File(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  // Each character becomes its byte followed by a zero byte, so "AB" gives FF FE 41 00 42 00.
  for (char c : ascii) out += c, out += '\0';
  return out;
}

class HiveFiles : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing six X characters in place, so the pattern needs a writable
    // buffer that ends in exactly those six characters.
    std::string pattern = (fs::temp_directory_path() / "selvar-settings-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    hkcu_ = dir_ / "HKEY_CURRENT_USER.reg";
    SetHklm(dir_ / "HKEY_LOCAL_MACHINE.reg");
    // Only variables that were set are saved, and TearDown unsets both before restoring them, so a
    // variable that was unset before the test is unset again afterwards.
    for (const char* name : {"SELVAR_HKCU", "SELVAR_HKLM"})
      if (const char* old = std::getenv(name)) saved_.emplace_back(name, old);
    ::setenv("SELVAR_HKCU", hkcu_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("SELVAR_HKCU");
    ::unsetenv("SELVAR_HKLM");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void SetHklm(const fs::path& file) {
    hklm_ = file;
    ::setenv("SELVAR_HKLM", hklm_.c_str(), 1);
  }

  fs::path dir_, hkcu_, hklm_;
  std::vector<std::pair<std::string, std::string>> saved_;
};

}  // namespace settingstest

}  // namespace selvar
