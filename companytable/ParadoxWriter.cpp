/*
 * Builds a complete Paradox 7 table image in memory from column definitions and rows of UTF-8
 * text, and can then write it to a file. BuildParadoxTable first validates the options and columns
 * and encodes field names into the chosen code page. It then works out the record size, rows per
 * block and block count. Next it lays out the header's fixed words and its variable part, and only
 * then fills the data blocks, with EncodeValue encoding each value. Every value or limit that does
 * not fit raises EDatabaseError through Fail, so no partial image is ever returned.
 */
#include "companytable/ParadoxWriter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "companytable/LanguageDriver.h"
#include "companytable/ParadoxEncoding.h"
#include "companytable/ParadoxField.h"
#include <quorvel/framework/Exception.h>
#include <quorvel/framework/Text.h>
#include "platform/CodePage.h"

namespace selvar {
using namespace quorvel;

namespace {

constexpr size_t kFieldStart = 0x78;
constexpr size_t kTableNameArea = 261;
constexpr size_t kHeaderUnit = 2048;
constexpr size_t kBlockHeader = 6;

// Stores 16-bit values little-endian, and Put32 writes the low word first, so every header word
// comes out least significant byte first.
void Put16(std::string& b, size_t off, unsigned v) {
  b[off] = static_cast<char>(v & 0xFF);
  b[off + 1] = static_cast<char>(v >> 8 & 0xFF);
}

void Put32(std::string& b, size_t off, uint32_t v) {
  Put16(b, off, v & 0xFFFF);
  Put16(b, off + 2, v >> 16);
}

std::string Num(size_t n) { return std::to_string(n); }

[[noreturn]] void Fail(const std::string& message) { throw EDatabaseError(message); }

// Converts the text and then converts it back; a round trip that differs means some character has
// no form in the code page, and the text is refused instead of being written with substitutes. An
// empty result for non-empty text signals that failure.
std::string ToCodePage(const std::string& text, int codePage, const std::string& what) {
  std::string bytes;
  try {
    bytes = platform::FromUtf8(text, codePage);
    if (platform::ToUtf8(bytes, codePage) != text) bytes.clear();
  } catch (const std::invalid_argument&) {
    Fail(Format("Code page %d is not known", {Num(codePage)}));
  }
  if (bytes.empty() && !text.empty())
    Fail(Format("%s '%s' cannot be written in code page %d", {what, text, Num(codePage)}));
  return bytes;
}

bool ParseInt(std::string_view s, int64_t& value) {
  auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Splits s at sep into exactly n unsigned decimal parts.
bool ParseParts(std::string_view s, char sep, size_t n, int64_t* parts) {
  for (size_t i = 0; i < n; ++i) {
    const size_t end = i + 1 < n ? s.find(sep) : s.size();
    if (end == std::string_view::npos || end == 0) return false;
    if (!ParseInt(s.substr(0, end), parts[i]) || parts[i] < 0) return false;
    s.remove_prefix(i + 1 < n ? end + 1 : end);
  }
  return true;
}

// These checks only bound year, month and day; DaysFromDate decides whether the combination is a
// real calendar day.
bool ParseDate(std::string_view s, int64_t& days) {
  int64_t p[3];
  if (!ParseParts(s, '-', 3, p) || p[0] < 1 || p[0] > 9999 || p[1] > 12 || p[2] > 31) return false;
  const auto d = pxenc::DaysFromDate(p[0], static_cast<int>(p[1]), static_cast<int>(p[2]));
  if (!d) return false;
  days = *d;
  return true;
}

// A fraction of one to three digits is scaled to milliseconds, so ".5" is 500 and ".05" is 50;
// "1:02:03.5" gives ((1*60+2)*60+3)*1000+500 = 3723500.
bool ParseTime(std::string_view s, int64_t& ms) {
  int64_t millis = 0;
  if (const size_t dot = s.find('.'); dot != std::string_view::npos) {
    const std::string_view frac = s.substr(dot + 1);
    if (frac.empty() || frac.size() > 3 || !ParseInt(frac, millis) || millis < 0) return false;
    for (size_t i = frac.size(); i < 3; ++i) millis *= 10;
    s = s.substr(0, dot);
  }
  int64_t p[3];
  if (!ParseParts(s, ':', 3, p) || p[0] > 23 || p[1] > 59 || p[2] > 59) return false;
  ms = ((p[0] * 60 + p[1]) * 60 + p[2]) * 1000 + millis;
  return true;
}

// A validated column: its name already in the table's code page, its type code, its stored size
// and its byte width within a record.
struct Column {
  std::string name;  // in the code page
  uint8_t type;
  uint8_t size;
  size_t width;
};

std::string EncodeValue(const Column& c, const std::string& text, int codePage) {
  // Empty text is the blank value, which is stored as all zero bytes.
  if (text.empty()) return std::string(c.width, '\0');
  const auto bad = [&] {
    Fail(Format("Value '%s' is not valid for field '%s'", {text, platform::ToUtf8(c.name, codePage)}));
  };
  int64_t n = 0;
  switch (c.type) {
    case pxtype::Alpha: {
      std::string bytes = ToCodePage(text, codePage, "Value");
      // A zero byte inside alpha text would end the value early when it is read back, so such text
      // is refused.
      if (bytes.find('\0') != std::string::npos) bad();
      if (bytes.size() > c.width)
        Fail(Format("Value '%s' is longer than field '%s' (%d)",
                    {text, platform::ToUtf8(c.name, codePage), Num(c.width)}));
      // Shorter alpha values are padded with zero bytes up to the full width.
      bytes.resize(c.width, '\0');
      return bytes;
    }
    case pxtype::Short:
      // The range is symmetric, so the most negative value of each integer width is refused.
      if (!ParseInt(text, n) || n < -32767 || n > 32767) bad();
      return pxenc::EncodeInteger(n, 2);
    case pxtype::Long:
    case pxtype::AutoInc:
      if (!ParseInt(text, n) || n < -2147483647 || n > 2147483647) bad();
      return pxenc::EncodeInteger(n, 4);
    case pxtype::Date:
      if (!ParseDate(text, n)) bad();
      return pxenc::EncodeInteger(n, 4);
    case pxtype::Time:
      if (!ParseTime(text, n)) bad();
      return pxenc::EncodeInteger(n, 4);
    case pxtype::Timestamp: {
      const size_t space = text.find(' ');
      int64_t days = 0, ms = 0;
      if (space == std::string::npos || !ParseDate(std::string_view(text).substr(0, space), days) ||
          !ParseTime(std::string_view(text).substr(space + 1), ms))
        bad();
      // A timestamp is stored as a double holding days * kMsPerDay plus the time of day in
      // milliseconds.
      return pxenc::EncodeDouble(static_cast<double>(days * pxenc::kMsPerDay + ms));
    }
    case pxtype::Number:
    case pxtype::Money: {
      double v = 0;
      auto r = std::from_chars(text.data(), text.data() + text.size(), v);
      // The whole text must parse as a finite double.
      if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) bad();
      return pxenc::EncodeDouble(v);
    }
    case pxtype::Logical:
      if (SameText(text, "True")) return pxenc::EncodeInteger(1, 1);
      if (SameText(text, "False")) return pxenc::EncodeInteger(0, 1);
      bad();
  }
  // Reached by a type with no case above, or after a logical that matches neither word; bad()
  // throws, so the return is never used.
  bad();
  return {};
}

}  // namespace

std::vector<ParadoxColumn> CompanyTableColumns() {
  return {{"Podjetje", 'A', 30}, {"ServerName", 'A', 30}, {"DatabaseName", 'A', 30}};
}

std::string BuildParadoxTable(const std::vector<ParadoxColumn>& columns, const ParadoxRows& rows,
                              const ParadoxWriteOptions& options) {
  const int cp = options.codePage;
  const size_t blockKB = static_cast<size_t>(options.blockSizeKB);
  // Only these six block sizes are accepted; the header byte at 0x05 holds the size in kilobytes.
  if (blockKB != 1 && blockKB != 2 && blockKB != 4 && blockKB != 8 && blockKB != 16 && blockKB != 32)
    Fail(Format("Block size %d KB is not one of 1, 2, 4, 8, 16, 32", {Num(blockKB)}));
  const size_t blockSize = blockKB * 1024;
  if (columns.empty() || columns.size() > 255) Fail("A table has 1 to 255 fields");

  std::vector<Column> cols;
  size_t recordSize = 0;
  for (const ParadoxColumn& pc : columns) {
    Column c;
    c.type = ParadoxTypeFromLetter(pc.type);
    // BCD and blob types are refused here, and alpha sizes are checked below.
    const bool writable = c.type == pxtype::Alpha || c.type == pxtype::Short || c.type == pxtype::Long ||
                          c.type == pxtype::AutoInc || c.type == pxtype::Number ||
                          c.type == pxtype::Money || c.type == pxtype::Date || c.type == pxtype::Time ||
                          c.type == pxtype::Timestamp || c.type == pxtype::Logical;
    if (!writable) Fail(Format("Field type '%s' cannot be written", {std::string(1, pc.type)}));
    if (c.type == pxtype::Alpha && (pc.size < 1 || pc.size > 255))
      Fail(Format("Alpha field '%s' needs a size of 1 to 255", {pc.name}));
    // Non-alpha columns take the size that ParadoxFieldWidth gives for size 0; the width then
    // comes from the same function.
    c.size = static_cast<uint8_t>(c.type == pxtype::Alpha ? pc.size : ParadoxFieldWidth(c.type, 0));
    c.width = ParadoxFieldWidth(c.type, c.size);
    c.name = ToCodePage(pc.name, cp, "Field name");
    if (c.name.empty() || c.name.find('\0') != std::string::npos)
      Fail(Format("Field name '%s' is not valid", {pc.name}));
    recordSize += c.width;
    cols.push_back(std::move(c));
  }
  // At least one record must fit after the six-byte block header.
  if (kBlockHeader + recordSize > blockSize)
    Fail(Format("A record of %d bytes does not fit in a block of %d bytes", {Num(recordSize), Num(blockSize)}));

  // With a 2 KB block and a 90-byte record, (2048 - 6) / 90 gives 22 rows per block, and 50 rows
  // need (50 + 21) / 22 = 3 blocks; no rows give zero blocks.
  const size_t perBlock = (blockSize - kBlockHeader) / recordSize;
  const size_t blocks = (rows.size() + perBlock - 1) / perBlock;
  // Block numbers are 16-bit words in the header and in each block header.
  if (blocks > 0xFFFF) Fail(Format("%d rows do not fit in one table", {Num(rows.size())}));

  // Header: fixed part, field descriptors, name pointers (zero on disk), table name, field
  // names, field numbers, language driver.
  const LanguageDriver driver = LanguageDriverForCodePage(cp);
  const size_t n = cols.size();
  std::string var;
  for (const Column& c : cols) {
    var += static_cast<char>(c.type);
    var += static_cast<char>(c.size);
  }
  // Four zero bytes, plus four more for each field.
  var.append(4 + 4 * n, '\0');
  // The name is cut so that at least one zero byte ends its fixed area.
  std::string tableName = platform::FromUtf8(options.tableName, cp).substr(0, kTableNameArea - 1);
  tableName.resize(kTableNameArea, '\0');
  var += tableName;
  for (const Column& c : cols) var += c.name + '\0';
  // Field numbers start at 1 and are written as 16-bit little-endian words.
  for (size_t i = 1; i <= n; ++i) {
    var += static_cast<char>(i & 0xFF);
    var += static_cast<char>(i >> 8);
  }
  var += std::string(driver.name) + '\0';
  const size_t used = kFieldStart + var.size();
  // The header is rounded up to whole 2048-byte units, so 700 bytes in use give a 2048-byte
  // header.
  const size_t headerSize = (used + kHeaderUnit - 1) / kHeaderUnit * kHeaderUnit;
  if (headerSize > 0xF800) Fail("The field names do not fit in a table header");

  // The image starts zero-filled, so header bytes not set below and the unused tail of the last
  // block stay zero.
  std::string out(headerSize + blocks * blockSize, '\0');
  Put16(out, 0x00, static_cast<unsigned>(recordSize));
  Put16(out, 0x02, static_cast<unsigned>(headerSize));
  out[0x04] = 2;  // unkeyed data table
  out[0x05] = static_cast<char>(blockKB);
  Put32(out, 0x06, static_cast<uint32_t>(rows.size()));
  Put16(out, 0x0A, static_cast<unsigned>(blocks));  // blocks in use
  Put16(out, 0x0C, static_cast<unsigned>(blocks));  // blocks in the file
  // Blocks are numbered from 1; an empty table records first block 0.
  Put16(out, 0x0E, blocks ? 1 : 0);                  // first block
  Put16(out, 0x10, static_cast<unsigned>(blocks));  // last block
  Put16(out, 0x21, static_cast<unsigned>(n));
  Put32(out, 0x25, 0xFF00FF00);  // encryption moved to 0x5C
  out[0x29] = static_cast<char>(driver.sortOrder);
  out[0x39] = 0x0C;  // Paradox 7
  Put16(out, 0x3A, static_cast<unsigned>(blocks));
  out[0x3E] = 0x1F;  // as in every table Paradox writes
  out[0x3F] = 0x0F;
  Put16(out, 0x51, static_cast<unsigned>(used));
  out[0x56] = 0x20;
  Put16(out, 0x58, 0x010C);
  Put16(out, 0x5A, 0x010C);
  Put16(out, 0x64, static_cast<unsigned>(n + 1));
  // Paradox leaves the word zero under Roman-8, which only its driver name identifies.
  Put16(out, 0x6A, cp == platform::kHpRoman8 ? 0u : static_cast<unsigned>(cp));
  Put16(out, 0x6C, 0x0101);
  out.replace(kFieldStart, var.size(), var);

  // Rows fill the blocks in order, perBlock at a time, and the last block may be only partly
  // filled.
  for (size_t b = 0; b < blocks; ++b) {
    const size_t start = headerSize + b * blockSize;
    const size_t first = b * perBlock;
    const size_t count = std::min(perBlock, rows.size() - first);
    // Each block header holds the next block's number (0 for the last block), the previous block's
    // number (b, which is 0 for the first because numbering starts at 1), and the offset of the
    // block's last record.
    Put16(out, start, b + 1 < blocks ? static_cast<unsigned>(b + 2) : 0);
    Put16(out, start + 2, static_cast<unsigned>(b));
    // For a block of 22 records of 90 bytes this offset is 21 * 90 = 1890.
    Put16(out, start + 4, static_cast<unsigned>((count - 1) * recordSize));
    size_t pos = start + kBlockHeader;
    for (size_t r = first; r < first + count; ++r) {
      const std::vector<std::string>& row = rows[r];
      // Each row must have exactly one value per column; the message numbers rows from 1.
      if (row.size() != n)
        Fail(Format("Row %d has %d values for %d fields", {Num(r + 1), Num(row.size()), Num(n)}));
      for (size_t i = 0; i < n; ++i) {
        const std::string bytes = EncodeValue(cols[i], row[i], cp);
        out.replace(pos, bytes.size(), bytes);
        pos += bytes.size();
      }
    }
  }
  return out;
}

void WriteParadoxTable(const std::string& path, const std::vector<ParadoxColumn>& columns,
                       const ParadoxRows& rows, ParadoxWriteOptions options) {
  // The default header name is the file name, extension included.
  if (options.tableName.empty()) options.tableName = std::filesystem::path(path).filename().string();
  // The image is built before the file is opened, so a rejected value leaves an existing file
  // untouched.
  const std::string bytes = BuildParadoxTable(columns, rows, options);
  // The unique_ptr closes the file on every path, including when Fail throws.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  // A failed open, a short write and a failed flush all give the same error.
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
      std::fflush(file.get()) != 0)
    Fail(Format("Cannot write table '%s'", {path}));
}

}  // namespace selvar
