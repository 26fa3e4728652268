#pragma once
// A Paradox data table (.DB, versions 3.0 to 7.x) read into memory and checked: header,
// field layout and the rows in block-chain order. The bytes are untrusted; every offset is
// checked, and a table that is damaged, password protected or no table at all is refused
// with an EDatabaseError that says so.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "companytable/ParadoxField.h"

namespace selvar {

class ParadoxTable {
 public:
  // Reads the file at path.
  static ParadoxTable Load(const std::string& path);
  // Reads a table held in memory; name stands for it in error messages.
  static ParadoxTable Parse(std::string bytes, std::string name);

  const std::string& Name() const { return name_; }
  int Version() const { return version_; }  // header byte 0x39: 3 is Paradox 3.0, 12 is 7.x
  std::string VersionText() const;           // "3.0", "3.5", "4.x", "5.x", "7.x"
  int KeyFieldCount() const { return keyFields_; }
  size_t HeaderSize() const { return headerSize_; }
  size_t BlockSize() const { return blockSize_; }
  size_t RecordSize() const { return recordSize_; }
  size_t TotalBlocks() const { return totalBlocks_; }
  size_t ChainBlocks() const { return chainBlocks_; }

  // The code-page word of the header (0 when the version has none or it is zero), the
  // language driver's name (empty when the header has none) and the code page they give
  // together: the word, else the driver's; 0 when neither tells.
  int HeaderCodePage() const { return headerCodePage_; }
  const std::string& LanguageDriverName() const { return driver_; }
  int CodePage() const;

  const std::vector<ParadoxField>& Fields() const { return fields_; }
  // Index of the field of that name, ASCII letters compared without regard to case; -1.
  int FieldIndex(std::string_view name) const;

  size_t RowCount() const { return rows_.size(); }
  // The bytes of a row, or of one field of it; row < RowCount(), field < Fields().size().
  std::string_view Record(size_t row) const;
  std::string_view FieldBytes(size_t row, size_t field) const;

 private:
  ParadoxTable() = default;
  void ReadHeader();
  void ReadFields(size_t start);
  void ReadDriverName(size_t namesEnd);
  void ReadChain(size_t firstBlock, size_t headerRows);
  [[noreturn]] void Damaged(const std::string& reason) const;

  std::string name_;
  std::string bytes_;
  int version_ = 0;
  int keyFields_ = 0;
  size_t headerSize_ = 0;
  size_t blockSize_ = 0;
  size_t recordSize_ = 0;
  size_t totalBlocks_ = 0;
  size_t chainBlocks_ = 0;
  int headerCodePage_ = 0;
  std::string driver_;
  std::vector<ParadoxField> fields_;
  std::vector<size_t> rows_;  // file offset of each row, in chain order
};

// The text of an alpha field's bytes: up to the first zero byte, or all of them. Trailing
// blanks are part of the value and kept.
std::string_view ParadoxAlpha(std::string_view bytes);

}  // namespace selvar
