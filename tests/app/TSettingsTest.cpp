/*
 * Tests TSettings against private hive files: reading strings from the user's hive, reading the
 * SQL credentials from the machine's hive and creating that key when it is missing, and filling a
 * connection's user name and password. The Settings fixture gives each test its own TRegistry and
 * collects every log line from TSettings; one test uses the process-wide registry instead. A
 * credentials read switches the registry to the machine hive for good, which the tests check
 * through RootKey and through later string reads. The parameterised suites go through hive
 * contents case by case and check that exported files keep every byte apart from the appended key.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "SettingsTestSupport.h"
#include "app/RegistryHandling.h"
#include "app/TRegistry.h"
#include "app/TSettings.h"
#include <quorvel/odbc/THdbc.h>
#include "platform/RegFile.h"

using namespace quorvel;
using namespace selvar;

using namespace settingstest;
using namespace std::string_literals;
using platform::RegistryHive;

namespace {

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";
const std::string kSql = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL]\n";
const std::string kLogPrefix = "Napaka pri branju uporabika: ";

class Settings : public HiveFiles {
 protected:
  TRegistry registry;
  std::vector<std::string> log;
  // Members are built in declaration order, so registry and log already exist when settings takes
  // them.
  TSettings settings{nullptr, [this](const std::string& line) { log.push_back(line); }, registry};
};

bool HasSqlKey(const fs::path& hive) {
  return platform::RegFile(ReadFile(hive)).KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL");
}

}  // namespace

// What the local machine's hive holds, and what one credentials read gives.
struct CredentialCase {
  const char* name;
  std::optional<std::string> hklm;  // no file when absent
  bool folderIsAFile;               // the hive cannot be written, not even by root
  std::string userName, password;
  bool success;
  std::string log;  // after the prefix; empty: no line
  std::string reason = "";  // what the line also says about the hive file
};

void PrintTo(const CredentialCase& c, std::ostream* os) { *os << c.name; }

class Credentials : public Settings, public testing::WithParamInterface<CredentialCase> {};

TEST_P(Credentials, AreReadAsTheCaseSays) {
  const CredentialCase& c = GetParam();
  // A plain file stands where the hive's folder should be, so every path beneath it fails with
  // "Not a directory".
  if (c.folderIsAFile) {
    WriteFile(dir_ / "plain", "x");
    SetHklm(dir_ / "plain" / "HKEY_LOCAL_MACHINE.reg");
  } else if (c.hklm) {
    WriteFile(hklm_, *c.hklm);
  }
  const std::string before = ReadFile(hklm_);
  // Both outputs start as "stale" so the test sees that every read overwrites them, even one that
  // fails.
  std::string userName = "stale", password = "stale";
  EXPECT_EQ(settings.GetUserNameAndPassword(userName, password), c.success);
  EXPECT_EQ(userName, c.userName);
  EXPECT_EQ(password, c.password);
  if (c.log.empty()) {
    EXPECT_EQ(log, std::vector<std::string>{});
  } else {
    ASSERT_EQ(log.size(), 1u);
    // Only the prefix and the case's text are compared; whatever follows them in the line is not
    // checked here.
    EXPECT_EQ(log[0].substr(0, kLogPrefix.size() + c.log.size()), kLogPrefix + c.log) << log[0];
    // A failure to create a key also says which file is wrong and why.
    if (c.log.starts_with("Failed")) {
      EXPECT_NE(log[0].find(c.reason), std::string::npos) << log[0];
    }
  }
  // Every read leaves the registry on the machine hive, whether it succeeded or failed.
  EXPECT_EQ(registry.RootKey(), RegistryHive::LocalMachine);
  // A successful read leaves the SQL key in the file, and a failed one leaves the file byte for
  // byte as it was.
  if (c.success)
    EXPECT_TRUE(HasSqlKey(hklm_));
  else
    EXPECT_EQ(ReadFile(hklm_), before);
}

// Missing keys or values give the user sa with an empty password, and values that are not strings
// give the same defaults. An expandable string comes back as stored, and a string ends at its
// first NUL. When a password has a pair that is not hex, the read fails but keeps the user name
// already read. A UTF-16 file with a stray trailing byte can be read but not written, so it only
// succeeds when the key is already there.
INSTANTIATE_TEST_SUITE_P(
    Hives, Credentials,
    testing::Values(
        CredentialCase{"NoHiveFile", std::nullopt, false, "sa", "", true, ""},
        CredentialCase{"KeyWithoutValues", kHeader + kSql, false, "sa", "", true, ""},
        CredentialCase{"EmptyValues", kHeader + kSql + "\"UserName\"=\"\"\n\"Password\"=\"\"\n", false, "", "",
                       true, ""},
        CredentialCase{"UpperCaseHex", kHeader + kSql + "\"UserName\"=\"selvar\"\n\"Password\"=\"C5CD4EC58D\"\n",
                       false, "selvar", "geslo", true, ""},
        CredentialCase{"LowerCaseHex", kHeader + kSql + "\"Password\"=\"c5cd4ec58d\"\n", false, "sa", "geslo",
                       true, ""},
        CredentialCase{"ThreeCharacters", kHeader + kSql + "\"Password\"=\"ABC\"\n", false, "sa", "\x09\x6C", true,
                       ""},
        CredentialCase{"FiveCharacters", kHeader + kSql + "\"Password\"=\"ABCDE\"\n", false, "sa", "\x09\xAD", true,
                       ""},
        CredentialCase{"NonHexPair", kHeader + kSql + "\"UserName\"=\"selvar\"\n\"Password\"=\"C5CD4G\"\n", false,
                       "selvar", "", false, "'$4G' is not a valid integer value"},
        CredentialCase{"NonStringValuesGiveTheDefaults",
                       kHeader + kSql + "\"UserName\"=hex:73,61\n\"Password\"=dword:00000001\n", false, "sa", "",
                       true, ""},
        CredentialCase{"ExpandableStringNotExpanded",
                       kHeader + kSql + "\"UserName\"=hex(2):25,00,55,00,25,00,00,00\n", false, "%U%", "", true, ""},
        CredentialCase{"StringEndsAtFirstNul", kHeader + kSql + "\"UserName\"=hex(1):61,00,00,00,62,00,00,00\n",
                       false, "a", "", true, ""},
        CredentialCase{"NorventWithoutSql",
                       kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent]\n\"Other\"=\"x\"\n", false, "sa", "", true,
                       ""},
        CredentialCase{"UnwritableNoNorvent", std::nullopt, true, "", "", false, "Failed to create key Norvent",
                       "HKEY_LOCAL_MACHINE.reg: Not a directory)"},
        // A torn UTF-16 file reads but is never written: the hive exists, it cannot change.
        CredentialCase{"UnwritableNoSql",
                       Utf16File("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent]\r\n") + "!",
                       false, "", "", false, "Failed to create key SQL",
                       "HKEY_LOCAL_MACHINE.reg: not a registry file)"},
        CredentialCase{"UnwritableWithKeyReads",
                       Utf16File("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL]\r\n"
                                 "\"UserName\"=\"selvar\"\r\n\"Password\"=\"C5CD4EC58D\"\r\n") + "!",
                       false, "selvar", "geslo", true, "" }),
    [](const testing::TestParamInfo<CredentialCase>& info) { return std::string(info.param.name); });

TEST_F(Settings, ReadRegistryStringGivesTheDefaultForAnyFailure) {
  WriteFile(hkcu_, kHeader +
                       "[HKEY_CURRENT_USER\\SOFTWARE\\Norvent\\Upgrade]\n"
                       "\"PotDoPodjetij\"=\"d:\\\\data\\\\Podjetje.db\"\n\"Empty\"=\"\"\n\"Number\"=dword:00000005\n");
  const std::string key = "SOFTWARE\\Norvent\\Upgrade";
  EXPECT_EQ(settings.ReadRegistryString(key, "PotDoPodjetij", "c:\\Podjetje.db"), "d:\\data\\Podjetje.db");
  EXPECT_EQ(registry.CurrentPath(), key);  // the key stays open
  // A leading backslash on the key and a value name in another case still find the value.
  EXPECT_EQ(settings.ReadRegistryString("\\" + key, "potdopodjetij", "x"), "d:\\data\\Podjetje.db");
  EXPECT_EQ(settings.ReadRegistryString(key, "Empty", "default"), "");
  // A dword value is not a string, so the default comes back.
  EXPECT_EQ(settings.ReadRegistryString(key, "Number", "default"), "default");
  EXPECT_EQ(settings.ReadRegistryString(key, "Missing", "default"), "default");
  EXPECT_EQ(settings.ReadRegistryString("SOFTWARE\\Norvent\\Missing", "PotDoPodjetij", "c:\\Podjetje.db"),
            "c:\\Podjetje.db");
  // Reading from a missing key leaves no key open.
  EXPECT_FALSE(registry.HasCurrentKey());
  EXPECT_TRUE(log.empty());
}

TEST_F(Settings, TheHiveSwitchesToTheLocalMachineForGood) {
  WriteFile(hkcu_, kHeader + "[HKEY_CURRENT_USER\\SOFTWARE\\Norvent\\Upgrade]\n\"PotDoPodjetij\"=\"user.db\"\n");
  WriteFile(hklm_, kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\Upgrade]\n\"PotDoPodjetij\"=\"machine.db\"\n");
  const std::string key = "SOFTWARE\\Norvent\\Upgrade";
  // Before any credentials read, strings come from the user's hive.
  EXPECT_EQ(settings.ReadRegistryString(key, "PotDoPodjetij", "c:\\Podjetje.db"), "user.db");
  std::string userName, password;
  ASSERT_TRUE(settings.GetUserNameAndPassword(userName, password));
  EXPECT_EQ(settings.ReadRegistryString(key, "PotDoPodjetij", "c:\\Podjetje.db"), "machine.db");
  // Nothing was created in the user's hive.
  EXPECT_EQ(ReadFile(hkcu_).find("SQL"), std::string::npos);
}

TEST_F(Settings, EveryAttemptReadsAgainAndTheSecondCreatesNothing) {
  // With no registry argument the settings use SettingsRegistry(), the process-wide object, which
  // is the same object on every call.
  TSettings settingsOnTheProcessRegistry(nullptr, [this](const std::string& line) { log.push_back(line); });
  EXPECT_EQ(SettingsRegistry().RootKey(), RegistryHive::CurrentUser);
  EXPECT_EQ(&SettingsRegistry(), &SettingsRegistry());

  std::string userName, password;
  ASSERT_TRUE(settingsOnTheProcessRegistry.GetUserNameAndPassword(userName, password));
  EXPECT_EQ(SettingsRegistry().RootKey(), RegistryHive::LocalMachine);
  const std::string created = ReadFile(hklm_);
  // Each missing level from SOFTWARE down is written as its own key, followed by a blank line.
  EXPECT_EQ(created, kHeader +
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE]\n\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent]\n\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL]\n\n");
  const ino_t inode = Inode(hklm_);
  // The key now exists, so this attempt reads it and writes nothing, which keeps both the contents
  // and the inode the same.
  ASSERT_TRUE(settingsOnTheProcessRegistry.GetUserNameAndPassword(userName, password));
  EXPECT_EQ(ReadFile(hklm_), created);
  EXPECT_EQ(Inode(hklm_), inode);  // not even rewritten

  // A value changed between attempts is used at the next one.
  WriteFile(hklm_, created + kSql + "\"UserName\"=\"selvar\"\n\"Password\"=\"C5CD4EC58D\"\n");
  ASSERT_TRUE(settingsOnTheProcessRegistry.GetUserNameAndPassword(userName, password));
  EXPECT_EQ(userName, "selvar");
  EXPECT_EQ(password, "geslo");
  EXPECT_TRUE(log.empty());
}

TEST_F(Settings, DatabaseBeforeConnectFillsTheConnectionEvenAfterAFailure) {
  WriteFile(hklm_, kHeader + kSql + "\"UserName\"=\"selvar\"\n\"Password\"=\"C5CD4EC58D\"\n");
  THdbc database;
  database.SetUserName("sa");
  // The values from the hive replace the user name already set on the connection.
  settings.DatabaseBeforeConnect(database);
  EXPECT_EQ(database.UserName(), "selvar");
  EXPECT_EQ(database.Password(), "geslo");

  // The pair that is not hex fails the read. The user name read before the failure and an empty
  // password still reach the connection, and the failure is logged once.
  WriteFile(hklm_, kHeader + kSql + "\"UserName\"=\"other\"\n\"Password\"=\"zz\"\n");
  settings.DatabaseBeforeConnect(database);
  EXPECT_EQ(database.UserName(), "other");
  EXPECT_EQ(database.Password(), "");
  EXPECT_EQ(log, std::vector<std::string>{kLogPrefix + "'$zz' is not a valid integer value"});
}

// A file exported on Windows: the missing key is added and every other byte stays.
struct ExportCase {
  const char* name;
  std::string original;
  std::string added;  // the bytes the new key appends
};

void PrintTo(const ExportCase& c, std::ostream* os) { *os << c.name; }

class WindowsExport : public Settings, public testing::WithParamInterface<ExportCase> {};

TEST_P(WindowsExport, GetsTheKeyAndKeepsEveryOtherByte) {
  const ExportCase& c = GetParam();
  WriteFile(hklm_, c.original);
  std::string userName, password;
  ASSERT_TRUE(settings.GetUserNameAndPassword(userName, password));
  EXPECT_EQ(userName, "sa");
  // The new key goes after the last existing key, not in sorted position.
  EXPECT_EQ(ReadFile(hklm_), c.original + c.added);
}

// The body has CRLF line ends, a hex value continued over two lines, a default value and a key
// sorted after the one being added, all of which must come through unchanged.
const std::string kExportBody =
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme\\Tool]\r\n"
    "\"Installed\"=dword:00000001\r\n"
    "\"Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\\\r\n"
    "  17,18\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\Upgrade]\r\n"
    "\"PotDoPodjetij\"=\"c:\\\\Selvar\\\\Podjetje.db\"\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zeta]\r\n"
    "@=\"z\"\r\n"
    "\r\n";

// In the UTF-16 case the appended bytes carry no second byte-order mark. In the REGEDIT4 case the
// file ends inside a value line with raw non-ASCII bytes, so the append starts with two CRLFs and
// leaves those bytes as they are.
INSTANTIATE_TEST_SUITE_P(
    Files, WindowsExport,
    testing::Values(
        ExportCase{"Utf16Version5", Utf16File("Windows Registry Editor Version 5.00\r\n\r\n" + kExportBody),
                   Utf16File("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL]\r\n\r\n").substr(2)},
        ExportCase{"Regedit4", "REGEDIT4\r\n\r\n" + kExportBody + "\"Opis\"=\"\x8A\xE8\"",
                   "\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL]\r\n\r\n"}),
    [](const testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });
