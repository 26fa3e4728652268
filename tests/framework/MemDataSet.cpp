/*
 * Keeps rows as vectors of Variants and copies one row at a time into a flat record buffer, then
 * turns a posted buffer back into Variants. InternalOpen computes the layout once: per column a
 * slot in the field's native encoding plus a null-flag byte, then the record info, then the
 * calculated-fields area. Every buffer method reads those offsets. GetRecord moves cursor_ over
 * rows_ and applies the filter. Bookmarks are row ids, found by a linear search. Field reads and
 * writes go to whichever buffer RecordBufferForState returns, and each blob column keeps a heap
 * string that its record buffer owns.
 */
#include "MemDataSet.h"

#include <cstring>

#include <quorvel/framework/TField.h>

namespace quorvel {

namespace {
// Copied into the buffer as raw bytes at infoOffset_; the id doubles as the 4-byte bookmark.
struct RecordInfo {
  int32_t id;
  TBookmarkFlag flag;
};
}  // namespace

// A stream over one blob slot of one record buffer.
class MemDataSet::BlobStream : public TStream {
 public:
  // Holds references into one record buffer's string and null-flag byte, so it is usable only
  // while that buffer lives.
  BlobStream(MemDataSet& dataSet, TField* field, std::string& value, char& flag)
      : dataSet_(dataSet), field_(field), value_(value), flag_(flag) {}
  int64_t Read(void* buffer, int64_t count) override {
    // Example: with a 5-byte value, position 3 and count 10, n is 2; a position at or past the end
    // gives n <= 0 and reads nothing.
    int64_t n = std::min<int64_t>(count, static_cast<int64_t>(value_.size()) - position_);
    if (n <= 0) return 0;
    std::memcpy(buffer, value_.data() + position_, n);
    position_ += n;
    return n;
  }
  int64_t Write(const void* buffer, int64_t count) override {
    // Writing past the end grows the string; after a seek beyond the end, resize fills the gap
    // with zero bytes.
    if (value_.size() < static_cast<size_t>(position_ + count)) value_.resize(position_ + count);
    std::memcpy(value_.data() + position_, buffer, count);
    position_ += count;
    // Marks the slot non-null and sends a change notification on every Write call, even for an
    // empty blob that was null.
    flag_ = 1;
    dataSet_.NotifyFieldChange(field_);
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    // For soEnd the base is the current size; negative results clamp to 0.
    int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : value_.size();
    position_ = std::max<int64_t>(0, base + offset);
    return position_;
  }

 private:
  MemDataSet& dataSet_;
  TField* field_;
  std::string& value_;
  char& flag_;
  int64_t position_ = 0;
};

// Closing here, rather than in the base destructor, lets Close still reach this class's
// InternalClose and FreeRecordBuffer overrides.
MemDataSet::~MemDataSet() {
  SetDestroying();
  Close();
}

void MemDataSet::SetColumns(std::vector<Column> columns) {
  // The layout is fixed at open, so the columns may change only while the dataset is inactive.
  CheckInactive();
  columns_ = std::move(columns);
}

void MemDataSet::AddRow(std::vector<Variant> values) {
  // Pads missing values with default Variants, so AddRow({}) stores an all-null row. Ids keep
  // increasing and are never reused after a delete.
  values.resize(columns_.size());
  rows_.push_back({nextId_++, std::move(values)});
}

bool MemDataSet::IsBlob(int column) const { return IsBlobType(columns_[column].type); }

// Gives the slot's byte count without the trailing null-flag byte. A string gets one extra byte so
// it stays zero-terminated, and a blob slot holds only a pointer.
int MemDataSet::SlotSize(const Column& column) const {
  switch (column.type) {
    case ftString:
    case ftFixedChar:
      return column.size + 1;
    case ftSmallint:
    case ftWord:
    case ftBoolean:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
      return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDateTime:
      return 8;
    case ftBytes:
      return column.size;
    case ftVarBytes:
      return column.size + 2;
    default:
      return IsBlobType(column.type) ? static_cast<int>(sizeof(std::string*)) : 0;
  }
}

// Returns the pointer that AllocRecordBuffer stored through SetBlobOf.
std::string* MemDataSet::BlobOf(TRecordBuffer buffer, int column) const {
  std::string* value;
  std::memcpy(&value, buffer + offsets_[column], sizeof value);
  return value;
}

void MemDataSet::SetBlobOf(TRecordBuffer buffer, int column, std::string* value) const {
  std::memcpy(buffer + offsets_[column], &value, sizeof value);
}

// ---- open and close

void MemDataSet::InternalInitFieldDefs() {
  // Field defs are added in column order, which is what lets FieldNo() - 1 serve as the column
  // index elsewhere.
  FieldDefs().Clear();
  for (const Column& c : columns_) FieldDefs().Add(c.name, c.type, c.size);
}

void MemDataSet::InternalOpen() {
  ++openCount_;
  InternalInitFieldDefs();
  if (DefaultFields()) CreateFields();
  BindFields(true);
  offsets_.clear();
  dataSize_ = 0;
  for (const Column& c : columns_) {
    offsets_.push_back(dataSize_);
    dataSize_ += SlotSize(c) + 1;
  }
  infoOffset_ = dataSize_;
  calcOffset_ = infoOffset_ + static_cast<int>(sizeof(RecordInfo));
  bufferSize_ = calcOffset_ + CalcFieldsSize();
  // Bookmarks are the 4-byte row id.
  SetBookmarkSize(sizeof(int32_t));
  cursor_ = -1;
  cursorOpen_ = true;
}

// Only default fields are destroyed; after Close, FieldByName on them raises "not found".
void MemDataSet::InternalClose() {
  cursorOpen_ = false;
  if (DefaultFields()) DestroyFields();
}

// ---- record buffers

TRecordBuffer MemDataSet::AllocRecordBuffer() {
  // The () zero-fills the buffer, so every null flag starts at 0. Each blob column then gets its
  // own string, freed in FreeRecordBuffer.
  TRecordBuffer buffer = new char[bufferSize_]();
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
    if (IsBlob(i)) SetBlobOf(buffer, i, new std::string);
  return buffer;
}

void MemDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  // Taking the buffer by reference and nulling it makes a second call on the same variable do
  // nothing.
  if (!buffer) return;
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i)
    if (IsBlob(i)) delete BlobOf(buffer, i);
  delete[] buffer;
  buffer = nullptr;
}

// Blanks the columns without touching the record info or the calc area. Blob strings are emptied,
// not freed, because the buffer still owns them.
void MemDataSet::InternalInitRecord(TRecordBuffer buffer) {
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
    if (IsBlob(i))
      BlobOf(buffer, i)->clear();
    else
      std::memset(buffer + offsets_[i], 0, SlotSize(columns_[i]));
    buffer[offsets_[i] + SlotSize(columns_[i])] = 0;
  }
}

void MemDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(buffer + calcOffset_, 0, CalcFieldsSize());
}

// Zeroing non-blob slots first keeps shorter strings terminated and pads fixed bytes. For example,
// "ab" into a 3-byte ftBytes slot reads back as "ab\0", and "abcdefgh" into a size-5 string keeps
// "abcde" plus the zero byte.
void MemDataSet::RowToBuffer(const StoredRow& row, TRecordBuffer buffer) const {
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
    const Column& c = columns_[i];
    const Variant& v = row.values[i];
    char* slot = buffer + offsets_[i];
    if (!IsBlob(i)) std::memset(slot, 0, SlotSize(c));
    slot[SlotSize(c)] = v.IsNull() ? 0 : 1;
    if (v.IsNull()) {
      if (IsBlob(i)) BlobOf(buffer, i)->clear();
      continue;
    }
    switch (c.type) {
      case ftString:
      case ftFixedChar: {
        std::string text = v.AsString();
        std::memcpy(slot, text.data(), std::min<size_t>(text.size(), c.size));
        break;
      }
      case ftSmallint: {
        int16_t x = static_cast<int16_t>(v.AsInteger());
        std::memcpy(slot, &x, 2);
        break;
      }
      case ftWord: {
        uint16_t x = static_cast<uint16_t>(v.AsInteger());
        std::memcpy(slot, &x, 2);
        break;
      }
      case ftBoolean: {
        int16_t x = v.AsBoolean() ? 1 : 0;
        std::memcpy(slot, &x, 2);
        break;
      }
      case ftInteger:
      case ftAutoInc: {
        int32_t x = static_cast<int32_t>(v.AsInteger());
        std::memcpy(slot, &x, 4);
        break;
      }
      case ftLargeint: {
        int64_t x = v.AsInteger();
        std::memcpy(slot, &x, 8);
        break;
      }
      case ftFloat:
      case ftCurrency:
      case ftBCD: {
        double x = v.AsFloat();
        std::memcpy(slot, &x, 8);
        break;
      }
      case ftDate: {
        // The date slot holds the timestamp's day count, the time slot milliseconds since
        // midnight, and the datetime slot the total milliseconds.
        int32_t x = DateTimeToTimeStamp(v.AsDateTime()).Date;
        std::memcpy(slot, &x, 4);
        break;
      }
      case ftTime: {
        int32_t x = DateTimeToTimeStamp(v.AsDateTime()).Time;
        std::memcpy(slot, &x, 4);
        break;
      }
      case ftDateTime: {
        double x = TimeStampToMSecs(DateTimeToTimeStamp(v.AsDateTime()));
        std::memcpy(slot, &x, 8);
        break;
      }
      case ftBytes: {
        const std::string& bytes = v.AsBytes();
        std::memcpy(slot, bytes.data(), std::min<size_t>(bytes.size(), c.size));
        break;
      }
      default:
        if (IsBlob(i)) *BlobOf(buffer, i) = v.AsString();
    }
  }
  // A row fetched from storage is always a current record carrying its own id.
  RecordInfo info{row.id, bfCurrent};
  std::memcpy(buffer + infoOffset_, &info, sizeof info);
}

// A column whose null flag is 0 is skipped and stays a null Variant.
std::vector<Variant> MemDataSet::BufferToValues(TRecordBuffer buffer) const {
  std::vector<Variant> values(columns_.size());
  for (int i = 0; i < static_cast<int>(columns_.size()); ++i) {
    const Column& c = columns_[i];
    const char* slot = buffer + offsets_[i];
    if (!slot[SlotSize(c)]) continue;
    switch (c.type) {
      case ftString:
      case ftFixedChar:
        // strnlen stops at the first zero or at c.size, whichever comes first.
        values[i] = std::string(slot, strnlen(slot, c.size));
        break;
      case ftSmallint: {
        int16_t x;
        std::memcpy(&x, slot, 2);
        values[i] = x;
        break;
      }
      case ftWord: {
        uint16_t x;
        std::memcpy(&x, slot, 2);
        values[i] = x;
        break;
      }
      case ftBoolean: {
        int16_t x;
        std::memcpy(&x, slot, 2);
        values[i] = x != 0;
        break;
      }
      case ftInteger:
      case ftAutoInc: {
        int32_t x;
        std::memcpy(&x, slot, 4);
        values[i] = x;
        break;
      }
      case ftLargeint: {
        int64_t x;
        std::memcpy(&x, slot, 8);
        values[i] = x;
        break;
      }
      case ftFloat:
      case ftCurrency:
      case ftBCD: {
        double x;
        std::memcpy(&x, slot, 8);
        values[i] = x;
        break;
      }
      case ftDate: {
        TTimeStamp s;
        std::memcpy(&s.Date, slot, 4);
        values[i] = Variant::FromDateTime(TimeStampToDateTime(s));
        break;
      }
      case ftTime: {
        TTimeStamp s;
        // Fixes the day at kDateDelta so only the time part remains; 06:00 reads back as 0.25.
        s.Date = kDateDelta;
        std::memcpy(&s.Time, slot, 4);
        values[i] = Variant::FromDateTime(TimeStampToDateTime(s));
        break;
      }
      case ftDateTime: {
        double ms;
        std::memcpy(&ms, slot, 8);
        values[i] = Variant::FromDateTime(TimeStampToDateTime(MSecsToTimeStamp(ms)));
        break;
      }
      case ftBytes:
        // Reads all c.size bytes, padding zeros included.
        values[i] = Variant::FromBytes(std::string(slot, c.size));
        break;
      default:
        if (IsBlob(i)) values[i] = *BlobOf(buffer, i);
    }
  }
  return values;
}

// Loops so that next and prior skip rows the filter rejects; gmCurrent returns the row unfiltered.
// At either end the cursor parks at count or -1.
TGetResult MemDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode) {
  const int count = static_cast<int>(rows_.size());
  for (;;) {
    switch (mode) {
      case gmCurrent:
        if (cursor_ < 0 || cursor_ >= count) return grError;
        break;
      case gmNext:
        if (cursor_ >= count - 1) {
          cursor_ = count;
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
    }
    // Counts every row converted, rejected ones too. With failAfter_ at 2, two fetches pass and
    // the third throws once, leaving failAfter_ at -1. The cursor has already moved when it
    // throws.
    ++fetchCount_;
    if (failAfter_ >= 0 && failAfter_-- == 0) throw EDatabaseError("fetch failed");
    RowToBuffer(rows_[cursor_], buffer);
    CalculateFields(buffer);
    if (mode == gmCurrent || FilterAccepts(buffer)) return grOK;
  }
}

// ---- bookmarks: the row id

void MemDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, buffer + infoOffset_ + offsetof(RecordInfo, id), sizeof(int32_t));
}

void MemDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(buffer + infoOffset_ + offsetof(RecordInfo, id), data, sizeof(int32_t));
}

TBookmarkFlag MemDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return static_cast<TBookmarkFlag>(buffer[infoOffset_ + offsetof(RecordInfo, flag)]);
}

void MemDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[infoOffset_ + offsetof(RecordInfo, flag)] = static_cast<char>(flag);
}

int MemDataSet::RowIdOf(TRecordBuffer buffer) const {
  int32_t id;
  std::memcpy(&id, buffer + infoOffset_ + offsetof(RecordInfo, id), sizeof id);
  return id;
}

// Returns -1 for an id whose row was deleted.
int MemDataSet::IndexOfId(int id) const {
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
    if (rows_[i].id == id) return i;
  return -1;
}

// Resyncs cursor_ to the buffer's row; this raises if that row is gone.
void MemDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  int32_t id = RowIdOf(buffer);
  InternalGotoBookmark(&id);
}

void MemDataSet::InternalGotoBookmark(const void* bookmark) {
  if (!bookmark) return;
  int32_t id;
  std::memcpy(&id, bookmark, sizeof id);
  int index = IndexOfId(id);
  if (index < 0) throw EDatabaseError("Record not found");
  cursor_ = index;
}

// A bookmark of the wrong size, or one for a deleted row, is invalid.
bool MemDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (bookmark.size() != sizeof(int32_t)) return false;
  int32_t id;
  std::memcpy(&id, bookmark.data(), sizeof id);
  return IndexOfId(id) >= 0;
}

// Orders bookmarks by current row position, not by id. A bad or deleted bookmark counts as -1, so
// it sorts before every existing row, and two such bookmarks compare equal.
int MemDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  auto position = [this](const TBookmark& bm) {
    if (bm.size() != sizeof(int32_t)) return -1;
    int32_t id;
    std::memcpy(&id, bm.data(), sizeof id);
    return IndexOfId(id);
  };
  int pa = position(a), pb = position(b);
  return pa < pb ? -1 : pa > pb ? 1 : 0;
}

// ---- field data

bool MemDataSet::GetFieldData(TField* field, void* buffer) {
  // A null record means there is no record for this state and reads as null. A null buffer only
  // tests for nullness. Blob data is never copied here, since its contents go through
  // CreateBlobStream.
  TRecordBuffer record = RecordBufferForState();
  if (!record) return false;
  if (field->FieldKind() != fkData) return ReadCalcField(record + calcOffset_, field, buffer);
  const int column = field->FieldNo() - 1;
  const char* slot = record + offsets_[column];
  const bool notNull = slot[SlotSize(columns_[column])] != 0;
  if (notNull && buffer && !IsBlob(column)) std::memcpy(buffer, slot, field->DataSize());
  return notNull;
}

void MemDataSet::SetFieldData(TField* field, const void* buffer) {
  // The state check comes first, so browse mode raises before any buffer is touched.
  CheckFieldWriteState();
  TRecordBuffer record = RecordBufferForState();
  if (!record) return;
  if (field->FieldKind() != fkData) {
    WriteCalcField(record + calcOffset_, field, buffer);
    return;
  }
  // Validation runs before storing. A refused value leaves the slot and its flag unchanged and
  // sends no change notification.
  field->Validate(buffer);
  const int column = field->FieldNo() - 1;
  char* slot = record + offsets_[column];
  // A blob's contents change only through CreateBlobStream; a null buffer here just empties the
  // string.
  if (IsBlob(column)) {
    if (!buffer) BlobOf(record, column)->clear();
  } else if (buffer) {
    std::memcpy(slot, buffer, field->DataSize());
  }
  slot[SlotSize(columns_[column])] = buffer ? 1 : 0;
  NotifyFieldChange(field);
}

std::unique_ptr<TStream> MemDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  // Reading is allowed in any state; the write modes need edit or insert.
  if (mode != bmRead) CheckFieldWriteState();
  TRecordBuffer record = RecordBufferForState();
  if (!record || field->FieldKind() != fkData) return nullptr;
  const int column = field->FieldNo() - 1;
  std::string& value = *BlobOf(record, column);
  char& flag = record[offsets_[column] + SlotSize(columns_[column])];
  // bmWrite empties the string at once, but the null flag changes only on the first Write.
  if (mode == bmWrite) value.clear();
  return std::make_unique<BlobStream>(*this, field, value, flag);
}

// ---- editing

void MemDataSet::InternalPost() {
  // This hook throws before any row changes.
  if (failPost_) throw EDatabaseError("post failed");
  TRecordBuffer record = ActiveBuffer();
  std::vector<Variant> values = BufferToValues(record);
  // In edit mode, cursor_ must point at the edited row, which keeps its id.
  if (State() == dsEdit) {
    rows_[cursor_].values = std::move(values);
    return;
  }
  // A new record goes where it was inserted: before the record it remembers, first, or last.
  int at = static_cast<int>(rows_.size());
  if (GetBookmarkFlag(record) == bfBOF) at = 0;
  // An inserted record's info carries the id of the row it goes before. With ids [1,2,3] and that
  // id being 2, the new row (id 4) lands at index 1, giving [1,4,2,3].
  if (GetBookmarkFlag(record) == bfInserted) {
    int index = IndexOfId(RowIdOf(record));
    if (index >= 0) at = index;
  }
  rows_.insert(rows_.begin() + at, StoredRow{nextId_++, std::move(values)});
  cursor_ = at;
}

// Erases the row at cursor_; its id is never reused.
void MemDataSet::InternalDelete() { rows_.erase(rows_.begin() + cursor_); }

// -1 means the count is unknown while filtered.
int MemDataSet::GetRecordCount() { return Filtered() ? -1 : static_cast<int>(rows_.size()); }

int MemDataSet::GetRecNo() {
  TRecordBuffer record = ActiveBuffer();
  // A record that is inserted, BOF or EOF has no record number.
  if (IsEmpty() || GetBookmarkFlag(record) != bfCurrent) return -1;
  return IndexOfId(RowIdOf(record)) + 1;
}

void MemDataSet::SetRecNo(int value) {
  CheckActive();
  // Out-of-range numbers are ignored without raising.
  if (value < 1 || value > static_cast<int>(rows_.size())) return;
  int32_t id = rows_[value - 1].id;
  TBookmark bookmark(sizeof id);
  std::memcpy(bookmark.data(), &id, sizeof id);
  GotoBookmark(bookmark);
}

void MemDataSet::SetFiltered(bool on) {
  // Goes back to the first record so the active record passes the new filter.
  TDataSet::SetFiltered(on);
  if (Active()) First();
}

}  // namespace quorvel
