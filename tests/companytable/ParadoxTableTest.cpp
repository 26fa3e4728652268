// Tables written by our writer, read back; damaged and hostile files.
#include <gtest/gtest.h>

#include <functional>

#include "PxTestSupport.h"
#include "companytable/ParadoxWriter.h"
#include <quorvel/framework/Exception.h>

using namespace quorvel;
using namespace selvar;

namespace {

constexpr size_t kHeader = 2048;  // what the writer uses for a few fields
constexpr size_t kBlock = 2048;
// The company columns are three 30-byte alpha fields, so one record is 90 bytes.
constexpr size_t kCompanyRecord = 90;
// Each block starts with 6 bytes holding the next block, the previous block and the last-record
// offset. That leaves (2048 - 6) / 90 rows per block.
constexpr size_t kRowsPerBlock = (kBlock - 6) / kCompanyRecord;  // 22

// Row i is named "Podjetje i", so a test can tell from a name which row it sees. ServerName cycles
// through srv1, srv2 and srv0.
ParadoxRows CompanyRows(size_t n) {
  ParadoxRows rows;
  for (size_t i = 1; i <= n; ++i)
    rows.push_back({"Podjetje " + std::to_string(i), "srv" + std::to_string(i % 3), "db" + std::to_string(i)});
  return rows;
}

// Parses under the name t.db, which the expected error messages quote.
ParadoxTable Read(std::string bytes) { return ParadoxTable::Parse(std::move(bytes), "t.db"); }

// Writes v as a little-endian 16-bit word at off. Any bits above bit 15 are dropped.
void Put16(std::string& b, size_t off, unsigned v) {
  b[off] = static_cast<char>(v & 0xFF);
  b[off + 1] = static_cast<char>(v >> 8);
}

// Gives the file offset of 1-based block n, since blocks follow the 2048-byte header. For example,
// block 2 starts at 2048 + 2048 = 4096.
size_t BlockAt(size_t n) { return kHeader + (n - 1) * kBlock; }

TEST(ParadoxCompanyTable, SlovenianLettersInEachCodePage) {
  struct Case {
    int codePage;
    const char* driver;
    const char* lowerC;  // "č" in the code page
  };
  // Each code page is paired with the driver name the writer records and the single byte that č
  // becomes in it.
  for (const Case& c : {Case{1250, "ansislov", "\xE8"}, Case{852, "slovene", "\x9F"}}) {
    SCOPED_TRACE(c.codePage);
    ParadoxWriteOptions options;
    options.codePage = c.codePage;
    const ParadoxRows rows = {{"Čebelica Šenčur Žalec d.o.o.", "STREŽNIK", "čšž"}, {"", "", ""}};
    const ParadoxTable table = Read(BuildParadoxTable(CompanyTableColumns(), rows, options));
    EXPECT_EQ(table.Version(), 12);
    EXPECT_EQ(table.CodePage(), c.codePage);
    EXPECT_EQ(table.LanguageDriverName(), c.driver);
    EXPECT_EQ(RowsAsText(table, table.CodePage()), rows);
    // Field 2 of row 0 is read raw. Its first byte must be č in that code page, which shows the
    // text is stored encoded rather than as UTF-8.
    EXPECT_EQ(std::string(ParadoxAlpha(table.FieldBytes(0, 2))).substr(0, 1), c.lowerC);
  }
}

TEST(ParadoxCompanyTable, RowCountsAcrossBlocks) {
  struct Case {
    size_t rows;
    int blockKB;
    size_t blocks;
  };
  for (const Case& c : {Case{0, 2, 0}, Case{1, 2, 1}, Case{kRowsPerBlock, 2, 1},
                        Case{kRowsPerBlock + 1, 2, 2}, Case{100, 2, 5}, Case{1000, 1, 91}}) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows in " << c.blockKB << " KB blocks");
    ParadoxWriteOptions options;
    options.blockSizeKB = c.blockKB;
    const ParadoxRows rows = CompanyRows(c.rows);
    const std::string bytes = BuildParadoxTable(CompanyTableColumns(), rows, options);
    const ParadoxTable table = Read(bytes);
    EXPECT_EQ(table.ChainBlocks(), c.blocks);
    EXPECT_EQ(RowsAsText(table, 1250), rows);
    if (c.rows == 0) {
      // With no rows there are no data blocks, and the file ends at the header.
      EXPECT_EQ(bytes.size(), table.HeaderSize());
    }
  }
}

// The layout the Paradox samples show: header words, field area, field names, driver name.
TEST(ParadoxCompanyTable, HeaderLayoutOfParadox7) {
  const std::string b = BuildParadoxTable(CompanyTableColumns(), CompanyRows(30), {});
  const auto u16 = [&](size_t off) { return unsigned(uint8_t(b[off])) | unsigned(uint8_t(b[off + 1])) << 8; };
  // Other tests rely on these offsets too. 0x05 is the block size code, 2 here for 2 KB blocks,
  // 0x06 the row count, 0x0E the first block and 0x21 the field count. 0x39 is the version code,
  // where 0x0C means version 12, and 0x6A the code page.
  EXPECT_EQ(u16(0x00), kCompanyRecord);
  EXPECT_EQ(u16(0x02), kHeader);
  EXPECT_EQ(b[0x04], 2);
  EXPECT_EQ(b[0x05], 2);
  EXPECT_EQ(u16(0x06), 30u);
  EXPECT_EQ(u16(0x0A), 2u);
  EXPECT_EQ(u16(0x0E), 1u);
  EXPECT_EQ(u16(0x10), 2u);
  EXPECT_EQ(u16(0x21), 3u);
  EXPECT_EQ(b.substr(0x25, 4), std::string("\x00\xFF\x00\xFF", 4));
  EXPECT_EQ(b[0x39], 0x0C);
  EXPECT_EQ(u16(0x64), 4u);
  EXPECT_EQ(u16(0x6A), 1250u);
  // Each of the three fields has a byte of 1 followed by its width 0x1E (30). 0x79 is field 1's
  // width, as the damage tests show.
  EXPECT_EQ(b.substr(0x78, 6), std::string("\x01\x1E\x01\x1E\x01\x1E"));
  // The names begin 265 bytes after the 6-byte field area, at 0x78 + 18 + 265 = 0x193.
  const size_t names = 0x78 + 6 * 3 + 265;
  // Each name ends in NUL and is followed by the field numbers 1 to 3 as 16-bit words, then the
  // driver name. sizeof also counts the literal's final NUL.
  static const char kTail[] = "Podjetje\0ServerName\0DatabaseName\0\x01\0\x02\0\x03\0ansislov";
  const std::string tail(kTail, sizeof kTail);
  EXPECT_EQ(b.substr(names, tail.size()), tail);
  // The word at 0x51 must point just past this tail.
  EXPECT_EQ(u16(0x51), names + tail.size());
  // Second block: next 0, previous 1, last record at 7 * 90.
  EXPECT_EQ(b.substr(BlockAt(2), 6), std::string("\0\0\x01\0\x76\x02", 6));
}

TEST(ParadoxCompanyTable, LastBlockStoredOnlyToItsUsedPart) {
  std::string bytes = BuildParadoxTable(CompanyTableColumns(), CompanyRows(kRowsPerBlock + 2), {});
  // Cuts the file right after block 2's two used records, that is its 6-byte block header plus 2 ×
  // 90. The unused rest of a last block may be missing, but one byte fewer is refused.
  bytes.resize(BlockAt(2) + 6 + 2 * kCompanyRecord);
  EXPECT_EQ(Read(bytes).RowCount(), kRowsPerBlock + 2);
  bytes.pop_back();
  EXPECT_THROW(Read(bytes), EDatabaseError);
}

TEST(ParadoxCompanyTable, RowsFollowTheChainNotTheFile) {
  // Three blocks relinked as 1, 3, 2.
  std::string b = BuildParadoxTable(CompanyTableColumns(), CompanyRows(3 * kRowsPerBlock), {});
  // A block's first word is its next block and the word at +2 its previous block. Block 2 becomes
  // the end of the chain with next set to 0.
  Put16(b, BlockAt(1), 3);
  Put16(b, BlockAt(3), 2);
  Put16(b, BlockAt(3) + 2, 1);
  Put16(b, BlockAt(2), 0);
  Put16(b, BlockAt(2) + 2, 3);
  const auto rows = RowsAsText(Read(b), 1250);
  ASSERT_EQ(rows.size(), 3 * kRowsPerBlock);
  // Block 3's first row, Podjetje 45 (2 × 22 + 1), now follows block 1's 22 rows, and block 2's
  // last row, Podjetje 44, ends the list.
  EXPECT_EQ(rows[kRowsPerBlock][0], "Podjetje 45");
  EXPECT_EQ(rows.back()[0], "Podjetje 44");
}

TEST(ParadoxCompanyTable, BytesOfDeletedRowsAreNotRows) {
  // Two rows deleted from the end of block 1: their bytes stay, the last-record offset drops.
  std::string b = BuildParadoxTable(CompanyTableColumns(), CompanyRows(kRowsPerBlock + 1), {});
  // A last-record offset of 19 × 90 leaves 20 rows in block 1, and block 2 still holds row 23, so
  // 21 rows remain.
  Put16(b, BlockAt(1) + 4, (kRowsPerBlock - 3) * kCompanyRecord);
  // The header row count has to match what the chain holds, or the table is refused as damaged.
  Put16(b, 0x06, kRowsPerBlock - 1);
  const auto rows = RowsAsText(Read(b), 1250);
  ASSERT_EQ(rows.size(), kRowsPerBlock - 1);
  EXPECT_EQ(rows[kRowsPerBlock - 3][0], "Podjetje 20");
  EXPECT_EQ(rows.back()[0], "Podjetje 23");
}

TEST(ParadoxCompanyTable, EmptiedBlockInTheChainHoldsNoRows) {
  std::string b = BuildParadoxTable(CompanyTableColumns(), CompanyRows(kRowsPerBlock + 1), {});
  Put16(b, BlockAt(2) + 4, 0x10000 - kCompanyRecord);  // -recordSize: empty
  // Block 2 stays on the chain but gives no rows, so only block 1's 22 rows are counted.
  Put16(b, 0x06, kRowsPerBlock);
  EXPECT_EQ(Read(b).RowCount(), kRowsPerBlock);
}

TEST(ParadoxCompanyTable, FieldLookupIgnoresCase) {
  const ParadoxTable table = Read(BuildParadoxTable(CompanyTableColumns(), {}, {}));
  // Names match regardless of case but only as whole names, so a prefix gives -1.
  EXPECT_EQ(table.FieldIndex("servername"), 1);
  EXPECT_EQ(table.FieldIndex("DATABASENAME"), 2);
  EXPECT_EQ(table.FieldIndex("Server"), -1);
}

TEST(ParadoxCompanyTable, LoadReadsAFileAndNamesAMissingOne) {
  TempDir dir;
  WriteParadoxTable(dir.File("Podjetje.db"), CompanyTableColumns(), CompanyRows(3));
  EXPECT_EQ(ParadoxTable::Load(dir.File("Podjetje.db")).RowCount(), 3u);
  try {
    ParadoxTable::Load(dir.File("missing.db"));
    FAIL();
  } catch (const EDatabaseError& e) {
    // The message quotes the path and ends with the C library's text for the failed open.
    EXPECT_EQ(e.Message(), "Cannot open table '" + dir.File("missing.db") + "': No such file or directory");
  }
}

// Damaged and hostile files: each is refused with its own clear message.
TEST(ParadoxDamagedTable, RefusedWithClearError) {
  // 66 rows fill exactly three blocks, chained 1, 2, 3, so each case starts from a table that
  // reads cleanly.
  const std::string good = BuildParadoxTable(CompanyTableColumns(), CompanyRows(3 * kRowsPerBlock), {});
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* message;
  };
  // Each case damages its own copy of good, and several depend on its layout. A 1020-byte record
  // with code 1 (1 KB) cannot fit beside the 6-byte block header. An offset of 22 × 90 = 1980 plus
  // a 90-byte record and 6 header bytes ends past 2048, and 100 is not a multiple of 90. A header
  // size of 0x180 ends before the names at 0x193. Setting 0x0C to 9 lets block 9 pass the
  // last-block check, so the end of the file stops it.
  const std::vector<Case> cases = {
      {"empty file", [](std::string& b) { b.clear(); }, "File 't.db' is not a Paradox table"},
      {"text file", [](std::string& b) { b = std::string(200, 'x'); }, "File 't.db' is not a Paradox table"},
      {"index file", [](std::string& b) { b[0x04] = 1; }, "File 't.db' is not a Paradox table"},
      {"unknown version", [](std::string& b) { b[0x39] = 0x0D; }, "File 't.db' is not a Paradox table"},
      {"truncated header", [](std::string& b) { b.resize(1000); },
       "Table 't.db' is damaged: its header (2048 bytes) is larger than the file (1000 bytes)"},
      {"header size below the fixed part", [](std::string& b) { Put16(b, 0x02, 0x60); },
       "Table 't.db' is damaged: its header size 96 is too small"},
      {"field names cut off by the header size", [](std::string& b) { Put16(b, 0x02, 0x180); },
       "Table 't.db' is damaged: its field names run past the header"},
      {"encrypted", [](std::string& b) { b[0x5C] = 0x11; },
       "Table 't.db' is password protected; encrypted tables cannot be read"},
      {"no fields", [](std::string& b) { Put16(b, 0x21, 0); }, "Table 't.db' is damaged: it declares 0 fields"},
      {"field widths do not add up", [](std::string& b) { b[0x79] = 31; },
       "Table 't.db' is damaged: its field widths add up to 91 bytes, but its record size is 90"},
      {"zero-width field", [](std::string& b) { b[0x79] = 0; },
       "Table 't.db' is damaged: field 1 has no width"},
      {"record size 0", [](std::string& b) { Put16(b, 0x00, 0); }, "Table 't.db' is damaged: its record size is 0"},
      {"block size code", [](std::string& b) { b[0x05] = 5; },
       "Table 't.db' is damaged: its block size code 5 is invalid"},
      {"record larger than a block", [](std::string& b) { b[0x05] = 1; Put16(b, 0x00, 1020); },
       "Table 't.db' is damaged: a record (1020 bytes) does not fit in a block (1024 bytes)"},
      {"chain loop", [](std::string& b) { Put16(b, BlockAt(3), 2); },
       "Table 't.db' is damaged: its block chain loops at block 2"},
      {"chain loop onto itself", [](std::string& b) { Put16(b, BlockAt(1), 1); },
       "Table 't.db' is damaged: its block chain loops at block 1"},
      {"block number past the last block", [](std::string& b) { Put16(b, BlockAt(2), 99); },
       "Table 't.db' is damaged: block 99 is past its last block (3)"},
      {"first block past the last block", [](std::string& b) { Put16(b, 0x0E, 4); },
       "Table 't.db' is damaged: block 4 is past its last block (3)"},
      {"block past the end of the file", [](std::string& b) { Put16(b, 0x0C, 9); Put16(b, BlockAt(3), 9); },
       "Table 't.db' is damaged: block 9 lies past the end of the file"},
      {"records past the block", [](std::string& b) { Put16(b, BlockAt(2) + 4, 22 * kCompanyRecord); },
       "Table 't.db' is damaged: the records of block 2 run past the end of the block"},
      {"records not on record boundaries", [](std::string& b) { Put16(b, BlockAt(2) + 4, 100); },
       "Table 't.db' is damaged: the records of block 2 do not line up"},
      {"records past the end of the file", [](std::string& b) { b.resize(BlockAt(3) + 100); },
       "Table 't.db' is damaged: the records of block 3 run past the end of the file"},
      {"row count disagrees with the chain", [](std::string& b) { Put16(b, 0x06, 65); },
       "Table 't.db' is damaged: its header counts 65 rows, but its block chain holds 66"},
      {"rows but no chain", [](std::string& b) { Put16(b, 0x0E, 0); },
       "Table 't.db' is damaged: its header counts 66 rows, but its block chain holds 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    c.damage(bytes);
    try {
      Read(bytes);
      // Reached only if Read returns. ADD_FAILURE lets the loop go on to the remaining cases.
      ADD_FAILURE() << "a damaged table was read";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

}  // namespace
