/*
 * Maps a registry key API onto hive files. HiveFile picks each hive's file from an environment
 * variable or a default place. Each RegistryKey call reads the hive afresh, or edits it through
 * EditHive. Key paths and value names arrive in code page 1250 and are turned into full UTF-8
 * paths that begin with the hive's root name; string data is converted in both directions.
 * HiveFileProblem reports why a hive file cannot be written.
 */
#include "platform/Registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <cstdlib>

#include "platform/CodePage.h"
#include "platform/HiveStore.h"

namespace selvar::platform {
namespace {

namespace fs = std::filesystem;

// An empty variable counts as unset.
const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

fs::path ConfigHome() {
  // A relative XDG_CONFIG_HOME is ignored; HOME decides, and failing that the password entry does.
  if (const char* xdg = Environment("XDG_CONFIG_HOME"); xdg && fs::path(xdg).is_absolute()) return xdg;
  if (const char* home = Environment("HOME")) return fs::path(home) / ".config";
  if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_dir) return fs::path(user->pw_dir) / ".config";
  return ".config";
}

// True when the path names the root: nothing but backslashes.
bool IsRoot(std::string_view path) { return path.find_first_not_of('\\') == std::string_view::npos; }

std::string StripLeadingBackslashes(std::string_view path) {
  const size_t start = path.find_first_not_of('\\');
  return std::string(start == std::string_view::npos ? std::string_view() : path.substr(start));
}

}  // namespace

// Any hive other than LocalMachine maps to the current user.
const char* HiveName(RegistryHive hive) {
  return hive == RegistryHive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

fs::path HiveFile(RegistryHive hive) {
  if (hive == RegistryHive::LocalMachine) {
    // SELVAR_HKLM, and below it SELVAR_HKCU, replace the default files when set and not empty.
    if (const char* file = Environment("SELVAR_HKLM")) return file;
    return "/etc/selvar/HKEY_LOCAL_MACHINE.reg";
  }
  if (const char* file = Environment("SELVAR_HKCU")) return file;
  return ConfigHome() / "selvar" / "HKEY_CURRENT_USER.reg";
}

std::string RegistryKey::FullPath() const {
  // For example, hive LocalMachine with path "SOFTWARE\X" gives "HKEY_LOCAL_MACHINE\SOFTWARE\X".
  return std::string(HiveName(hive_)) + '\\' + ToUtf8(path_, kRegistryAnsiCodePage);
}

RegResult RegistryKey::Open(RegistryHive hive, std::string_view path, RegistryKey& key) {
  RegistryKey opened(hive, StripLeadingBackslashes(path));
  // The root always opens, without reading the file; both "" and "\\" name the root.
  if (!IsRoot(path)) {
    RegFile file;
    // Every read failure is reported as AccessDenied. A missing file is an empty hive, so opening
    // a key in it gives NotFound.
    if (ReadHive(HiveFile(hive), file) != RegResult::Success) return RegResult::AccessDenied;
    if (!file.KeyExists(opened.FullPath())) return RegResult::NotFound;
  }
  key = std::move(opened);
  return RegResult::Success;
}

RegResult RegistryKey::Create(RegistryHive hive, std::string_view path, RegistryKey& key) {
  RegistryKey created(hive, StripLeadingBackslashes(path));
  if (!IsRoot(path)) {
    const std::string full = created.FullPath();
    // CreateKey on an existing key changes no bytes, so nothing is written. An uneditable file
    // makes CreateKey return false, which EditHive reports as AccessDenied.
    const RegResult result = EditHive(HiveFile(hive), [&full](RegFile& file) { return file.CreateKey(full); });
    if (result != RegResult::Success) return result;
  }
  key = std::move(created);
  return RegResult::Success;
}

RegResult RegistryKey::QueryValue(std::string_view name, RegistryValue& value) const {
  if (!open_) return RegResult::NotFound;
  RegFile file;
  if (ReadHive(HiveFile(hive_), file) != RegResult::Success) return RegResult::AccessDenied;
  const RegistryValue* found = file.FindValue(FullPath(), ToUtf8(name, kRegistryAnsiCodePage));
  if (!found) return RegResult::NotFound;
  value.type = found->type;
  // Strings go back to code page 1250; other types return their bytes unchanged.
  value.data = IsStringType(found->type) ? FromUtf8(found->data, kRegistryAnsiCodePage) : found->data;
  return RegResult::Success;
}

RegResult RegistryKey::SetValue(std::string_view name, const RegistryValue& value) {
  if (!open_) return RegResult::NotFound;
  const std::string full = FullPath();
  const std::string utf8Name = ToUtf8(name, kRegistryAnsiCodePage);
  RegistryValue stored = value;
  // Only string data is converted; binary and DWORD bytes are stored as given.
  if (IsStringType(value.type)) stored.data = ToUtf8(value.data, kRegistryAnsiCodePage);
  return EditHive(HiveFile(hive_), [&](RegFile& file) { return file.SetValue(full, utf8Name, stored); });
}

// Returns an empty string when the hive file can be written, or, for a file not yet made, its
// folder; otherwise returns the path and the reason.
std::string HiveFileProblem(RegistryHive hive) {
  const fs::path file = HiveFile(hive);
  const std::string where = file.string() + ": ";
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) {
    if (errno != ENOENT) return where + std::strerror(errno);
    // No file yet: it is made in its folder.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (::access(folder.c_str(), W_OK) != 0) return folder.string() + ": " + std::strerror(errno);
    return "";
  }
  if (S_ISDIR(info.st_mode)) return where + "is a directory";
  std::ifstream in(file, std::ios::binary);
  if (!in) return where + std::strerror(errno);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Uses the same parse that EditHive relies on, so an unknown header or a torn UTF-16 unit is
  // reported instead of the file being written over.
  if (!RegFile(bytes.str()).Editable()) return where + "not a registry file";
  if (::access(file.c_str(), W_OK) != 0) return where + std::strerror(errno);
  return "";
}

}  // namespace selvar::platform
