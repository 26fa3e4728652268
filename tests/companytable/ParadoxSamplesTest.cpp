// The public sample tables written by Paradox itself.
#include <gtest/gtest.h>

#include <fstream>

#include "PxTestSupport.h"
#include "companytable/ParadoxDump.h"
#include "companytable/ParadoxWriter.h"
#include <quorvel/framework/Exception.h>

using namespace quorvel;
using namespace selvar;

namespace {

// Holds the facts expected of one sample file. fields is compared with name:type text built from
// the table's fields, so it must list them in the table's own order.
struct Sample {
  const char* file;
  int version;
  size_t blockSize;
  int codePage;  // as the table gives it; 0 for none
  size_t rows;
  const char* fields;  // name:type, comma-separated
};

// PCL.DB is the only version 3 sample and has no code page in its header. paradox-ascii.db holds
// no rows, and TypSammlung.DB has one field of each type.
const Sample kSamples[] = {
    {"CONTACTS.DB", 12, 2048, 437, 55, "Last Name:A10,First Name:A20,Company:A30,Phone:A15"},
    {"AREACODES.DB", 12, 16384, 1252, 370, "AC:A5,State:A3,Cities:A157"},
    {"PCL.DB", 3, 1024, 0, 161,
     "Command Type:A30,Command Sub-type:A30,Function:A40,Parameter:A30,Command:A15,Notes:A40,"
     "TJ:A1,Rugged Writer:A1,256x:A1,LJ:A1,DJ:A1,LJ II:A1,LJ IIP:A1,LJ IID:A1,LJ III:A1,"
     "PCL Level:A5,Support:S"},
    {"KOMMENT.DB", 9, 2048, 865, 59, "Aar:A4,Org_kode:A5,Merk:A1,Kommentar:M130"},
    {"paradox-ascii.db", 9, 2048, 850, 0, "A:A20"},
    {"TypSammlung.DB", 12, 2048, 1252, 5,
     "Alpha:A30,Numerisch:N,Währung:$,Integer kurz:S,Integer lang:I,BCD:#6,Datum:D,Zeit:T,"
     "Datum/Zeit:@,Memo:M11,Logisch:L,Zähler:+,Binär:B10,Bytes:Y255"},
};

// Lets gtest name a Sample by its file in failure output instead of printing its raw bytes.
void PrintTo(const Sample& s, std::ostream* os) { *os << s.file; }

class ParadoxSample : public ::testing::TestWithParam<Sample> {
 protected:
  // Skips rather than fails when a sample is absent, so runs without the fixture files still pass.
  void SetUp() override {
    path_ = ParadoxFixtureDir() / GetParam().file;
    if (!std::filesystem::exists(path_)) GTEST_SKIP() << "sample table not found: " << path_;
  }
  std::filesystem::path path_;
};

TEST_P(ParadoxSample, HeaderFieldsAndRowCount) {
  const Sample& s = GetParam();
  const ParadoxTable table = ParadoxTable::Load(path_.string());
  EXPECT_EQ(table.Version(), s.version);
  EXPECT_EQ(table.BlockSize(), s.blockSize);
  EXPECT_EQ(table.CodePage(), s.codePage);
  EXPECT_EQ(table.RowCount(), s.rows);
  const int cp = ParadoxTextCodePage(table);
  std::string fields;
  for (const ParadoxField& f : table.Fields())
    fields += (fields.empty() ? "" : ",") + TableTextToUtf8(f.name, cp) + ":" + ParadoxTypeText(f.type, f.size);
  EXPECT_EQ(fields, s.fields);
}

INSTANTIATE_TEST_SUITE_P(Samples, ParadoxSample, ::testing::ValuesIn(kSamples),
                         [](const auto& info) {
                           // gtest test names may hold only letters, digits and underscores, so
                           // every other character becomes '_'. For example, AREACODES.DB becomes
                           // AREACODES_DB.
                           std::string name = info.param.file;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Loads a sample and gives its rows as text, or skips.
#define LOAD_SAMPLE_ROWS(file, rows)                                                 \
  const auto path = ParadoxFixtureDir() / file;                                     \
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "sample table not found: " << path; \
  const ParadoxTable table = ParadoxTable::Load(path.string());                     \
  const auto rows = RowsAsText(table, ParadoxTextCodePage(table))

TEST(ParadoxSampleValues, ContactsCompaniesInOrder) {
  LOAD_SAMPLE_ROWS("CONTACTS.DB", rows);
  ASSERT_EQ(rows.size(), 55u);
  EXPECT_EQ(rows[0][2], "Kauai Dive Shoppe");
  EXPECT_EQ(rows[1][2], "Unisco");
  EXPECT_EQ(rows[2][2], "Sight Diver");
  EXPECT_EQ(rows[54][2], "Divers of Blue-green");
}

TEST(ParadoxSampleValues, AreaCodesAccentedCitiesInUtf8) {
  LOAD_SAMPLE_ROWS("AREACODES.DB", rows);
  std::string all;
  for (const auto& row : rows) all += row[2] + "\n";
  // These names are stored in the table's code page 1252 and must come back as UTF-8.
  EXPECT_NE(all.find("San José"), std::string::npos);
  EXPECT_NE(all.find("Montréal"), std::string::npos);
  EXPECT_NE(all.find("Trois-Rivières"), std::string::npos);
}

TEST(ParadoxSampleValues, Paradox3ChainOrderNotPhysicalOrder) {
  LOAD_SAMPLE_ROWS("PCL.DB", rows);
  EXPECT_EQ(table.HeaderSize(), 0x199u);
  ASSERT_EQ(rows.size(), 161u);
  // The row kept in physical block 34 is the 20th in chain order.
  EXPECT_EQ(rows[19][0], "Font Management");
  EXPECT_EQ(rows[19][3], "Copy/assign cur font as temp");
  // The last row in chain order is checked too, so the whole chain must be followed to its end.
  EXPECT_EQ(rows[160][0], "Soft Font Creation");
}

TEST(ParadoxSampleValues, KommentIgnoresFreeBlocksOfDeletedRows) {
  LOAD_SAMPLE_ROWS("KOMMENT.DB", rows);
  // Only 6 of the 24 blocks are on the chain. The 59 rows come from those 6 blocks, and the bytes
  // left in the other 18 must not add rows.
  EXPECT_EQ(table.ChainBlocks(), 6u);
  EXPECT_EQ(table.TotalBlocks(), 24u);
  ASSERT_EQ(rows.size(), 59u);
  EXPECT_EQ(rows[0][1], "BAPTI");
  EXPECT_EQ(rows[1][1], "BIBEL");
  EXPECT_EQ(rows[2][1], "BUDDH");
  EXPECT_EQ(rows[58][1], "ÅPNED");
  // FieldBytes gives the stored byte: 0x8F is Å in code page 865, while the text row above has it
  // as UTF-8.
  EXPECT_EQ(std::string(table.FieldBytes(58, 1)), "\x8FPNED");
}

TEST(ParadoxSampleValues, EmptyTableIsHeaderOnly) {
  LOAD_SAMPLE_ROWS("paradox-ascii.db", rows);
  // A table with no rows is written without any data block, so the file ends at its header.
  EXPECT_EQ(std::filesystem::file_size(path), table.HeaderSize());
  EXPECT_TRUE(rows.empty());
}

TEST(ParadoxSampleValues, EveryFieldTypeDecodes) {
  LOAD_SAMPLE_ROWS("TypSammlung.DB", rows);
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0][0], "AAA Irgendein Text");
  // In the last row, numbers come out as plain integers, dates as year-month-day and times as
  // hours:minutes:seconds. The logical field reads True, and the BCD, memo, binary and bytes cells
  // are blank.
  const std::vector<std::string> second = {
      "Zweite Zeile", "-40", "-40", "-40", "-40", "", "1999-09-09", "11:11:11",
      "2003-06-10 11:11:11", "", "True", "2", "", ""};
  EXPECT_EQ(rows[4], second);
  EXPECT_EQ(rows[0][5], "40.000000");  // BCD with its 6 decimal places
  EXPECT_EQ(rows[3][0], "Null-Werte");
  EXPECT_EQ(rows[3][1], "0");  // zero is a value, not blank
}

// Our writer, given the rows of a Paradox 7 sample, writes that file again: every byte but the
// run-time pointers, change counters, time stamp and words of unknown meaning.
TEST(ParadoxSampleValues, WriterReproducesAParadox7Table) {
  LOAD_SAMPLE_ROWS("CONTACTS.DB", rows);
  ParadoxWriteOptions options;
  options.codePage = 437;
  options.tableName = "resttemp.DB";
  // The field list, code page and table name mirror the sample's header, so the writer lays out
  // the same header, field area and blocks.
  const std::string ours = BuildParadoxTable(
      {{"Last Name", 'A', 10}, {"First Name", 'A', 20}, {"Company", 'A', 30}, {"Phone", 'A', 15}}, rows, options);
  std::ifstream in(path, std::ios::binary);
  const std::string theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(ours.size(), theirs.size());
  // Each pair is a half-open range [from, to) of header offsets left out of the comparison. All of
  // them lie below 0x94, so every data block must match exactly.
  const std::pair<size_t, size_t> unknown[] = {{0x12, 0x14}, {0x16, 0x1E}, {0x2D, 0x2F}, {0x30, 0x38},
                                               {0x60, 0x64}, {0x66, 0x6A}, {0x6E, 0x72}, {0x80, 0x94}};
  for (size_t i = 0; i < ours.size(); ++i) {
    bool skip = false;
    for (const auto& [from, to] : unknown) skip = skip || (i >= from && i < to);
    if (!skip) {
      // ASSERT stops at the first byte that differs and prints its offset in hex.
      ASSERT_EQ(ours[i], theirs[i]) << "byte 0x" << std::hex << i;
    }
  }
}

// Paradox 3 keeps the encryption code at 0x25, where later versions have FF00FF00.
TEST(ParadoxSampleValues, EncryptedParadox3TableRefused) {
  const auto path = ParadoxFixtureDir() / "PCL.DB";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "sample table not found: " << path;
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Changing this byte makes the Paradox 3 header read as encrypted, and Parse must refuse it with
  // a message.
  bytes[0x27] = 0x42;
  EXPECT_THROW(
      {
        try {
          // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees an
          // EDatabaseError.
          ParadoxTable::Parse(bytes, "PCL.DB");
        } catch (const EDatabaseError& e) {
          EXPECT_EQ(e.Message(), "Table 'PCL.DB' is password protected; encrypted tables cannot be read");
          throw;
        }
      },
      EDatabaseError);
}

TEST(ParadoxSampleValues, EncryptedTableRefused) {
  const auto path = ParadoxFixtureDir() / "ENCRYPTED.DB";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "sample table not found: " << path;
  try {
    // Load must throw here. The expected message quotes the full path that was given to Load.
    ParadoxTable::Load(path.string());
    FAIL() << "an encrypted table was read";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Table '" + path.string() +
                               "' is password protected; encrypted tables cannot be read");
  }
}

}  // namespace
