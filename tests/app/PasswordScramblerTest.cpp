/*
 * Tests the password scrambler: a table of hex texts decoded with kPasswordStartKey, covering
 * letter case, odd lengths and characters that are not hex digits, and round trips through
 * Encrypt/Decrypt and EncryptToHex/DecryptFromHex.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/PasswordScrambler.h"
#include <quorvel/framework/Exception.h>

using namespace quorvel;
using namespace selvar;

using namespace std::string_literals;

// Hexadecimal text -> plain bytes, or the conversion error's text.
struct HexCase {
  const char* name;
  std::string hex;
  // Set when decoding must succeed; when empty, decoding must throw EConvertError whose text
  // equals error.
  std::optional<std::string> plain;
  std::string error;
};

// gtest prints a failing parameter through PrintTo, so it shows the case name rather than the raw
// bytes.
void PrintTo(const HexCase& c, std::ostream* os) { *os << c.name; }

class DecryptFromHexCase : public testing::TestWithParam<HexCase> {};

TEST_P(DecryptFromHexCase, GivesThePlainTextOrTheConversionError) {
  const HexCase& c = GetParam();
  if (c.plain) {
    EXPECT_EQ(DecryptFromHex(c.hex, kPasswordStartKey), *c.plain);
    return;
  }
  try {
    DecryptFromHex(c.hex, kPasswordStartKey);
    // Reached only when nothing was thrown; an exception of another type escapes and fails the
    // test.
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), c.error);
  }
}

// Expected values come from the scrambler as described (state advanced with the scrambled
// byte, start key 41627, multiplier 38519, addend 30517), computed outside this code.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecryptFromHexCase,
    testing::Values(HexCase{"Empty", "", ""s, ""},
                    HexCase{"UpperCase", "C5CD4EC58D", "geslo"s, ""},
                    HexCase{"LowerCase", "c5cd4ec58d", "geslo"s, ""},
                    HexCase{"ZeroBytesStillAdvanceTheState", "00000000", "\xA2\xDF\xEA\xA8"s, ""},
                    HexCase{"OneCharacterIsNoPair", "A", ""s, ""},
                    HexCase{"ThreeCharactersLastAlone", "ABC", "\x09\x6C"s, ""},
                    HexCase{"FiveCharactersLastIgnored", "ABCDE", "\x09\xAD"s, ""},
                    HexCase{"IgnoredCharacterIsNotChecked", "ABCDX", "\x09\xAD"s, ""},
                    HexCase{"NonHexPair", "AB0G", std::nullopt, "'$0G' is not a valid integer value"},
                    HexCase{"NonHexSingleLast", "ABG", std::nullopt, "'$G' is not a valid integer value"},
                    HexCase{"SignIsNoDigit", "-1", std::nullopt, "'$-1' is not a valid integer value"},
                    HexCase{"BlankIsNoDigit", "0 ", std::nullopt, "'$0 ' is not a valid integer value"}),
    [](const testing::TestParamInfo<HexCase>& info) { return std::string(info.param.name); });

TEST(PasswordScrambler, EncryptIsTheInverseForEveryByteAndLength) {
  std::string plain;
  // Seven is odd, so i = 0..255 give all 256 byte values as char, and the 300-byte text runs on
  // past them.
  for (int i = 0; i < 300; ++i) plain += static_cast<char>(i * 7 + 3);
  EXPECT_EQ(EncryptToHex("geslo", kPasswordStartKey), "C5CD4EC58D");
  EXPECT_EQ(Decrypt(Encrypt(plain, kPasswordStartKey), kPasswordStartKey), plain);
  // A second key, 1234, checks that the hex round trip does not depend on kPasswordStartKey.
  EXPECT_EQ(DecryptFromHex(EncryptToHex(plain, 1234), 1234), plain);
}
