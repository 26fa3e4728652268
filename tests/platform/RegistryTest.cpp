/*
 * Tests the file-backed registry: where each hive file lives for a given environment, how UTF-16
 * .reg files read back as code page 1250 values, that every query sees the file's current
 * contents, how files, folders, modes and symlinks are treated on create, that unwritable or
 * non-hive files stay untouched, and that forked writers lose no key. The RegistryFiles fixture
 * gives each test its own temporary folder and points SELVAR_HKCU and SELVAR_HKLM into it through
 * ScopedEnv. TearDown restores both variables before deleting the folder. HiveLocation runs
 * HiveFile over a table of environment cases.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/Registry.h"

using namespace selvar;

namespace fs = std::filesystem;
using namespace std::string_literals;
using platform::RegistryHive;
using platform::RegistryKey;
using platform::RegistryValue;
using platform::RegResult;

namespace {

// Sets or clears an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied into old_ before setenv or unsetenv runs, so the destructor can put it
  // back. A nullopt value unsets the variable rather than setting it to an empty string.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the caller's string must outlive the object. Every caller here
  // passes a literal.
  const char* name_;
  std::optional<std::string> old_;
};

std::string ReadFile(const fs::path& path) {
  // A missing file leaves the stream failed, so ReadFile returns an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A private folder whose hive files the registry uses.
class RegistryFiles : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the XXXXXX in place, so after the call pattern holds the folder it
    // created.
    std::string pattern = (fs::temp_directory_path() / "selvar-registry-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    hklm_ = dir_ / "HKEY_LOCAL_MACHINE.reg";
    // Both hive variables point into the private folder, so no test reads or writes a user's or
    // the machine's real hive.
    hkcu_.emplace("SELVAR_HKCU", (dir_ / "HKEY_CURRENT_USER.reg").string());
    hklmEnv_.emplace("SELVAR_HKLM", hklm_.string());
  }
  void TearDown() override {
    hkcu_.reset();
    hklmEnv_.reset();
    std::error_code ec;
    // Owner rights are added back so remove_all can enter a folder a test left read-only. ec
    // swallows errors, so teardown never throws.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  void UseHklm(const fs::path& file) {
    hklm_ = file;
    // Destroying the old ScopedEnv first restores the value from before SetUp, so the new one
    // records that value and restores it in TearDown.
    hklmEnv_.reset();
    hklmEnv_.emplace("SELVAR_HKLM", file.string());
  }
  // Names of the files in the folder.
  std::string Listing() const {
    std::string names;
    // Each name is followed by a space. The result serves as a failure message and is searched for
    // leftover names.
    for (const auto& entry : fs::directory_iterator(dir_)) names += entry.path().filename().string() + " ";
    return names;
  }

  fs::path dir_;
  fs::path hklm_;
  std::optional<ScopedEnv> hkcu_;
  std::optional<ScopedEnv> hklmEnv_;
};

const std::string kSqlSection = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL]";

}  // namespace

// For each variable, nullopt means unset and "" means set but empty.
struct LocationCase {
  const char* name;
  RegistryHive hive;
  std::optional<std::string> selvarHkcu, selvarHklm, xdgConfigHome, home;
  std::string expected;
};
// Lets gtest print the case name instead of the struct's bytes.
void PrintTo(const LocationCase& c, std::ostream* os) { *os << c.name; }


class HiveLocation : public testing::TestWithParam<LocationCase> {};

TEST_P(HiveLocation, FollowsTheEnvironment) {
  const LocationCase& c = GetParam();
  // All four variables are set or cleared for every case, so the runner's own environment cannot
  // leak into the result.
  ScopedEnv a("SELVAR_HKCU", c.selvarHkcu), b("SELVAR_HKLM", c.selvarHklm), d("XDG_CONFIG_HOME", c.xdgConfigHome),
      e("HOME", c.home);
  EXPECT_EQ(platform::HiveFile(c.hive), fs::path(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Environment, HiveLocation,
    testing::Values(
        LocationCase{"UserFromSelvarHkcu", RegistryHive::CurrentUser, "/srv/u.reg", {}, "/cfg", "/home/u", "/srv/u.reg"},
        LocationCase{"UserFromXdg", RegistryHive::CurrentUser, {}, {}, "/cfg", "/home/u",
                     "/cfg/selvar/HKEY_CURRENT_USER.reg"},
        LocationCase{"UserEmptyVariablesCountAsUnset", RegistryHive::CurrentUser, "", {}, "", "/home/u",
                     "/home/u/.config/selvar/HKEY_CURRENT_USER.reg"},
        LocationCase{"UserRelativeXdgIsIgnored", RegistryHive::CurrentUser, {}, {}, "cfg", "/home/u",
                     "/home/u/.config/selvar/HKEY_CURRENT_USER.reg"},
        LocationCase{"MachineFromSelvarHklm", RegistryHive::LocalMachine, "/srv/u.reg", "/srv/m.reg", {}, {}, "/srv/m.reg"},
        LocationCase{"MachineDefault", RegistryHive::LocalMachine, "/srv/u.reg", {}, "/cfg", "/home/u",
                     "/etc/selvar/HKEY_LOCAL_MACHINE.reg"}),
    [](const testing::TestParamInfo<LocationCase>& info) { return std::string(info.param.name); });

TEST_F(RegistryFiles, OpensAndQueriesInCodePage1250) {
  // UTF-16LE: "Čelje" is 0C 01 65 00 6C 00 6A 00 65 00.
  std::string file = "\xFF\xFE";
  // The range is a std::string, so no terminator is copied. Each ASCII byte gets a zero byte after
  // it, giving UTF-16LE; for example, 'W' becomes 57 00.
  for (char c : "Windows Registry Editor Version 5.00\r\n\r\n" + kSqlSection + "\r\n\"UserName\"=\"")
    file += c, file += '\0';
  // The one non-ASCII unit is 0C 01, and the query expects it back as the single byte C8.
  file += "\x0C\x01" "e\0l\0j\0e\0"s;
  for (char c : "\"\r\n\"Count\"=dword:00000007\r\n"s) file += c, file += '\0';
  WriteFile(hklm_, file);

  RegistryKey key;
  // A failed Open leaves key closed.
  EXPECT_EQ(RegistryKey::Open(RegistryHive::LocalMachine, "SOFTWARE\\Norvent\\Missing", key), RegResult::NotFound);
  EXPECT_FALSE(key.IsOpen());
  // Key paths match without regard to case, and a leading backslash is ignored.
  ASSERT_EQ(RegistryKey::Open(RegistryHive::LocalMachine, "\\software\\NORVENT\\sql", key), RegResult::Success);
  RegistryValue value;
  ASSERT_EQ(key.QueryValue("username", value), RegResult::Success);
  EXPECT_EQ(value.type, platform::REG_SZ);
  // REG_SZ data comes back in code page 1250 with its terminating zero byte included.
  EXPECT_EQ(value.data, "\xC8" "elje\0"s);
  ASSERT_EQ(key.QueryValue("Count", value), RegResult::Success);
  EXPECT_EQ(value.type, platform::REG_DWORD);
  // A dword comes back as four little-endian bytes.
  EXPECT_EQ(value.data, "\x07\0\0\0"s);
  EXPECT_EQ(key.QueryValue("Password", value), RegResult::NotFound);
  // The same hive in the other user's file does not exist.
  EXPECT_EQ(RegistryKey::Open(RegistryHive::CurrentUser, "SOFTWARE\\Norvent\\SQL", key), RegResult::NotFound);
  // The user hive file does not exist, yet its root still opens.
  EXPECT_EQ(RegistryKey::Open(RegistryHive::CurrentUser, "\\", key), RegResult::Success);

  // A value set in code page 1250 lands in the file as UTF-16.
  ASSERT_EQ(RegistryKey::Open(RegistryHive::LocalMachine, "SOFTWARE\\Norvent\\SQL", key), RegResult::Success);
  // Byte 8A must be stored as the UTF-16 unit 60 01 and read back unchanged.
  ASSERT_EQ(key.SetValue("Opis", {platform::REG_SZ, "\x8A" "ola\0"s}), RegResult::Success);
  EXPECT_NE(ReadFile(hklm_).find("\x60\x01o\0l\0a\0"s), std::string::npos);
  ASSERT_EQ(key.QueryValue("Opis", value), RegResult::Success);
  EXPECT_EQ(value.data, "\x8A" "ola\0"s);
}

// The reader opens the key before the value exists. Its later query still sees the writer's value,
// so values are read from the file on each query rather than cached at Open.
TEST_F(RegistryFiles, EveryReadSeesTheFileAsItIsNow) {
  RegistryKey reader, writer;
  ASSERT_EQ(RegistryKey::Create(RegistryHive::LocalMachine, "SOFTWARE\\Norvent\\SQL", writer), RegResult::Success);
  ASSERT_EQ(RegistryKey::Open(RegistryHive::LocalMachine, "SOFTWARE\\Norvent\\SQL", reader), RegResult::Success);
  RegistryValue value;
  EXPECT_EQ(reader.QueryValue("UserName", value), RegResult::NotFound);
  ASSERT_EQ(writer.SetValue("UserName", {platform::REG_SZ, "later\0"s}), RegResult::Success);
  ASSERT_EQ(reader.QueryValue("UserName", value), RegResult::Success);
  EXPECT_EQ(value.data, "later\0"s);
}

TEST_F(RegistryFiles, CreateMakesFolderAndFileAndKeepsModeAndLinks) {
  // Neither etc nor selvar exists yet, so Create has to make both folders.
  UseHklm(dir_ / "etc" / "selvar" / "HKEY_LOCAL_MACHINE.reg");
  RegistryKey key;
  ASSERT_EQ(RegistryKey::Create(RegistryHive::LocalMachine, "SOFTWARE\\Norvent", key), RegResult::Success);
  // A new file is written with LF line endings and no BOM, and gets mode 0644.
  EXPECT_EQ(ReadFile(hklm_),
            "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent]\n\n");
  EXPECT_EQ(fs::status(hklm_).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);

  const fs::path target = hklm_;
  // Setting the target to 0640 makes the second Create show that it keeps the existing mode rather
  // than reapplying 0644.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const fs::path link = dir_ / "link.reg";
  fs::create_symlink(target, link);
  UseHklm(link);
  ASSERT_EQ(RegistryKey::Create(RegistryHive::LocalMachine, "SOFTWARE\\Norvent\\SQL", key), RegResult::Success);
  // The write must go through the link to the target and leave the link a link, not replace it
  // with a regular file.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(ReadFile(target).find(kSqlSection), std::string::npos);
  // fs::status follows the link, so this checks the target's mode.
  EXPECT_EQ(fs::status(link).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(RegistryFiles, AHiveThatCannotBeWrittenStaysAsItWas) {
  RegistryKey key;
  // A hive whose folder is a regular file: empty for reading, no writing (also as root).
  WriteFile(dir_ / "plain", "not a folder");
  // The path runs through a regular file, so reading finds nothing and creating cannot make the
  // folder.
  UseHklm(dir_ / "plain" / "HKEY_LOCAL_MACHINE.reg");
  EXPECT_EQ(RegistryKey::Open(RegistryHive::LocalMachine, "SOFTWARE", key), RegResult::NotFound);
  EXPECT_EQ(RegistryKey::Create(RegistryHive::LocalMachine, "SOFTWARE\\Norvent", key), RegResult::AccessDenied);
  EXPECT_EQ(ReadFile(dir_ / "plain"), "not a folder");

  // A file that is no hive is never written over.
  const std::string notAHive = "[HKEY_LOCAL_MACHINE\\SOFTWARE]\nsomething else\n";
  UseHklm(dir_ / "other.reg");
  // The file starts with a section header but has no version line.
  WriteFile(hklm_, notAHive);
  EXPECT_EQ(RegistryKey::Create(RegistryHive::LocalMachine, "SOFTWARE\\Norvent", key), RegResult::AccessDenied);
  EXPECT_EQ(ReadFile(hklm_), notAHive);
  // No name containing .other.reg may remain, so a refused write leaves no extra file beside the
  // hive.
  EXPECT_EQ(Listing().find(".other.reg"), std::string::npos) << Listing();
}

TEST_F(RegistryFiles, AHiveInAReadOnlyFolderStaysAsItWas) {
  // Root is not stopped by mode bits, so the check below would not hold.
  if (::geteuid() == 0) GTEST_SKIP() << "running as root: file permissions do not stop writes";
  RegistryKey key;
  const std::string hive = "Windows Registry Editor Version 5.00\n\n";
  UseHklm(dir_ / "locked" / "HKEY_LOCAL_MACHINE.reg");
  fs::create_directory(dir_ / "locked");
  WriteFile(hklm_, hive);
  // At 0500 the file can still be read, but no entry can be added to or replaced in the folder.
  fs::permissions(dir_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(RegistryKey::Create(RegistryHive::LocalMachine, "SOFTWARE\\Norvent", key), RegResult::AccessDenied);
  EXPECT_EQ(ReadFile(hklm_), hive);
  fs::permissions(dir_ / "locked", fs::perms::owner_all);
}

TEST_F(RegistryFiles, ConcurrentWritersLoseNoKey) {
  // 3 forked writers × 25 keys gives 75 keys, all checked after the children finish.
  constexpr int kWriters = 3, kKeys = 25;
  pid_t children[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    children[w] = ::fork();
    ASSERT_GE(children[w], 0);
    // Each child calls _exit so the parent's copied gtest state and static destructors do not run.
    // It exits with 1 at the first Create that fails.
    if (children[w] == 0) {
      RegistryKey key;
      for (int k = 0; k < kKeys; ++k)
        if (RegistryKey::Create(RegistryHive::LocalMachine,
                                "SOFTWARE\\W" + std::to_string(w) + "\\K" + std::to_string(k), key) !=
            RegResult::Success)
          ::_exit(1);
      ::_exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    // Every child is reaped. Only status 0, meaning all 25 Creates succeeded, passes.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegistryKey key;
  // A write lost when two read-modify-write cycles overlap shows up here as a missing key, named
  // by w and k in the message.
  for (int w = 0; w < kWriters; ++w)
    for (int k = 0; k < kKeys; ++k)
      EXPECT_EQ(RegistryKey::Open(RegistryHive::LocalMachine,
                                  "SOFTWARE\\W" + std::to_string(w) + "\\K" + std::to_string(k), key),
                RegResult::Success)
          << w << " " << k;
}
