#pragma once
// The registry: the hives HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, each kept in a file in
// the registry editor's export format (see RegFile). Keys are opened, created, queried and
// closed as with the system's ANSI registry functions: names and string data are 8-bit text
// in code page 1250. Every call reads the file again, so changes made by others are seen.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/RegFile.h"

namespace selvar::platform {

enum class RegistryHive { CurrentUser, LocalMachine };

// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE".
const char* HiveName(RegistryHive hive);

// The hive's file: $SELVAR_HKCU, else $XDG_CONFIG_HOME/selvar/HKEY_CURRENT_USER.reg
// (~/.config when XDG_CONFIG_HOME is unset); $SELVAR_HKLM, else
// /etc/selvar/HKEY_LOCAL_MACHINE.reg. A missing file is an empty hive.
std::filesystem::path HiveFile(RegistryHive hive);

// Why the hive's file cannot be read or changed, with the file's name ("FILE: reason"); empty
// when nothing is wrong with it.
std::string HiveFileProblem(RegistryHive hive);

enum class RegResult {
  Success,
  NotFound,      // no such key or value
  AccessDenied,  // the hive file cannot be read, or written when a change is needed
};

// An open key. Opening and reading need only read access to the hive file; a change writes
// the file again atomically, and a file that cannot be written (or is no hive file) stays
// as it was.
class RegistryKey {
 public:
  RegistryKey() = default;

  // An existing key. The path goes from the hive's root; a leading backslash is ignored,
  // and an empty path is the root itself. `key` changes only on success.
  static RegResult Open(RegistryHive hive, std::string_view path, RegistryKey& key);
  // Opens the key, creating it and every missing level above it first.
  static RegResult Create(RegistryHive hive, std::string_view path, RegistryKey& key);

  // Type and data of a value ("" is the default value). String data is converted to code
  // page 1250 and keeps its terminating NULs as stored.
  RegResult QueryValue(std::string_view name, RegistryValue& value) const;
  // String data is taken in code page 1250.
  RegResult SetValue(std::string_view name, const RegistryValue& value);

  void Close() { open_ = false; }
  bool IsOpen() const { return open_; }
  RegistryHive Hive() const { return hive_; }
  // Path from the root without leading backslash, as given when opened.
  const std::string& Path() const { return path_; }

 private:
  RegistryKey(RegistryHive hive, std::string path) : hive_(hive), path_(std::move(path)), open_(true) {}
  // The full path in the hive file's terms (root name and UTF-8).
  std::string FullPath() const;

  RegistryHive hive_ = RegistryHive::CurrentUser;
  std::string path_;
  bool open_ = false;
};

}  // namespace selvar::platform
