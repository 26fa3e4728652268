/*
 * Loads a table file into memory and checks it before any row is read. Load reads only the header
 * and the blocks the header declares, then Parse runs ReadHeader, which checks the fixed fields,
 * reads the field descriptors and names through ReadFields (and ReadDriverName), and finally walks
 * the block chain in ReadChain. The whole file stays in bytes_, and rows_ holds the byte offset of
 * every record in chain order, so Record and FieldBytes are slices of bytes_. Any inconsistency
 * throws EDatabaseError, through Damaged for a damaged table.
 */
#include "companytable/ParadoxTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "companytable/LanguageDriver.h"
#include <quorvel/framework/Exception.h>
#include <quorvel/framework/Text.h>

namespace selvar {
using namespace quorvel;

namespace {

// Header offsets.
constexpr size_t kRecordSize = 0x00;
constexpr size_t kHeaderSize = 0x02;
constexpr size_t kFileType = 0x04;
constexpr size_t kBlockSizeCode = 0x05;
constexpr size_t kRecordCount = 0x06;
constexpr size_t kTotalBlocks = 0x0C;
constexpr size_t kFirstBlock = 0x0E;
constexpr size_t kFieldCount = 0x21;
constexpr size_t kKeyFieldCount = 0x23;
constexpr size_t kOldEncryption = 0x25;
constexpr size_t kVersion = 0x39;
constexpr size_t kEncryption = 0x5C;
constexpr size_t kCodePage = 0x6A;

constexpr size_t kFixedHeader = 0x58;     // versions 3 and 4: field descriptors follow
constexpr size_t kExtendedHeader = 0x78;  // version 5 and later
// The six bytes before a block's first record: ReadChain takes the next block number at 0 and the
// last record's offset at 4.
constexpr size_t kBlockHeader = 6;

constexpr unsigned kFirstVersion = 3;
constexpr unsigned kLastVersion = 12;

// These readers do no bounds checks; every caller first makes sure the offsets lie inside b.
unsigned U8(std::string_view b, size_t off) { return static_cast<unsigned char>(b[off]); }
unsigned U16(std::string_view b, size_t off) { return U8(b, off) | U8(b, off + 1) << 8; }
uint32_t U32(std::string_view b, size_t off) { return U16(b, off) | uint32_t(U16(b, off + 2)) << 16; }
int I16(std::string_view b, size_t off) { return static_cast<int16_t>(U16(b, off)); }

std::string Num(size_t n) { return std::to_string(n); }

// The code is the block size in KiB, so code 4 means 4096-byte blocks.
bool ValidBlockCode(unsigned code) {
  return code == 1 || code == 2 || code == 3 || code == 4 || code == 8 || code == 16 || code == 32;
}

// A data table (keyed or not) of a version this reader knows; b holds the fixed header.
bool IsTableType(std::string_view b) {
  const unsigned fileType = U8(b, kFileType), version = U8(b, kVersion);
  return (fileType == 0 || fileType == 2) && version >= kFirstVersion && version <= kLastVersion;
}

}  // namespace

// Alpha values are padded with NUL; a value filling the whole width has none and is returned
// whole.
std::string_view ParadoxAlpha(std::string_view bytes) {
  size_t end = bytes.find('\0');
  return end == std::string_view::npos ? bytes : bytes.substr(0, end);
}

ParadoxTable ParadoxTable::Load(const std::string& path) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) throw EDatabaseError(Format("Cannot open table '%s': %s", {path, std::strerror(errno)}));
  // Reads in 64 KiB pieces and stops quietly at end of file, so a short file yields fewer bytes
  // and the checks in ReadHeader and ReadChain report it.
  const auto read = [&](std::string& bytes, size_t count) {
    char buffer[65536];
    while (count > 0) {
      const size_t n = std::fread(buffer, 1, std::min(count, sizeof buffer), file.get());
      if (n == 0) break;
      bytes.append(buffer, n);
      count -= n;
    }
    if (std::ferror(file.get()))
      throw EDatabaseError(Format("Cannot read table '%s': %s", {path, std::strerror(errno)}));
  };
  // Only as much as the header says the table takes: a large file that is no table is not
  // read whole.
  std::string bytes;
  read(bytes, kFixedHeader);
  if (bytes.size() == kFixedHeader && IsTableType(bytes)) {
    const unsigned code = U8(bytes, kBlockSizeCode);
    const size_t blocks = ValidBlockCode(code) ? U16(bytes, kTotalBlocks) : 0;
    // E.g. a header of 2048 bytes, code 2 and 10 blocks give 2048 + 10 * 2048 = 22528 bytes; a
    // file that is no table is passed on with only its first bytes and rejected by ReadHeader.
    const size_t extent = U16(bytes, kHeaderSize) + blocks * code * 1024;
    if (extent > bytes.size()) read(bytes, extent - bytes.size());
  }
  return Parse(std::move(bytes), path);
}

ParadoxTable ParadoxTable::Parse(std::string bytes, std::string name) {
  ParadoxTable table;
  table.name_ = std::move(name);
  table.bytes_ = std::move(bytes);
  table.ReadHeader();
  return table;
}

void ParadoxTable::Damaged(const std::string& reason) const {
  throw EDatabaseError(Format("Table '%s' is damaged: %s", {name_, reason}));
}

void ParadoxTable::ReadHeader() {
  const std::string_view b = bytes_;
  const auto notATable = [this] {
    throw EDatabaseError(Format("File '%s' is not a Paradox table", {name_}));
  };
  // The size check has to come first, since the unchecked readers below index the fixed header.
  if (b.size() < kFixedHeader || !IsTableType(b)) notATable();
  version_ = static_cast<int>(U8(b, kVersion));

  headerSize_ = U16(b, kHeaderSize);
  if (headerSize_ > b.size())
    Damaged(Format("its header (%d bytes) is larger than the file (%d bytes)",
                   {Num(headerSize_), Num(b.size())}));
  const size_t fieldStart = version_ >= 5 ? kExtendedHeader : kFixedHeader;
  if (headerSize_ < fieldStart) Damaged(Format("its header size %d is too small", {Num(headerSize_)}));

  // Refused before the fields are read, because an encrypted table's content cannot be checked.
  const bool encrypted = version_ >= 5 ? U32(b, kEncryption) != 0 : U32(b, kOldEncryption) != 0;
  if (encrypted)
    throw EDatabaseError(Format(
        "Table '%s' is password protected; encrypted tables cannot be read", {name_}));

  recordSize_ = U16(b, kRecordSize);
  // A zero size would make the alignment check of ReadChain divide by zero.
  if (recordSize_ == 0) Damaged("its record size is 0");
  const unsigned blockCode = U8(b, kBlockSizeCode);
  if (!ValidBlockCode(blockCode))
    Damaged(Format("its block size code %d is invalid", {Num(blockCode)}));
  blockSize_ = size_t(blockCode) * 1024;
  if (kBlockHeader + recordSize_ > blockSize_)
    Damaged(Format("a record (%d bytes) does not fit in a block (%d bytes)",
                   {Num(recordSize_), Num(blockSize_)}));
  totalBlocks_ = U16(b, kTotalBlocks);
  keyFields_ = static_cast<int>(U16(b, kKeyFieldCount));
  // Only headers of version 5 and later carry this word; older tables keep 0 and rely on the
  // driver name.
  if (version_ >= 5) headerCodePage_ = static_cast<int>(U16(b, kCodePage));

  ReadFields(fieldStart);
  if (keyFields_ > static_cast<int>(fields_.size()))
    Damaged(Format("it declares %d key fields but has %d fields",
                   {Num(keyFields_), Num(fields_.size())}));
  ReadChain(U16(b, kFirstBlock), U32(b, kRecordCount));
}

void ParadoxTable::ReadFields(size_t start) {
  const std::string_view header = std::string_view(bytes_).substr(0, headerSize_);
  const size_t count = U16(header, kFieldCount);
  // Each descriptor is two bytes, type then size.
  if (count == 0 || count > 255) Damaged(Format("it declares %d fields", {Num(count)}));
  if (start + 2 * count > header.size()) Damaged("its field descriptors run past the header");

  size_t offset = 0;
  fields_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    ParadoxField& f = fields_[i];
    f.type = static_cast<uint8_t>(U8(header, start + 2 * i));
    f.size = static_cast<uint8_t>(U8(header, start + 2 * i + 1));
    f.width = ParadoxFieldWidth(f.type, f.size);
    // Offsets run on from the widths: A30, a Long and a Date lie at 0, 30 and 34, and the record
    // must then be 38 bytes.
    f.offset = offset;
    if (f.width == 0) Damaged(Format("field %d has no width", {Num(i + 1)}));
    offset += f.width;
  }
  if (offset != recordSize_)
    Damaged(Format("its field widths add up to %d bytes, but its record size is %d",
                   {Num(offset), Num(recordSize_)}));

  // Descriptors, the table-name pointer, the field-name pointers, the table name.
  const size_t tableNameArea = version_ >= 12 ? 261 : 79;
  // Names start past the descriptors, the 4-byte table-name pointer, 4 bytes of pointer per field
  // and the table-name area, and each name ends at its NUL.
  size_t pos = start + 2 * count + 4 + 4 * count + tableNameArea;
  for (ParadoxField& f : fields_) {
    const size_t end = pos < header.size() ? header.find('\0', pos) : std::string_view::npos;
    if (end == std::string_view::npos) Damaged("its field names run past the header");
    f.name.assign(header.substr(pos, end - pos));
    pos = end + 1;
  }
  if (version_ >= 4) ReadDriverName(pos + 2 * count);  // after the field numbers
}

void ParadoxTable::ReadDriverName(size_t pos) {
  // Absent in short headers; only a plain name is taken.
  const std::string_view header = std::string_view(bytes_).substr(0, headerSize_);
  if (pos >= header.size()) return;
  const size_t end = header.find('\0', pos);
  if (end == std::string_view::npos || end == pos) return;
  const std::string_view name = header.substr(pos, end - pos);
  // Any control character, space or byte past '~' leaves the name empty, so CodePage then falls
  // back to 0.
  for (char c : name)
    if (c <= ' ' || c > '~') return;
  driver_.assign(name);
}

void ParadoxTable::ReadChain(size_t firstBlock, size_t headerRows) {
  // A table without rows may keep an emptied first block in its chain.
  if (headerRows == 0) return;
  std::vector<bool> seen(totalBlocks_ + 1);
  for (size_t block = firstBlock; block != 0;) {
    // Block numbers start at 1 and 0 ends the chain; this bound also keeps seen indexed within its
    // totalBlocks_ + 1 entries.
    if (block > totalBlocks_)
      Damaged(Format("block %d is past its last block (%d)", {Num(block), Num(totalBlocks_)}));
    if (seen[block]) Damaged(Format("its block chain loops at block %d", {Num(block)}));
    seen[block] = true;
    ++chainBlocks_;

    const size_t start = headerSize_ + (block - 1) * blockSize_;
    if (start + kBlockHeader > bytes_.size())
      Damaged(Format("block %d lies past the end of the file", {Num(block)}));
    const size_t next = U16(bytes_, start);
    const int lastOffset = I16(bytes_, start + 4);
    // A negative offset marks a block without records.
    if (lastOffset >= 0) {
      const size_t last = static_cast<size_t>(lastOffset);
      if (last % recordSize_ != 0)
        Damaged(Format("the records of block %d do not line up", {Num(block)}));
      const size_t used = kBlockHeader + last + recordSize_;
      if (used > blockSize_)
        Damaged(Format("the records of block %d run past the end of the block", {Num(block)}));
      if (start + used > bytes_.size())
        Damaged(Format("the records of block %d run past the end of the file", {Num(block)}));
      // With 38-byte records and last offset 76, records start 6, 44 and 82 bytes into the block:
      // three rows.
      for (size_t off = start + kBlockHeader; off <= start + kBlockHeader + last; off += recordSize_)
        rows_.push_back(off);
    }
    block = next;
  }
  if (rows_.size() != headerRows)
    Damaged(Format("its header counts %d rows, but its block chain holds %d",
                   {Num(headerRows), Num(rows_.size())}));
}

std::string ParadoxTable::VersionText() const {
  if (version_ == 3) return "3.0";
  if (version_ == 4) return "3.5";
  if (version_ <= 9) return "4.x";
  if (version_ <= 11) return "5.x";
  return "7.x";
}

int ParadoxTable::CodePage() const {
  // The header's word wins; otherwise the driver name decides, and 0 means neither is known.
  return headerCodePage_ ? headerCodePage_ : LanguageDriverCodePage(driver_);
}

int ParadoxTable::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i)
    if (SameText(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

std::string_view ParadoxTable::Record(size_t row) const {
  // at() throws std::out_of_range for a row past RowCount.
  return std::string_view(bytes_).substr(rows_.at(row), recordSize_);
}

std::string_view ParadoxTable::FieldBytes(size_t row, size_t field) const {
  const ParadoxField& f = fields_.at(field);
  // ReadFields made the widths add up to the record size, so each field's slice lies within its
  // record.
  return Record(row).substr(f.offset, f.width);
}

}  // namespace selvar
