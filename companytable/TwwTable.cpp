/*
 * Presents a ParadoxTable as a read-only TDataSet. Opening resolves the path from DatabaseName and
 * TableName, refuses .DBF and .TXT tables by their extension, loads the table, picks the code page
 * and builds field definitions from the table's fields. Navigation moves cursor_, a row index that
 * sits at -1 before the first row and at RowCount after the last. Each record buffer holds only a
 * row number and bookmark flag plus space for calculated fields, and GetFieldData decodes the
 * current row's bytes on every call. Bookmarks are int64 row numbers, and only calculated fields
 * accept writes.
 */
#include "companytable/TwwTable.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <optional>

#include "companytable/LanguageDriver.h"
#include "companytable/ParadoxEncoding.h"
#include "companytable/ParadoxTable.h"
#include "companytable/ParadoxValue.h"
#include <quorvel/framework/TField.h>
#include <quorvel/framework/Text.h>
#include "platform/CodePage.h"

namespace selvar {
using namespace quorvel;

namespace {

// Each record buffer: the row it holds and its bookmark flag, then the calculated fields.
struct RecordHeader {
  int64_t row;
  TBookmarkFlag flag;
};

// The header sits at the start of every buffer that AllocRecordBuffer creates, with the calculated
// fields right after it.
RecordHeader& Header(TRecordBuffer buffer) { return *reinterpret_cast<RecordHeader*>(buffer); }
char* CalcArea(TRecordBuffer buffer) { return buffer + sizeof(RecordHeader); }

// Maps Paradox type codes to dataset field types; codes not listed become ftUnknown.
TFieldType FieldTypeOf(const ParadoxField& f) {
  switch (f.type) {
    case pxtype::Alpha: return ftString;
    case pxtype::Date: return ftDate;
    case pxtype::Short: return ftSmallint;
    case pxtype::Long: return ftInteger;
    case pxtype::Money: return ftCurrency;
    case pxtype::Number: return ftFloat;
    case pxtype::Logical: return ftBoolean;
    case pxtype::Memo: return ftMemo;
    case pxtype::Binary: return ftBlob;
    case pxtype::FmtMemo: return ftFmtMemo;
    case pxtype::Ole: return ftParadoxOle;
    case pxtype::Graphic: return ftGraphic;
    case pxtype::Time: return ftTime;
    case pxtype::Timestamp: return ftDateTime;
    case pxtype::AutoInc: return ftAutoInc;
    case pxtype::Bcd: return ftBCD;
    case pxtype::Bytes: return ftBytes;
    default: return ftUnknown;
  }
}

bool IsBlob(uint8_t type) {
  return type == pxtype::Memo || type == pxtype::Binary || type == pxtype::FmtMemo ||
         type == pxtype::Ole || type == pxtype::Graphic;
}

// The definition's size: an alpha or bytes width, BCD decimal places, a blob's leader.
int DefSize(const ParadoxField& f) {
  // A blob's size counts its 10-byte descriptor, so a size of 24 gives a leader of 14; sizes below
  // 10 give 0.
  if (f.type == pxtype::Alpha || f.type == pxtype::Bytes || f.type == pxtype::Bcd) return f.size;
  if (IsBlob(f.type)) return f.size >= 10 ? f.size - 10 : 0;
  return 0;
}

// UTF-8 text cut to at most max bytes without splitting a character.
std::string CutUtf8(std::string text, size_t max) {
  if (text.size() <= max) return text;
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  text.resize(cut);
  return text;
}

template <typename T>
void Store(void* buffer, T value) {
  // memcpy lets the target buffer have any alignment.
  std::memcpy(buffer, &value, sizeof value);
}

// A read-only stream over a value held in memory.
class ValueStream : public TStream {
 public:
  explicit ValueStream(std::string bytes) : bytes_(std::move(bytes)) {}
  int64_t Read(void* buffer, int64_t count) override {
    // Returns at most the bytes left after position_; a negative count reads nothing.
    const int64_t n = std::clamp<int64_t>(static_cast<int64_t>(bytes_.size()) - position_, 0,
                                          std::max<int64_t>(count, 0));
    if (n > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
  }
  int64_t Write(const void*, int64_t) override {
    throw EDatabaseError("Cannot modify a read-only dataset");
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_
                                                                         : static_cast<int64_t>(bytes_.size());
    // Seeking clamps to the value's bounds instead of failing.
    position_ = std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(bytes_.size()));
    return position_;
  }

 private:
  std::string bytes_;
  int64_t position_ = 0;
};

// A blob value whole in the record: the leader's first bytes, the rest of the leader
// unused; offset 0 in the descriptor that follows the leader. Otherwise nullopt.
std::optional<std::string> BlobInRecord(std::string_view bytes) {
  if (bytes.size() < 10) return std::nullopt;
  const size_t leader = bytes.size() - 10;
  const auto u32 = [&](size_t off) {
    uint32_t v = 0;
    for (size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(bytes[off + i]);
    return v;
  };
  // The last 10 bytes hold the offset and length, read little-endian; a nonzero offset, or a
  // length past the leader, means the value is not held in the record.
  if (u32(leader) != 0 || u32(leader + 4) > leader) return std::nullopt;
  return std::string(bytes.substr(0, u32(leader + 4)));
}

}  // namespace

// defaultCodePage_ is used only when the table gives no supported code page of its own.
TwwTable::TwwTable(TComponent* owner) : TDataSet(owner), defaultCodePage_(kDefaultTableCodePage) {}

TwwTable::~TwwTable() { Close(); }

void TwwTable::SetDatabaseName(std::string name) {
  // Setting the same value is allowed while the dataset is open; a change goes through
  // CheckInactive first.
  if (name == databaseName_) return;
  CheckInactive();
  databaseName_ = std::move(name);
}

void TwwTable::SetTableName(std::string name) {
  if (name == tableName_) return;
  CheckInactive();
  tableName_ = std::move(name);
}

void TwwTable::SetDefaultCodePage(int codePage) {
  if (codePage == defaultCodePage_) return;
  CheckInactive();
  // The default is checked when it is set, so a code page chosen by the caller is one the platform
  // can convert.
  if (!platform::CodePageSupported(codePage))
    throw EDatabaseError(Format("Code page %d is not known", {std::to_string(codePage)}));
  defaultCodePage_ = codePage;
}

const ParadoxTable& TwwTable::Table() const {
  CheckActive();
  return *table_;
}

std::string TwwTable::TablePath() const {
  // A relative TableName is joined to DatabaseName; an absolute one, or an empty DatabaseName,
  // leaves TableName as it is.
  if (databaseName_.empty() || std::filesystem::path(tableName_).is_absolute()) return tableName_;
  return (std::filesystem::path(databaseName_) / tableName_).string();
}

void TwwTable::InternalOpen() {
  InternalInitFieldDefs();
  // Bookmarks are the 8-byte row numbers that GetBookmarkData stores; cursor -1 puts the dataset
  // before the first row.
  SetBookmarkSize(sizeof(int64_t));
  cursor_ = -1;
}

void TwwTable::InternalInitFieldDefs() {
  // The table is loaded only when none is held, so a call with the table already open just
  // rebuilds the field definitions.
  if (!table_) {
    const std::string path = TablePath();
    if (tableName_.empty()) throw EDatabaseError("Missing TableName property");
    const std::filesystem::path file(path);
    const std::string extension = UpperCase(file.extension().string());
    // The extension is compared in upper case; for .DBF the presence of a FoxPro companion file
    // only chooses the wording of the error.
    if (extension == ".DBF") {
      bool foxPro = false;
      for (const char* companion : {".FPT", ".fpt", ".CDX", ".cdx"})
        foxPro = foxPro || std::filesystem::exists(std::filesystem::path(file).replace_extension(companion));
      throw EDatabaseError(Format("Table '%s' is a %s table; only Paradox tables can be read",
                                  {path, foxPro ? "FoxPro" : "dBASE"}));
    }
    if (extension == ".TXT")
      throw EDatabaseError(Format("Table '%s' is an ASCII text table; only Paradox tables can be read", {path}));
    table_ = std::make_unique<ParadoxTable>(ParadoxTable::Load(path));
    const int own = table_->CodePage();
    // A code page of 0 from the table, or one the platform cannot convert, falls back to
    // defaultCodePage_.
    codePage_ = own && platform::CodePageSupported(own) ? own : defaultCodePage_;
  }
  FieldDefs().Clear();
  for (const ParadoxField& f : table_->Fields())
    FieldDefs().Add(TableTextToUtf8(f.name, codePage_), FieldTypeOf(f), DefSize(f));
}

void TwwTable::InternalClose() {
  // Dropping the table is what IsCursorOpen tests.
  table_.reset();
  codePage_ = 0;
  cursor_ = -1;
}

bool TwwTable::IsCursorOpen() const { return table_ != nullptr; }

TRecordBuffer TwwTable::AllocRecordBuffer() {
  const size_t size = sizeof(RecordHeader) + static_cast<size_t>(CalcFieldsSize());
  TRecordBuffer buffer = new char[size];
  std::memset(buffer, 0, size);
  return buffer;
}

void TwwTable::FreeRecordBuffer(TRecordBuffer& buffer) {
  delete[] buffer;
  buffer = nullptr;
}

TGetResult TwwTable::GetRecord(TRecordBuffer buffer, TGetMode mode) {
  const int64_t rows = static_cast<int64_t>(table_->RowCount());
  // Loops so that rows the filter rejects are skipped in the direction of travel; with 3 rows and
  // cursor_ at 2, gmNext sets cursor_ to 3 and returns grEOF.
  for (;;) {
    switch (mode) {
      case gmNext:
        if (cursor_ >= rows - 1) {
          cursor_ = rows;
          return grEOF;
        }
        ++cursor_;
        break;
      case gmPrior:
        if (cursor_ <= 0) {
          cursor_ = -1;
          return grBOF;
        }
        --cursor_;
        break;
      case gmCurrent:
        // gmCurrent never moves the cursor, so an out-of-range cursor or a filtered-out row is an
        // error.
        if (cursor_ < 0 || cursor_ >= rows) return grError;
        break;
    }
    Header(buffer) = {cursor_, bfCurrent};
    // Calculated fields are computed before the filter runs, so a filter can use them.
    ClearCalcFields(buffer);
    CalculateFields(buffer);
    if (FilterAccepts(buffer)) return grOK;
    if (mode == gmCurrent) return grError;
  }
}

void TwwTable::InternalInitRecord(TRecordBuffer buffer) {
  std::memset(buffer, 0, sizeof(RecordHeader) + static_cast<size_t>(CalcFieldsSize()));
}

void TwwTable::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(CalcArea(buffer), 0, static_cast<size_t>(CalcFieldsSize()));
}

void TwwTable::GetBookmarkData(TRecordBuffer buffer, void* data) {
  Store(data, Header(buffer).row);
}

void TwwTable::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(&Header(buffer).row, data, sizeof(int64_t));
}

TBookmarkFlag TwwTable::GetBookmarkFlag(TRecordBuffer buffer) { return Header(buffer).flag; }

void TwwTable::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) { Header(buffer).flag = flag; }

// -1 and RowCount are the sentinels from which the next gmNext or gmPrior lands on the first or
// last row.
void TwwTable::InternalFirst() { cursor_ = -1; }

void TwwTable::InternalLast() { cursor_ = static_cast<int64_t>(table_->RowCount()); }

void TwwTable::InternalSetToRecord(TRecordBuffer buffer) { cursor_ = Header(buffer).row; }

void TwwTable::InternalGotoBookmark(const void* bookmark) {
  // A null bookmark leaves the cursor where it is.
  if (bookmark) std::memcpy(&cursor_, bookmark, sizeof cursor_);
}

bool TwwTable::BookmarkValid(const TBookmark& bookmark) {
  // Only an 8-byte bookmark that names an existing row is valid.
  if (!table_ || bookmark.size() != sizeof(int64_t)) return false;
  int64_t row;
  std::memcpy(&row, bookmark.data(), sizeof row);
  return row >= 0 && row < static_cast<int64_t>(table_->RowCount());
}

int TwwTable::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // A bookmark of the wrong size counts as row -1 and so orders before every real row.
  const auto row = [](const TBookmark& m) {
    int64_t r = -1;
    if (m.size() == sizeof r) std::memcpy(&r, m.data(), sizeof r);
    return r;
  };
  const int64_t x = row(a), y = row(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

int TwwTable::GetRecordCount() {
  CheckActive();
  return static_cast<int>(table_->RowCount());
}

int TwwTable::GetRecNo() {
  const int64_t row = CurrentRow();
  // Record numbers are 1-based, and -1 means there is no current row.
  return row < 0 ? -1 : static_cast<int>(row + 1);
}

int64_t TwwTable::CurrentRow() const {
  if (!table_) return -1;
  TRecordBuffer buffer = RecordBufferForState();
  // Only a buffer flagged bfCurrent names a row; other flags, and rows outside the table, give -1.
  if (!buffer || Header(buffer).flag != bfCurrent) return -1;
  const int64_t row = Header(buffer).row;
  return row >= 0 && row < static_cast<int64_t>(table_->RowCount()) ? row : -1;
}

bool TwwTable::GetFieldData(TField* field, void* buffer) {
  // Calculated and other non-data fields are read from the buffer's calculated area, not from the
  // table.
  if (field->FieldKind() != fkData) {
    TRecordBuffer record = RecordBufferForState();
    return record && ReadCalcField(CalcArea(record), field, buffer);
  }
  const int64_t row = CurrentRow();
  const int column = field->FieldNo() - 1;
  if (row < 0 || column < 0 || column >= static_cast<int>(table_->Fields().size())) return false;
  const ParadoxField& px = table_->Fields()[column];
  const std::string_view bytes = table_->FieldBytes(static_cast<size_t>(row), static_cast<size_t>(column));

  switch (field->DataType()) {
    case ftString:
    case ftFixedChar: {
      // Alpha bytes are converted directly, and other types shown as strings go through
      // ParadoxValueText. The cut to DataSize - 1 leaves room for the terminating zero copied
      // below.
      const std::string text = CutUtf8(px.type == pxtype::Alpha ? TableTextToUtf8(ParadoxAlpha(bytes), codePage_)
                                                                : ParadoxValueText(px, bytes, codePage_),
                                       static_cast<size_t>(field->DataSize() - 1));
      // Empty text reports the field as null, so a blank alpha and an undecodable value both read
      // as null.
      if (text.empty()) return false;
      if (buffer) std::memcpy(buffer, text.c_str(), text.size() + 1);
      return true;
    }
    case ftSmallint:
    case ftWord:
    case ftInteger:
    case ftAutoInc:
    case ftLargeint:
    case ftDate:
    case ftTime:
    case ftBoolean: {
      const auto value = pxenc::DecodeInteger(bytes);
      if (!value) return false;
      // A null buffer only asks whether the field has a value.
      if (!buffer) return true;
      // The decoded value itself is stored at the field's width, so a date field gets the stored
      // day number, a time field its milliseconds and a two-byte boolean 0 or 1.
      switch (field->DataSize()) {
        case 2: Store(buffer, static_cast<int16_t>(field->DataType() == ftBoolean ? *value != 0 : *value)); break;
        case 4: Store(buffer, static_cast<int32_t>(*value)); break;
        default: Store(buffer, *value); break;
      }
      return true;
    }
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDateTime: {
      double value = 0;
      // BCD has no stored double, so its decimal text is parsed instead.
      if (px.type == pxtype::Bcd) {
        const std::string text = ParadoxValueText(px, bytes, codePage_);
        if (text.empty() || std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
          return false;
      } else {
        const auto decoded = pxenc::DecodeDouble(bytes);
        if (!decoded) return false;
        value = *decoded;
      }
      if (buffer) Store(buffer, value);
      return true;
    }
    case ftBytes:
      if (buffer) {
        // Shorter data is zero-padded to DataSize, and longer data is cut.
        std::memset(buffer, 0, static_cast<size_t>(field->DataSize()));
        std::memcpy(buffer, bytes.data(), std::min(bytes.size(), static_cast<size_t>(field->DataSize())));
      }
      return true;
    default:
      // A blob field counts as non-null when any byte of its record part is nonzero; its contents
      // are read through CreateBlobStream.
      if (IsBlob(px.type)) return bytes.find_first_not_of('\0') != std::string_view::npos;
      return false;
  }
}

void TwwTable::SetFieldData(TField* field, const void* buffer) {
  TRecordBuffer record = RecordBufferForState();
  // Data fields, and states without a record buffer, refuse writes; a calculated field is written
  // and its change is notified.
  if (field->FieldKind() == fkData || !record) throw EDatabaseError("Cannot modify a read-only dataset");
  WriteCalcField(CalcArea(record), field, buffer);
  NotifyFieldChange(field);
}

std::unique_ptr<TStream> TwwTable::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  if (mode != bmRead) throw EDatabaseError("Cannot modify a read-only dataset");
  const int64_t row = CurrentRow();
  const int column = field->FieldNo() - 1;
  if (row < 0 || column < 0 || column >= static_cast<int>(table_->Fields().size()))
    return std::make_unique<ValueStream>(std::string());
  const ParadoxField& px = table_->Fields()[column];
  const std::string_view bytes = table_->FieldBytes(static_cast<size_t>(row), static_cast<size_t>(column));
  if (bytes.find_first_not_of('\0') == std::string_view::npos) return std::make_unique<ValueStream>(std::string());
  const auto value = BlobInRecord(bytes);
  // Only values held whole in the record can be read; any other value raises an error that names
  // the field.
  if (!value)
    throw EDatabaseError(Format("The value of field '%s' is kept in the table's .MB file, which cannot be read",
                                {field->FieldName()}));
  const bool text = px.type == pxtype::Memo || px.type == pxtype::FmtMemo;
  // Memo text is converted to UTF-8, while binary, OLE and graphic values are passed on unchanged.
  return std::make_unique<ValueStream>(text ? TableTextToUtf8(*value, codePage_) : *value);
}

size_t TwwTable::ColumnOf(std::string_view name) const {
  CheckActive();
  const std::vector<ParadoxField>& fields = table_->Fields();
  for (size_t i = 0; i < fields.size(); ++i)
    if (SameText(TableTextToUtf8(fields[i].name, codePage_), name)) return i;
  throw EDatabaseError(Format("Field '%s' not found", {std::string(name)}));
}

std::string TwwTable::FieldText(std::string_view name) const {
  const size_t column = ColumnOf(name);
  const int64_t row = CurrentRow();
  // With no current row the text is empty, though the name has already been checked.
  if (row < 0) return {};
  return ParadoxValueText(table_->Fields()[column], table_->FieldBytes(static_cast<size_t>(row), column), codePage_);
}

std::string TwwTable::RawText(std::string_view name) const {
  const size_t column = ColumnOf(name);
  const int64_t row = CurrentRow();
  if (row < 0) return {};
  const std::string_view bytes = table_->FieldBytes(static_cast<size_t>(row), column);
  // Alpha bytes stop at the first zero byte; other types come back exactly as stored, and nothing
  // is converted from the code page.
  return std::string(table_->Fields()[column].type == pxtype::Alpha ? ParadoxAlpha(bytes) : bytes);
}

}  // namespace selvar
