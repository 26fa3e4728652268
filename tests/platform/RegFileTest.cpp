/*
 * Checks RegFile's parsing and editing of registry export text. Each test builds a RegFile from
 * raw bytes and queries it through FileFormat, Editable, KeyExists and FindValue. The edit tests
 * then call CreateKey or SetValue and compare Bytes() with the input through SplicedAt. That way a
 * passing test proves exactly one contiguous change, with every other byte kept. The UTF-16
 * helpers build their bytes by hand, so a bug in RegFile's own text conversion cannot hide itself.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/RegFile.h"

using namespace selvar;

using platform::RegFile;
using platform::RegistryValue;

namespace {

// The key most tests look up; KeysAndSections also reaches it through other letter case and extra
// backslashes.
const std::string kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL";

// Little-endian UTF-16 with byte-order mark, built by hand (ASCII and the few letters the
// tests use), independent of the converter under test.
std::string Utf16File(const std::string& ascii) {
  // FF FE is the UTF-16LE byte-order mark, so the result always starts with these two bytes.
  std::string out = "\xFF\xFE";
  for (char c : ascii) {
    // Each character becomes its byte followed by a zero high byte, e.g. "ab" gives FF FE 61 00 62
    // 00.
    out += c;
    out += '\0';
  }
  return out;
}

// Where `after` is `before` with `removed` replaced by `inserted` and every other byte as it
// was; nothing when no such place exists.
std::optional<size_t> SplicedAt(const std::string& before, const std::string& after, const std::string& removed,
                                const std::string& inserted) {
  // Tries every offset from the start and returns the first that fits. With an empty `removed`, k
  // runs up to before.size(), which is how an append at the very end is found. Example: before
  // "abc", after "abXc", removed "", inserted "X" gives k = 2.
  for (size_t k = 0; k + removed.size() <= before.size(); ++k)
    if (before.compare(k, removed.size(), removed) == 0 &&
        after == before.substr(0, k) + inserted + before.substr(k + removed.size()))
      return k;
  // Callers that only need "some single splice" test the optional itself, so a match at offset 0
  // still counts as true.
  return std::nullopt;
}

// UTF-16LE bytes of ASCII text, without byte-order mark.
std::string Units(const std::string& ascii) { return Utf16File(ascii).substr(2); }

// Lets tests write bytes such as 0 and 0xFF inside a string; a string literal with embedded zeros
// would be cut short.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

}  // namespace

// One value line under [kKey] in a version 5 UTF-8 file; what the value "a" reads as.
struct ValueCase {
  // Used both as the generated test name and by PrintTo.
  const char* name;
  // Inserted right after the section header; may hold several CRLF-separated lines.
  std::string lines;
  // Absent means FindValue must return null for "a".
  std::optional<RegistryValue> expected;
};
// Makes gtest print only the case name instead of the raw bytes of the parameter.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }


class RegFileValue : public testing::TestWithParam<ValueCase> {};

TEST_P(RegFileValue, ReadsAsExpected) {
  const ValueCase& c = GetParam();
  // Every case gets the same version 5 header and section, so only the value lines differ.
  const RegFile file("Windows Registry Editor Version 5.00\r\n\r\n[" + kKey + "]\r\n" + c.lines + "\r\n");
  const RegistryValue* value = file.FindValue(kKey, "a");
  if (!c.expected) {
    EXPECT_EQ(value, nullptr);
    return;
  }
  // ASSERT rather than EXPECT, so the test stops before dereferencing a null pointer.
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->type, c.expected->type);
  EXPECT_EQ(value->data, c.expected->data);
}

using namespace std::string_literals;
// Type numbers are the Windows registry types (1 string, 2 expandable, 3 binary, 4 dword, 7
// multi-string, 11 qword). String data comes back as UTF-8 with a trailing NUL. A dword's hex text
// is stored little-endian, so 0000002A reads as 2A 00 00 00. An unknown escape such as \x keeps
// its backslash. A trailing backslash continues hex data onto the next line, but a following
// quoted value line ends it and leaves "a" unread.
INSTANTIATE_TEST_SUITE_P(
    Lines, RegFileValue,
    testing::Values(
        ValueCase{"String", R"("a"="text")", RegistryValue{1, "text\0"s}},
        ValueCase{"EmptyString", R"("a"="")", RegistryValue{1, "\0"s}},
        ValueCase{"Escapes", R"("a"="c:\\dir\\\"q\"\x")", RegistryValue{1, "c:\\dir\\\"q\"\\x\0"s}},
        ValueCase{"NameWithEscapes", R"("a"="1")" "\r\n" R"("a\"b"="2")", RegistryValue{1, "1\0"s}},
        ValueCase{"NameIsCaseInsensitive", R"("A"="x")", RegistryValue{1, "x\0"s}},
        ValueCase{"BlanksAroundEquals", "\"a\" =\t\"x\"  ", RegistryValue{1, "x\0"s}},
        ValueCase{"LaterLineWins", "\"a\"=\"1\"\r\n\"a\"=\"2\"", RegistryValue{1, "2\0"s}},
        ValueCase{"Dword", R"("a"=dword:0000002A)", RegistryValue{4, Bytes({0x2A, 0, 0, 0})}},
        ValueCase{"Binary", R"("a"=hex:01,ff,7)", RegistryValue{3, Bytes({1, 0xFF, 7})}},
        ValueCase{"EmptyBinary", R"("a"=hex:)", RegistryValue{3, ""}},
        ValueCase{"ExpandStringNotExpanded", R"("a"=hex(2):25,00,50,00,25,00,00,00)",
                  RegistryValue{2, "%P%\0"s}},
        ValueCase{"MultiString", R"("a"=hex(7):61,00,00,00,62,00,00,00,00,00)", RegistryValue{7, "a\0b\0\0"s}},
        ValueCase{"Qword", R"("a"=hex(b):01,00,00,00,00,00,00,00)", RegistryValue{11, Bytes({1, 0, 0, 0, 0, 0, 0, 0})}},
        ValueCase{"Continued", "\"a\"=hex:01,02,\\\r\n  03,04,\\\r\n  05", RegistryValue{3, Bytes({1, 2, 3, 4, 5})}},
        ValueCase{"ContinuationStopsAtNextValue", "\"a\"=hex:01,\\\r\n\"b\"=\"x\"", std::nullopt},
        ValueCase{"Deleted", "\"a\"=\"x\"\r\n\"a\"=-", std::nullopt},
        ValueCase{"UnclosedString", R"("a"="text)", std::nullopt},
        ValueCase{"TextAfterString", R"("a"="x" y)", std::nullopt},
        ValueCase{"BadDword", R"("a"=dword:12345678a)", std::nullopt},
        ValueCase{"BadHexByte", R"("a"=hex:01,2x)", std::nullopt},
        ValueCase{"ThreeDigitHexByte", R"("a"=hex:100)", std::nullopt},
        ValueCase{"EmptyHexItem", R"("a"=hex:01,,02)", std::nullopt},
        ValueCase{"BadTypeNumber", R"("a"=hex(zz):00)", std::nullopt},
        ValueCase{"UnknownData", R"("a"=text)", std::nullopt},
        ValueCase{"NoEquals", R"("a" "x")", std::nullopt},
        ValueCase{"Comment", R"(;"a"="x")", std::nullopt}),
    [](const testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// A malformed line inside a section is skipped without ending the section. "@" is the default
// value, looked up by an empty name.
TEST(RegFile, DefaultValueAndMalformedLinesAroundIt) {
  const RegFile file(
      "Windows Registry Editor Version 5.00\n\n"
      "[" + kKey + "]\n"
      "garbage line\n"
      "@=\"default\"\n"
      "\"b\"=\"after garbage\"\n");
  ASSERT_NE(file.FindValue(kKey, ""), nullptr);
  EXPECT_EQ(file.FindValue(kKey, "")->data, "default"s + '\0');
  ASSERT_NE(file.FindValue(kKey, "b"), nullptr);
}

// A value before any section header is dropped. So are values after a header missing its closing
// bracket, and values after a "[-" deletion header. Key names match case-insensitively, and empty
// levels from doubled, leading or trailing backslashes are ignored. A key named only as the parent
// of a section still exists, while a mere prefix of a level does not.
TEST(RegFile, KeysAndSections) {
  const RegFile file(
      "REGEDIT4\n\n"
      "\"orphan\"=\"no key above\"\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Norvent\\SQL]\n"
      "\"UserName\"=\"u\"\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Broken\n"
      "\"lost\"=\"belongs to no key\"\n"
      "[-HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone]\n"
      "\"gone\"=\"x\"\n"
      "[HKEY_LOCAL_MACHINE\\\\SOFTWARE\\Norvent\\SQL\\]\n"
      "\"Password\"=\"p\"\n");
  EXPECT_TRUE(file.KeyExists("hkey_local_machine\\SOFTWARE\\NORVENT\\sql"));
  EXPECT_TRUE(file.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent"));  // only a subkey names it
  EXPECT_TRUE(file.KeyExists("\\HKEY_LOCAL_MACHINE\\SOFTWARE\\"));
  EXPECT_FALSE(file.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Norv"));
  EXPECT_FALSE(file.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL\\Sub"));
  EXPECT_FALSE(file.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Gone"));
  EXPECT_FALSE(file.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Broken"));
  // Two sections of one key (the second spelled with empty levels) add up.
  EXPECT_NE(file.FindValue(kKey, "UserName"), nullptr);
  EXPECT_NE(file.FindValue(kKey, "password"), nullptr);
  EXPECT_EQ(file.FindValue(kKey, "lost"), nullptr);
  EXPECT_EQ(file.FindValue(kKey, "orphan"), nullptr);
}

struct FormatCase {
  const char* name;
  std::string bytes;
  RegFile::Format format;
  // False for input that can be read but must not be rewritten, such as a torn UTF-16 unit.
  bool editable;
  std::string userName;  // UTF-8; empty when nothing can be read
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }


class RegFileFormat : public testing::TestWithParam<FormatCase> {};

TEST_P(RegFileFormat, IsRecognised) {
  const FormatCase& c = GetParam();
  const RegFile file(c.bytes);
  EXPECT_EQ(file.FileFormat(), c.format);
  EXPECT_EQ(file.Editable(), c.editable);
  const RegistryValue* value = file.FindValue(kKey, "UserName");
  // An empty expectation means no value may be found at all.
  if (c.userName.empty()) {
    EXPECT_EQ(value, nullptr);
  } else {
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->data, c.userName + '\0');
  }
}

// CRLF body shared by the format cases, so only the header and encoding vary.
const std::string kBody = "\r\n\r\n[" + kKey + "]\r\n\"UserName\"=\"sa\"\r\n";

// A UTF-8 file with or without a BOM reads as Version5. REGEDIT4 text is taken as code page 1250
// and returned as UTF-8, so byte 8E comes back as C5 BD. A trailing odd byte after UTF-16 still
// reads, but makes the file not editable. A file without a header, or with only a BOM, is Unknown
// and yields nothing. A file of zero bytes is Empty and editable.
INSTANTIATE_TEST_SUITE_P(
    Files, RegFileFormat,
    testing::Values(
        FormatCase{"Utf16WithBom", Utf16File("Windows Registry Editor Version 5.00" + kBody), RegFile::Format::Version5,
                   true, "sa"},
        FormatCase{"Utf8WithBom", "\xEF\xBB\xBFWindows Registry Editor Version 5.00" + kBody,
                   RegFile::Format::Version5, true, "sa"},
        FormatCase{"Utf8LineFeeds", "Windows Registry Editor Version 5.00\n\n[" + kKey + "]\n\"UserName\"=\"\xC5\xBD" "an\"\n",
                   RegFile::Format::Version5, true, "\xC5\xBD" "an"},
        FormatCase{"Regedit4Cp1250", "REGEDIT4\r\n\r\n[" + kKey + "]\r\n\"UserName\"=\"\x8E" "an\"\r\n",
                   RegFile::Format::Regedit4, true, "\xC5\xBD" "an"},
        FormatCase{"HeaderIgnoresCaseAndBlanks", "regedit4  \n[" + kKey + "]\n\"UserName\"=\"sa\"",
                   RegFile::Format::Regedit4, true, "sa"},
        FormatCase{"TornUtf16Unit", Utf16File("Windows Registry Editor Version 5.00" + kBody) + "x",
                   RegFile::Format::Version5, false, "sa"},
        FormatCase{"NoHeader", "[" + kKey + "]\r\n\"UserName\"=\"sa\"\r\n", RegFile::Format::Unknown, false, ""},
        FormatCase{"BomOnly", "\xFF\xFE", RegFile::Format::Unknown, false, ""},
        FormatCase{"NoBytes", "", RegFile::Format::Empty, true, ""}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// Under REGEDIT4, hex(2) data is single-byte code page text rather than UTF-16. So 25 8e 25 00
// becomes "%", C5 BD, "%" and the NUL.
TEST(RegFile, Regedit4StringDataInHexIsAnsi) {
  const RegFile file("REGEDIT4\r\n\r\n[" + kKey + "]\r\n\"a\"=hex(2):25,8e,25,00\r\n");
  ASSERT_NE(file.FindValue(kKey, "a"), nullptr);
  EXPECT_EQ(file.FindValue(kKey, "a")->data, "%\xC5\xBD%\0"s);
}

// A file as `reg export` writes it: UTF-16LE, CRLF, other software's keys around ours.
const std::string kWindowsExport = Utf16File(
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Acme]\r\n"
    "\"Installed\"=dword:00000001\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent]\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL]\r\n"
    "\"UserName\"=\"sa\"\r\n"
    "\"Path\"=hex(2):25,00,53,00,45,00,4c,00,56,00,41,00,52,00,25,00,5c,00,64,00,61,\\\r\n"
    "  00,74,00,61,00,00,00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zeta]\r\n"
    "@=\"z\"\r\n"
    "\r\n");

TEST(RegFileEdit, CreateKeyOnlyAppendsASectionInTheFilesOwnEncoding) {
  RegFile file(kWindowsExport);
  // The new section has to land at offset kWindowsExport.size(), after the last byte. It must be
  // written in UTF-16 and followed by a blank line.
  ASSERT_TRUE(file.CreateKey("HKEY_LOCAL_MACHINE\\software\\Norvent\\SQL\\New"));
  // Existing levels keep the letter case the file gives them.
  EXPECT_EQ(SplicedAt(kWindowsExport, file.Bytes(), "", Units("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL\\New]\r\n\r\n")),
            kWindowsExport.size());
  EXPECT_TRUE(file.KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL\\New"));
  // The continued hex(2) Path line, which the append does not touch, still reads as one value.
  EXPECT_EQ(file.FindValue(kKey, "Path")->data, "%SELVAR%\\data\0"s);

  // An existing key (also one that only a subkey names) writes nothing.
  const std::string before = file.Bytes();
  EXPECT_TRUE(file.CreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Zeta"));
  EXPECT_TRUE(file.CreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE"));
  EXPECT_EQ(file.Bytes(), before);
}

// A new value goes right after the key's last value line, before the blank line that separates the
// next section. A changed value rewrites only its data, keeping the name as the file spells it.
TEST(RegFileEdit, SetValueInsertsAfterTheKeysLastLineOrReplacesItsLine) {
  RegFile file(kWindowsExport);
  ASSERT_TRUE(file.SetValue(kKey, "Password", {platform::REG_SZ, "0A1B\0"s}));
  const std::string zeta = Units("\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Zeta]");
  // The zeta marker begins with that blank line's CRLF, so its offset is the position just after
  // Path's last line.
  EXPECT_EQ(SplicedAt(kWindowsExport, file.Bytes(), "", Units("\"Password\"=\"0A1B\"\r\n")), kWindowsExport.find(zeta));
  EXPECT_EQ(file.FindValue(kKey, "Password")->data, "0A1B\0"s);
  EXPECT_EQ(file.FindValue(kKey, "Path")->type, platform::REG_EXPAND_SZ);

  const std::string before = file.Bytes();
  ASSERT_TRUE(file.SetValue(kKey, "username", {platform::REG_SZ, "selvar\0"s}));
  // "username" matches "UserName" case-insensitively, and only the quoted data is swapped.
  EXPECT_TRUE(SplicedAt(before, file.Bytes(), Units("\"sa\""), Units("\"selvar\"")));
  EXPECT_EQ(file.FindValue(kKey, "UserName")->data, "selvar\0"s);
}

// A missing key is appended as a new section, preceded by a blank line. It uses the file's CRLF
// line ends, and the UTF-8 input is written back as code page byte 8E.
TEST(RegFileEdit, Regedit4KeepsItsBytesAndCodePage) {
  const std::string original =
      "REGEDIT4\r\n\r\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\Upgrade]\r\n"
      "\"PotDoPodjetij\"=\"C:\\\\Podjetja\\\\\x8Eiri.db\"\r\n"
      "\"Opis\"=\"\x8A\xE8\"\r\n";
  RegFile file(original);
  ASSERT_TRUE(file.SetValue(kKey, "UserName", {platform::REG_SZ, "\xC5\xBD" "an\0"s}));
  EXPECT_EQ(SplicedAt(original, file.Bytes(), "", "\r\n[" + kKey + "]\r\n\"UserName\"=\"\x8E" "an\"\r\n\r\n"),
            original.size());
  EXPECT_EQ(file.FindValue(kKey, "UserName")->data, "\xC5\xBD" "an\0"s);
  // Values the edit did not touch still decode from the code page.
  EXPECT_EQ(file.FindValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\Upgrade", "Opis")->data, "\xC5\xA0\xC4\x8D\0"s);
}

// The last line lacked a newline, so SetValue first writes "\n", matching the file's LF line ends.
// CreateKey then adds a blank line, the section and another blank line.
TEST(RegFileEdit, UnterminatedLastLineIsEndedFirst) {
  const std::string original = "Windows Registry Editor Version 5.00\n\n[" + kKey + "]\n\"UserName\"=\"sa\"";
  RegFile file(original);
  ASSERT_TRUE(file.SetValue(kKey, "Password", {platform::REG_SZ, "00\0"s}));
  EXPECT_EQ(file.Bytes(), original + "\n\"Password\"=\"00\"\n");
  ASSERT_TRUE(file.CreateKey("HKEY_CURRENT_USER\\X"));
  EXPECT_EQ(file.Bytes(), original + "\n\"Password\"=\"00\"\n\n[HKEY_CURRENT_USER\\X]\n\n");
}

// A default-constructed file gains a version 5 header with LF line ends on its first SetValue.
TEST(RegFileEdit, ValuesThatNeedHexAreWrittenAsHex) {
  RegFile file;
  ASSERT_TRUE(file.SetValue(kKey, "", {platform::REG_SZ, "two\r\nlines\0"s}));
  ASSERT_TRUE(file.SetValue(kKey, "Count", {platform::REG_DWORD, Bytes({0x2A, 0, 0, 1})}));
  ASSERT_TRUE(file.SetValue(kKey, "Raw", {platform::REG_BINARY, Bytes({0, 0xFF})}));
  // A string containing CR LF cannot sit inside quotes, so it is written as hex(1) UTF-16 bytes,
  // including the terminator. The dword bytes 2A 00 00 01 are written as the number 0100002a.
  EXPECT_EQ(file.Bytes(),
            "Windows Registry Editor Version 5.00\n\n[" + kKey + "]\n"
            "@=hex(1):74,00,77,00,6f,00,0d,00,0a,00,6c,00,69,00,6e,00,65,00,73,00,00,00\n"
            "\"Count\"=dword:0100002a\n"
            "\"Raw\"=hex:00,ff\n\n");
  // Reading the written bytes back proves the hex forms round-trip.
  const RegFile reread(file.Bytes());
  EXPECT_EQ(reread.FindValue(kKey, "")->data, "two\r\nlines\0"s);
  EXPECT_EQ(reread.FindValue(kKey, "count")->data, Bytes({0x2A, 0, 0, 1}));
}

// Neither a file without a header nor a UTF-16 file with a torn unit may be changed. Both edit
// calls fail and leave Bytes() as given.
TEST(RegFileEdit, AFileThatIsNoHiveIsNotEdited) {
  for (const std::string& bytes : {std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"),
                                   Utf16File("Windows Registry Editor Version 5.00\r\n") + "x"}) {
    RegFile file(bytes);
    EXPECT_FALSE(file.CreateKey(kKey));
    EXPECT_FALSE(file.SetValue(kKey, "a", {platform::REG_SZ, "x\0"s}));
    EXPECT_EQ(file.Bytes(), bytes);
  }
}
