// Field values: the byte encodings, their text, and the writer's round trip of every type
// it writes.
#include <gtest/gtest.h>

#include "PxTestSupport.h"
#include "companytable/ParadoxWriter.h"
#include <quorvel/framework/Exception.h>

using namespace quorvel;
using namespace selvar;

namespace {

// Appends each value as one char, so values from 0x80 to 0xFF give the same single byte and zeros
// stay inside the string instead of ending it as they would in a C-string literal.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Decodes the bytes as one field of the given type and size. The width is set to the byte count,
// so the decoder reads exactly the bytes passed and nothing past them, whatever size says. The
// code page defaults to 1252 unless a case passes another.
std::string Text(uint8_t type, uint8_t size, const std::string& bytes, int codePage = 1252) {
  ParadoxField f;
  f.type = type;
  f.size = size;
  f.width = bytes.size();
  return ParadoxValueText(f, bytes, codePage);
}

// Each case pairs a field's raw bytes with the text the decoder must give. An empty expected text
// covers blank values and also values the decoder does not render: memo text held outside the
// record, graphics, a BCD value with a bad nibble and an unknown type byte.
TEST(ParadoxValue, DecodesEveryTypeFromItsBytes) {
  struct Case {
    const char* what;
    uint8_t type;
    uint8_t size;
    std::string bytes;
    const char* text;
  };
  // Eight zero bytes give an empty string for numbers, just as two zero bytes do for shorts and
  // one does for logicals.
  const std::string zero8(8, '\0');
  const Case cases[] = {
      {"short 1", pxtype::Short, 2, Bytes({0x80, 0x01}), "1"},
      {"short 256", pxtype::Short, 2, Bytes({0x81, 0x00}), "256"},
      {"short -1", pxtype::Short, 2, Bytes({0x7F, 0xFF}), "-1"},
      {"short -222", pxtype::Short, 2, Bytes({0x7F, 0x22}), "-222"},
      {"short 0", pxtype::Short, 2, Bytes({0x80, 0x00}), "0"},
      {"short blank", pxtype::Short, 2, Bytes({0, 0}), ""},
      {"long -40", pxtype::Long, 4, Bytes({0x7F, 0xFF, 0xFF, 0xD8}), "-40"},
      {"long max", pxtype::Long, 4, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), "2147483647"},
      {"autoinc 5", pxtype::AutoInc, 4, Bytes({0x80, 0, 0, 5}), "5"},
      {"number 1.0", pxtype::Number, 8, Bytes({0xBF, 0xF0, 0, 0, 0, 0, 0, 0}), "1"},
      {"number -1.0", pxtype::Number, 8, Bytes({0x40, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}), "-1"},
      {"number 0", pxtype::Number, 8, Bytes({0x80, 0, 0, 0, 0, 0, 0, 0}), "0"},
      {"number blank", pxtype::Number, 8, zero8, ""},
      {"money 1.25", pxtype::Money, 8, Bytes({0xBF, 0xF4, 0, 0, 0, 0, 0, 0}), "1.25"},
      {"date 1996-05-04", pxtype::Date, 4, Bytes({0x80, 0x0B, 0x1E, 0xCF}), "1996-05-04"},
      {"date 0001-01-01", pxtype::Date, 4, Bytes({0x80, 0, 0, 1}), "0001-01-01"},
      {"date before year 1", pxtype::Date, 4, Bytes({0x7F, 0xFF, 0xFF, 0xFF}), "0000-12-30"},
      {"date 2000-02-29", pxtype::Date, 4, Bytes({0x80, 0x0B, 0x24, 0x43}), "2000-02-29"},
      {"time 01:00:01", pxtype::Time, 4, Bytes({0x80, 0x36, 0xF2, 0x68}), "01:00:01"},
      {"time with ms", pxtype::Time, 4, Bytes({0x80, 0, 0x03, 0xE9}), "00:00:01.001"},
      {"time out of range", pxtype::Time, 4, Bytes({0x85, 0x26, 0x5C, 0x00}), "86400000"},
      {"timestamp 2020-02-01 01:00:01", pxtype::Timestamp, 8,
       Bytes({0xC2, 0xCC, 0xF9, 0x8A, 0xCB, 0x19, 0x34, 0x00}), "2020-02-01 01:00:01"},
      {"logical false", pxtype::Logical, 1, Bytes({0x80}), "False"},
      {"logical true", pxtype::Logical, 1, Bytes({0x81}), "True"},
      {"logical blank", pxtype::Logical, 1, Bytes({0}), ""},
      {"bcd 12.34", pxtype::Bcd, 2,
       Bytes({0xC2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34}), "12.34"},
      {"bcd -5", pxtype::Bcd, 0,
       Bytes({0x3F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFA}),
       "-5"},
      {"bcd junk nibble", pxtype::Bcd, 0,
       Bytes({0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x1A}), ""},
      {"bytes", pxtype::Bytes, 3, Bytes({0x01, 0xAB, 0x00}), "01AB00"},
      {"memo in the record", pxtype::Memo, 15, std::string("Hi\xE4!\0", 5) + Bytes({0, 0, 0, 0, 4, 0, 0, 0, 1, 0}), "Hiä!"},
      {"memo in the .MB file", pxtype::Memo, 12, "Lo" + Bytes({0x02, 0x10, 0, 0, 200, 0, 0, 0, 1, 0}), ""},
      {"graphic", pxtype::Graphic, 10, Bytes({0xFF, 0x10, 0, 0, 9, 0, 0, 0, 1, 0}), ""},
      {"unknown type", 0x07, 2, Bytes({0x80, 0x01}), ""},
  };
  // The case name goes into the failure message, so a mismatch names the case that failed.
  for (const Case& c : cases) EXPECT_EQ(Text(c.type, c.size, c.bytes), c.text) << c.what;
}

// Decoding stops at the first zero byte, or else takes the whole width. Stored trailing spaces
// stay in the text, and a leading zero byte gives empty text even when bytes follow it. Non-ASCII
// bytes come out as UTF-8 through the default code page 1252.
TEST(ParadoxValue, AlphaTakesBytesUpToTheFirstZeroOrTheWholeWidth) {
  struct Case {
    std::string bytes;
    const char* text;
  };
  const Case cases[] = {
      {std::string("Egypt\0\0\0", 8), "Egypt"},
      {"Egypt   ", "Egypt   "},  // stored trailing blanks are kept
      {"FULLWIDTH", "FULLWIDTH"},
      {std::string("\0junk", 5), ""},
      {"Montr\xE9" "al", "Montréal"},
  };
  // Every case declares size 10, while Text sets the width from the byte count. The 9-byte
  // "FULLWIDTH" has no zero byte, so the width alone bounds what is read.
  for (const Case& c : cases) EXPECT_EQ(Text(pxtype::Alpha, 10, c.bytes), c.text);
}

TEST(ParadoxValue, UnknownCodePageKeepsAsciiAndMarksTheRest) {
  // Code page 0 is not a known page. ASCII bytes pass through, and any other byte becomes the
  // UTF-8 replacement character U+FFFD.
  EXPECT_EQ(TableTextToUtf8("ab\x8F", 0), "ab\xEF\xBF\xBD");
}

// Builds a table with one column of each writable type letter and parses the bytes directly, with
// no file written. The rows cover ordinary values, all blanks, zeros with the earliest date, and
// the largest and smallest values each type takes.
TEST(ParadoxWriterValues, EveryWritableTypeReadsBackAsWritten) {
  const std::vector<ParadoxColumn> columns = {
      {"A", 'A', 12}, {"S", 'S'}, {"I", 'I'}, {"Auto", '+'}, {"N", 'N'}, {"Money", '$'},
      {"D", 'D'},     {"T", 'T'}, {"TS", '@'}, {"L", 'L'}};
  const ParadoxRows rows = {
      {"text", "-32767", "-2147483647", "1", "-0.5", "1234.56", "1999-12-31", "23:59:59.999",
       "2000-02-29 12:00:00", "True"},
      {"", "", "", "", "", "", "", "", "", ""},
      {"x", "0", "0", "0", "0", "0", "0001-01-01", "00:00:00", "1970-01-01 00:00:00", "False"},
      {"line\nbreak", "32767", "2147483647", "99", "1e+300", "-2.25", "9999-12-31", "12:00:00.5",
       "2109-12-31 23:59:59.001", "True"},
  };
  // The read-back rows equal the written ones except for one time. "12:00:00.5" comes back with
  // its milliseconds in three digits.
  ParadoxRows expected = rows;
  expected[3][7] = "12:00:00.500";
  const ParadoxTable table = ParadoxTable::Parse(BuildParadoxTable(columns, rows, {}), "t.db");
  EXPECT_EQ(RowsAsText(table, 1250), expected);
}

// Each case writes one row holding one value and must fail with EDatabaseError carrying exactly
// the given message. Options change only the code page.
TEST(ParadoxWriterValues, RefusesWhatItCannotStore) {
  struct Case {
    const char* what;
    std::vector<ParadoxColumn> columns;
    std::string value;
    int codePage;
    const char* message;
  };
  const Case cases[] = {
      {"too long", {{"Podjetje", 'A', 3}}, "abcd", 1250, "Value 'abcd' is longer than field 'Podjetje' (3)"},
      {"not in the code page", {{"Podjetje", 'A', 10}}, "€uro", 852,
       "Value '€uro' cannot be written in code page 852"},
      {"integer out of range", {{"S", 'S'}}, "32768", 1250, "Value '32768' is not valid for field 'S'"},
      {"not a number", {{"N", 'N'}}, "1,5", 1250, "Value '1,5' is not valid for field 'N'"},
      {"no such date", {{"D", 'D'}}, "2001-02-29", 1250, "Value '2001-02-29' is not valid for field 'D'"},
      {"bad time", {{"T", 'T'}}, "24:00:00", 1250, "Value '24:00:00' is not valid for field 'T'"},
      {"bad logical", {{"L", 'L'}}, "yes", 1250, "Value 'yes' is not valid for field 'L'"},
      {"blob type", {{"M", 'M', 20}}, "", 1250, "Field type 'M' cannot be written"},
      {"alpha without size", {{"A", 'A', 0}}, "", 1250, "Alpha field 'A' needs a size of 1 to 255"},
      {"unknown code page", {{"A", 'A', 5}}, "č", 12345, "Code page 12345 is not known"},
  };
  for (const Case& c : cases) {
    ParadoxWriteOptions options;
    options.codePage = c.codePage;
    try {
      // The row is one value for a one-column table, so only the value, the column or the code
      // page can cause the refusal.
      BuildParadoxTable(c.columns, {{c.value}}, options);
      // This line is reached only when the writer accepted a value it should have refused.
      ADD_FAILURE() << c.what << ": written";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.what;
    }
  }
  // A row whose value count differs from the number of company-table columns must also be refused;
  // this check does not compare the message.
  EXPECT_THROW(BuildParadoxTable(CompanyTableColumns(), {{"a", "b"}}, {}), EDatabaseError);
}

}  // namespace
