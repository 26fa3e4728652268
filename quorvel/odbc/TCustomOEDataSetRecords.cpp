// TCustomOEDataSet: record buffers, the row cache, fetching, bookmarks and field values.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include <quorvel/framework/DateTimeEncoding.h>
#include <quorvel/framework/TField.h>
#include <quorvel/framework/TMemoryStream.h>
#include <quorvel/framework/Text.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/TCustomOEDataSet.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/StringTrimming.h>
#include <quorvel/odbc/TOEBlobStream.h>

namespace quorvel {

namespace {

// Writes the 32-bit number into the first four bytes of a bookmark, most significant byte first.
// Because of that order, CompareBookmarks' byte-by-byte comparison ranks non-negative numbers by
// size: 1 becomes 00 00 00 01 and 256 becomes 00 00 01 00.
void PutNumber(unsigned char* bookmark, int32_t number) {
  const auto n = static_cast<uint32_t>(number);
  bookmark[0] = static_cast<unsigned char>(n >> 24);
  bookmark[1] = static_cast<unsigned char>(n >> 16);
  bookmark[2] = static_cast<unsigned char>(n >> 8);
  bookmark[3] = static_cast<unsigned char>(n);
}

// Reads the four bytes back in the same order. For example, 00 00 01 02 gives 258.
int32_t GetNumber(const unsigned char* bookmark) {
  return static_cast<int32_t>(uint32_t(bookmark[0]) << 24 | uint32_t(bookmark[1]) << 16 |
                              uint32_t(bookmark[2]) << 8 | uint32_t(bookmark[3]));
}

// Uses memcpy so that a slot inside the record buffer does not need to be aligned for T.
template <class T>
void Store(char* slot, T value) {
  std::memcpy(slot, &value, sizeof value);
}

// The framework's time stamp of an ODBC timestamp; false when its parts are out of range.
bool ToFrameworkTimeStamp(const SQL_TIMESTAMP_STRUCT& ts, TTimeStamp& result) {
  // The ODBC fraction counts billionths of a second, so 123456789 becomes 123 ms.
  const int msec = static_cast<int>(ts.fraction / 1000000);
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(ts.year, ts.month, ts.day, date) ||
      !TryEncodeTime(ts.hour, ts.minute, ts.second, msec, time))
    return false;
  // The date part is the encoded day count shifted by kDateDelta, the offset the framework's time
  // stamps use.
  result.Date = static_cast<int32_t>(date) + kDateDelta;
  // Milliseconds since midnight. For example, 01:02:03.004 gives ((1*60+2)*60+3)*1000+4 = 3723004.
  result.Time = ((ts.hour * 60 + ts.minute) * 60 + ts.second) * 1000 + msec;
  return true;
}

}  // namespace

// ---- record buffers

TOERecInfo* TCustomOEDataSet::GetRecInfo(TRecordBuffer buffer) const {
  // The record info sits at recInfoOffset_ inside every buffer, so this cast is only valid on
  // buffers made by AllocRecordBuffer.
  return reinterpret_cast<TOERecInfo*>(buffer + recInfoOffset_);
}

// Allocates bufferSize_ bytes and gives each buffer its own blob streams, blob-written flags and
// bookmark array. FreeRecordBuffer releases all of these. Record-info fields set before
// InternalInitRecord and ClearCalcFields are re-set afterwards to their start values.
TRecordBuffer TCustomOEDataSet::AllocRecordBuffer() {
  Trace("TCustomOEDataSet.AllocRecordBuffer");
  TRecordBuffer buffer = new char[bufferSize_];
  TOERecInfo* info = GetRecInfo(buffer);
  *info = TOERecInfo{};
  // The extra null entry ends the array, so FreeRecordBuffer can walk it without knowing
  // blobCount_.
  info->blobs = new TMemoryStream*[blobCount_ + 1]();  // null-terminated
  for (int i = 0; i < blobCount_; ++i) info->blobs[i] = new TMemoryStream;
  info->blobWritten = new bool[blobCount_ + 1]();
  for (const TSlot& slot : slots_)
    if (slot.blob >= 0) Store<int32_t>(buffer + slot.offset, slot.blob);
  // Allocates at least one byte even when BookmarkSize is zero.
  const int bookmarkSize = std::max(BookmarkSize(), 1);
  info->bookmark = new unsigned char[bookmarkSize]();
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  info->bookmarkFlag = bfInserted;
  info->updateStatus = 0;
  info->cachePosition = -1;
  return buffer;
}

// A null buffer is ignored. The caller's pointer is set to null, so a second call does nothing.
void TCustomOEDataSet::FreeRecordBuffer(TRecordBuffer& buffer) {
  Trace("TCustomOEDataSet.FreeRecordBuffer");
  if (!buffer) return;
  TOERecInfo* info = GetRecInfo(buffer);
  // Stops at the terminating null entry, or at once if the array itself is null.
  for (TMemoryStream** stream = info->blobs; stream && *stream; ++stream) delete *stream;
  delete[] info->blobs;
  delete[] info->blobWritten;
  delete[] info->bookmark;
  delete[] buffer;
  buffer = nullptr;
}

// A null flag of 0 means null and 1 means a value, as RowToBuffer and GetFieldData read it. A blob
// slot only gets an empty, unwritten stream and a null flag, which keeps its stored stream index.
// Any other slot is zeroed whole.
void TCustomOEDataSet::InternalInitRecord(TRecordBuffer buffer) {
  for (const TSlot& slot : slots_) {
    if (slot.blob >= 0) {
      GetRecInfo(buffer)->blobs[slot.blob]->Clear();
      GetRecInfo(buffer)->blobWritten[slot.blob] = false;
      *NullFlag(buffer, slot) = 0;
    } else {
      std::memset(buffer + slot.offset, 0, slot.size);
    }
  }
  // Every byte-length entry is 4 bytes wide, so all bytesCount_ of them are cleared together.
  std::memset(buffer + lengthsOffset_, 0, 4 * static_cast<size_t>(bytesCount_));
}

// Entry slot.length of the length table: for slot.length 2 it reads bytes 8 to 11 past
// lengthsOffset_.
int32_t TCustomOEDataSet::BytesLength(TRecordBuffer buffer, const TSlot& slot) const {
  int32_t length = 0;
  std::memcpy(&length, buffer + lengthsOffset_ + 4 * slot.length, 4);
  return length;
}

void TCustomOEDataSet::SetBytesLength(TRecordBuffer buffer, const TSlot& slot,
                                      int32_t length) const {
  std::memcpy(buffer + lengthsOffset_ + 4 * slot.length, &length, 4);
}

void TCustomOEDataSet::ClearCalcFields(TRecordBuffer buffer) {
  std::memset(CalcArea(buffer), 0, CalcFieldsSize());
}

void TCustomOEDataSet::GetBookmarkData(TRecordBuffer buffer, void* data) {
  std::memcpy(data, GetRecInfo(buffer)->bookmark, BookmarkSize());
}

void TCustomOEDataSet::SetBookmarkData(TRecordBuffer buffer, const void* data) {
  std::memcpy(GetRecInfo(buffer)->bookmark, data, BookmarkSize());
}

TBookmarkFlag TCustomOEDataSet::GetBookmarkFlag(TRecordBuffer buffer) {
  return GetRecInfo(buffer)->bookmarkFlag;
}

void TCustomOEDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  GetRecInfo(buffer)->bookmarkFlag = flag;
}

// Copies blob contents, slot bytes, byte lengths and calculated fields. The bookmark and its flag
// are copied only on request. updateStatus and cachePosition of the target are left as they were.
void TCustomOEDataSet::CopyRecord(TRecordBuffer source, TRecordBuffer target, bool withBookmark) {
  Trace("TCustomOEDataSet.CopyRecord");
  TOERecInfo* from = GetRecInfo(source);
  TOERecInfo* to = GetRecInfo(target);
  for (const TSlot& slot : slots_) {
    if (slot.blob >= 0) {
      // Copies the stream's content, not the pointer, so each buffer keeps owning its own streams.
      to->blobs[slot.blob]->LoadFromStream(*from->blobs[slot.blob]);
      to->blobWritten[slot.blob] = from->blobWritten[slot.blob];
      *NullFlag(target, slot) = *NullFlag(source, slot);
    } else {
      std::memcpy(target + slot.offset, source + slot.offset, slot.size);
    }
  }
  std::memcpy(target + lengthsOffset_, source + lengthsOffset_,
              4 * static_cast<size_t>(bytesCount_));
  if (withBookmark) {
    std::memcpy(to->bookmark, from->bookmark, BookmarkSize());
    to->bookmarkFlag = from->bookmarkFlag;
  }
  std::memcpy(CalcArea(target), CalcArea(source), CalcFieldsSize());
}

// The row cache does its own navigation, so with the cache on the statement is treated as
// non-scrollable.
bool TCustomOEDataSet::Scrollable() const {
  return !cached_ && stmt_->CursorType() != SQL_CURSOR_FORWARD_ONLY;
}

// Fills a buffer from row 'row' of the statement's current rowset, with slot i taken from column
// i+1. A column counts as null when the driver reports it null or ignored.
void TCustomOEDataSet::RowToBuffer(int row, TRecordBuffer buffer) {
  const TStringTrimming trimming = stmt_->StringTrimming();
  for (size_t i = 0; i < slots_.size(); ++i) {
    const TSlot& slot = slots_[i];
    const int column = static_cast<int>(i) + 1;
    char* value = buffer + slot.offset;
    bool isNull = stmt_->ColNull(column, row) || stmt_->ColIgnore(column, row);
    switch (slot.type) {
      case ftMemo:
      case ftBlob: {
        TMemoryStream& stream = *GetRecInfo(buffer)->blobs[slot.blob];
        GetRecInfo(buffer)->blobWritten[slot.blob] = false;
        TMemoryStream* source = nullptr;
        // A deferred blob is read when a stream asks for it, after positioning on its row;
        // without that (forward-only cursor, row cache) it is read while its row is current.
        const bool deferred = stmt_->BlobDeferral() && Scrollable();
        if (!deferred) {
          // A rowset of one row reads the column stream through the form without a row index.
          source =
              stmt_->RowSetSize() == 1 ? stmt_->ColStream(column) : stmt_->ColStream(column, row);
          // With deferral on but no scrollable cursor, nullness is read again after the stream,
          // through the single-row form.
          if (stmt_->BlobDeferral() && stmt_->RowSetSize() == 1) isNull = stmt_->ColNull(column);
        }
        // When there is no source, the stream stays empty. For a deferred blob, CreateBlobStream
        // loads it later.
        if (source)
          stream.LoadFromStream(*source);
        else
          stream.Clear();
        break;
      }
      case ftString: {
        // A text never spills into the next slot.
        const std::string text = TrimmedText(stmt_->ColString(column, row), trimming);
        // Two bytes are held back. For example, slot.size 12 keeps at most 10 characters, with the
        // terminator at index 10.
        const size_t n = std::min(text.size(), static_cast<size_t>(slot.size - 2));
        std::memcpy(value, text.data(), n);
        value[n] = 0;
        break;
      }
      case ftSmallint:
        // Narrowed to 16 bits, so a wider value is cut down to its low bits.
        Store(value, static_cast<int16_t>(stmt_->ColInteger(column, row)));
        break;
      case ftWord:
      case ftBoolean:
        Store(value, static_cast<uint16_t>(stmt_->ColInteger(column, row)));
        break;
      case ftInteger:
        Store(value, stmt_->ColInteger(column, row));
        break;
      case ftLargeint:
        Store(value, stmt_->ColInt64(column, row));
        break;
      case ftFloat:
        Store(value, stmt_->ColDouble(column, row));
        break;
      case ftDate:
      case ftTime:
      case ftDateTime: {
        TTimeStamp stamp{0, kDateDelta};  // date-time 0
        bool valid = true;
        // A null value keeps the default stamp; only a non-null one is converted.
        if (!isNull) valid = ToFrameworkTimeStamp(stmt_->ColTimeStamp(column, row), stamp);
        std::memset(value, 0, 8);
        if (!valid) {
          // A value the framework's encodings cannot hold reads as null.
          *NullFlag(buffer, slot) = 0;
          // The continue skips the null-flag assignment at the end of the loop, so the 0 written
          // just above stays.
          continue;
        }
        // A date slot keeps the day number, a time slot keeps milliseconds since midnight, and a
        // date-time slot keeps TimeStampToMSecs of the whole stamp.
        if (slot.type == ftDate)
          Store(value, stamp.Date);
        else if (slot.type == ftTime)
          Store(value, stamp.Time);
        else
          Store(value, TimeStampToMSecs(stamp));
        break;
      }
      case ftBytes: {
        // As many bytes as the driver returned, never more than the slot holds.
        std::memset(value, 0, slot.size - 1);
        // For example, if the driver returns 20 bytes for a slot of size 17, 16 are kept and the
        // length becomes 16. A size of zero or below, or no memory, stores length 0.
        const SQLLEN size = stmt_->ColSize(column, row);
        const void* memory = stmt_->ColMemory(column, row);
        const size_t n = size > 0 && memory ? std::min<size_t>(size, slot.size - 1) : 0;
        if (n > 0) std::memcpy(value, memory, n);
        SetBytesLength(buffer, slot, static_cast<int32_t>(n));
        break;
      }
      default:
        break;
    }
    *NullFlag(buffer, slot) = isNull ? 0 : 1;
  }
}

// FieldNo counts from 1, so field 3 uses slots_[2]. Any number outside 1 to slots_.size() gives
// null.
const TCustomOEDataSet::TSlot* TCustomOEDataSet::SlotOf(const TField* field) const {
  const int n = field->FieldNo();
  return n >= 1 && n <= static_cast<int>(slots_.size()) ? &slots_[n - 1] : nullptr;
}

// ---- the row cache

TRecordBuffer TCustomOEDataSet::NewCacheRecord() {
  // Numbers come from recordCounter_, so the nth record fetched into an untouched cache carries
  // number n. CacheIndexOf relies on this for its direct lookup.
  TRecordBuffer record = AllocRecordBuffer();
  TOERecInfo* info = GetRecInfo(record);
  PutNumber(info->bookmark, ++recordCounter_);
  info->bookmarkFlag = bfInserted;
  info->updateStatus = 0;
  info->cachePosition = -1;
  return record;
}

// A negative count fetches everything; otherwise fetching goes on until the cache holds count
// records. Each fetch adds a whole rowset, so the cache can pass count. For example, count 10 with
// rowsets of 4 stops at 12.
void TCustomOEDataSet::FetchIntoCache(int count) {
  if (allFetched_) return;
  while (count < 0 || static_cast<int>(cache_.size()) < count) {
    if (!stmt_->FetchNext()) break;
    const int rows = stmt_->NumRowsFetched();
    if (rows == 0) break;
    for (int row = 1; row <= rows; ++row) {
      cache_.push_back(NewCacheRecord());
      RowToBuffer(row, cache_.back());
    }
  }
  // Only a shortfall marks the end. If 7 rows remain when 10 are asked for, allFetched_ becomes
  // true. If the rows run out exactly at count, the flag stays false until a later call fetches
  // nothing.
  allFetched_ = count < 0 || static_cast<int>(cache_.size()) < count;
}

// Sets cachePos_ counting from 1, where 0 means before the first record and size+1 means past the
// last. A negative a counts from the end. With 5 records, -1 gives 5, -7 gives 0, 8 gives 6 and 0
// gives 0. Returns whether the position is on a record.
bool TCustomOEDataSet::GoTo(int a) {
  if (a < 0) {
    FetchIntoCache(-1);
    const int c = static_cast<int>(cache_.size());
    cachePos_ = c >= -a ? a + c + 1 : 0;
  } else {
    if (static_cast<int>(cache_.size()) < a) FetchIntoCache(a);
    const int c = static_cast<int>(cache_.size());
    cachePos_ = c < a ? c + 1 : a;
  }
  return cachePos_ >= 1 && cachePos_ <= static_cast<int>(cache_.size());
}

// Kind codes: 1 next, 2 first, 3 last, 4 prior, 5 absolute n, and 8 the record whose bookmark
// number is n. Any other code leaves the position unchanged.
bool TCustomOEDataSet::FetchCache(int kind, int n) {
  Trace("TCustomOEDataSet.FetchCache");
  switch (kind) {
    case 1:
      GoTo(cachePos_ + 1);
      break;
    case 2:
      GoTo(1);
      break;
    case 3:
      GoTo(-1);
      break;
    case 4:
      // From position 1, this moves to 0, before the first record. At 0 it stays there.
      if (cachePos_ > 0) GoTo(cachePos_ - 1);
      break;
    case 5:
      GoTo(n);
      break;
    case 8: {
      unsigned char bookmark[4];
      PutNumber(bookmark, n);
      const int index = CacheIndexOf(bookmark);
      // A number not in the cache throws instead of returning false.
      if (index < 0) throw EQuorvel("Bookmark not found in cache.");
      cachePos_ = index + 1;
      break;
    }
    default:
      break;
  }
  return cachePos_ >= 1 && cachePos_ <= static_cast<int>(cache_.size());
}

// Tries position n-1 directly, then searches the whole cache. Returns -1 when no record carries
// the number.
int TCustomOEDataSet::CacheIndexOf(const unsigned char* bookmark) const {
  const int32_t n = GetNumber(bookmark);
  // Record numbers follow the cache order until records are inserted or removed.
  if (n >= 1 && n <= static_cast<int>(cache_.size()) &&
      GetNumber(GetRecInfo(cache_[n - 1])->bookmark) == n)
    return n - 1;
  auto found = std::find_if(cache_.begin(), cache_.end(), [&](TRecordBuffer record) {
    return GetNumber(GetRecInfo(record)->bookmark) == n;
  });
  return found == cache_.end() ? -1 : static_cast<int>(found - cache_.begin());
}

// Position 0 or a position past the end throws.
TRecordBuffer TCustomOEDataSet::CurrentCacheRecord() const {
  if (cachePos_ < 1 || cachePos_ > static_cast<int>(cache_.size()))
    throw EQuorvel("Current record not found in cache.");
  return cache_[cachePos_ - 1];
}

bool TCustomOEDataSet::FetchFirst() {
  if (cached_) return FetchCache(2, 0);
  // cursorMoved_ tells InternalFirst that the cursor has left its place before the first row.
  cursorMoved_ = true;
  return stmt_->FetchFirst();
}

bool TCustomOEDataSet::FetchNext() {
  if (cached_) return FetchCache(1, 0);
  cursorMoved_ = true;
  return stmt_->FetchNext();
}

bool TCustomOEDataSet::FetchLast() {
  if (cached_) return FetchCache(3, 0);
  cursorMoved_ = true;
  return stmt_->FetchLast();
}

bool TCustomOEDataSet::FetchPrev() {
  if (cached_) return FetchCache(4, 0);
  cursorMoved_ = true;
  return stmt_->FetchPrior();
}

bool TCustomOEDataSet::FetchAbsolute(int n) {
  if (cached_) return FetchCache(5, n);
  cursorMoved_ = true;
  return stmt_->FetchAbsolute(n);
}

bool TCustomOEDataSet::CursorBookmarks() const {
  // Requires a scrollable cursor and the driver's SQL_CA1_BOOKMARK capability.
  return Scrollable() && (stmt_->CursorCapabilities() & SQL_CA1_BOOKMARK);
}

bool TCustomOEDataSet::FetchBookmark(const void* bookmark) {
  // A cache bookmark is the record's 4-byte number.
  if (cached_) return FetchCache(8, GetNumber(static_cast<const unsigned char*>(bookmark)));
  if (!CursorBookmarks()) throw EQuorvel("The cursor offers no bookmarks.");
  cursorMoved_ = true;
  return stmt_->FetchBookmark(bookmark);
}

// With the cache on, FetchLast pulls every remaining row through FetchIntoCache(-1).
// CursorPosChanged then marks the position as out of step.
void TCustomOEDataSet::FetchAll() {
  Trace("TCustomOEDataSet.FetchAll");
  if (allFetched_) return;
  CheckBrowseMode();
  FetchLast();
  CursorPosChanged();
}

// ---- getting records

TBookmark TCustomOEDataSet::CurrentBookmark() {
  // Without the cache, the statement supplies the bookmark; with it, the bookmark is the current
  // record's 4-byte number.
  if (!cached_) return stmt_->GetBookmark();
  TBookmark bookmark(4);
  std::memcpy(bookmark.data(), GetRecInfo(CurrentCacheRecord())->bookmark, 4);
  return bookmark;
}

// An empty bookmark is never deleted. The search is linear.
bool TCustomOEDataSet::IsDeleted(const TBookmark& bookmark) const {
  return !bookmark.empty() && std::find(deletedBookmarks_.begin(), deletedBookmarks_.end(),
                                        bookmark) != deletedBookmarks_.end();
}

// Compares only the first min(bookmark size, BookmarkSize) bytes. The first matching copy wins.
TRecordBuffer TCustomOEDataSet::FindSavedCopy(const TBookmark& bookmark) const {
  if (bookmark.empty()) return nullptr;
  const size_t n = std::min(bookmark.size(), static_cast<size_t>(BookmarkSize()));
  for (TRecordBuffer copy : savedCopies_)
    if (std::memcmp(GetRecInfo(copy)->bookmark, bookmark.data(), n) == 0) return copy;
  return nullptr;
}

// The source is chosen in this order: the current cache record, then a saved copy with this
// bookmark, then row 1 of the statement's rowset. In the last case the bookmark is zeroed and then
// overwritten with as many given bytes as fit.
void TCustomOEDataSet::FillBuffer(TRecordBuffer buffer, const TBookmark& bookmark) {
  if (cached_) {
    CopyRecord(CurrentCacheRecord(), buffer, true);
  } else if (TRecordBuffer copy = FindSavedCopy(bookmark)) {
    CopyRecord(copy, buffer, true);
  } else {
    RowToBuffer(1, buffer);
    TOERecInfo* info = GetRecInfo(buffer);
    std::memset(info->bookmark, 0, BookmarkSize());
    if (!bookmark.empty())
      std::memcpy(info->bookmark, bookmark.data(),
                  std::min(bookmark.size(), static_cast<size_t>(BookmarkSize())));
    info->updateStatus = 0;
    info->cachePosition = -1;
  }
}

// gmCurrent checks the active buffer, and gmNext and gmPrior step until a row is accepted. On
// success the buffer is filled, marked current and calculated.
TGetResult TCustomOEDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode) {
  Trace("TCustomOEDataSet.GetRecord");
  TGetResult result = grOK;
  if (mode == gmCurrent) {
    if (TRecordBuffer active = ActiveBuffer()) {
      const TOERecInfo* info = GetRecInfo(active);
      if (info->bookmarkFlag == bfBOF || info->bookmarkFlag == bfEOF)
        result = grError;
      else if (!deletedBookmarks_.empty() &&
               IsDeleted(TBookmark(info->bookmark, info->bookmark + BookmarkSize())))
        result = grError;
      else if (!cached_ && info->updateStatus == usDeleted)
        result = grError;
    }
    // An empty cache always fails, whatever the active buffer holds.
    if (cached_ && cache_.empty()) result = grError;
  } else if (mode == gmNext || mode == gmPrior) {
    // A forward-only cursor cannot go back: an error, and the buffer stays as it is.
    if (mode == gmPrior && !cached_ && stmt_->CursorType() == SQL_CURSOR_FORWARD_ONLY)
      return grError;
    for (;;) {
      if (!(mode == gmNext ? FetchNext() : FetchPrev())) {
        result = mode == gmNext ? grEOF : grBOF;
        break;
      }
      const TBookmark bookmark = CurrentBookmark();
      // Without the cache, rows the driver marks invalid and deleted bookmarks are skipped. In
      // every mode the filter can skip a row.
      if (!cached_ && (!stmt_->RowValid(1) || IsDeleted(bookmark))) continue;
      if (AcceptRow(bookmark)) break;
    }
  } else {
    result = grError;
  }
  // On failure the buffer is reset to a blank inserted record. A null buffer returns the result
  // without filling anything.
  if (result != grOK || !buffer) {
    if (buffer) {
      InternalInitRecord(buffer);
      ClearCalcFields(buffer);
      GetRecInfo(buffer)->bookmarkFlag = bfInserted;
    }
    return result;
  }
  const TBookmark bookmark = CurrentBookmark();
  // With no bookmark there is no row to read again, so the active buffer's content stands in.
  if (bookmark.empty() && mode == gmCurrent) {
    if (TRecordBuffer active = ActiveBuffer(); active && active != buffer)
      CopyRecord(active, buffer, true);
    return grOK;
  }
  FillBuffer(buffer, bookmark);
  GetRecInfo(buffer)->bookmarkFlag = bfCurrent;
  CalculateFields(buffer);
  return grOK;
}

bool TCustomOEDataSet::GetCurrentRecord(TRecordBuffer buffer) {
  Trace("TCustomOEDataSet.GetCurrentRecord");
  return GetRecord(buffer, gmCurrent) == grOK;
}

// Accepts every row unless filtering or a find is under way and a handler is set. The row is built
// in filterBuffer_ under dsFilter, so field reads in the handler see that buffer. A handler's
// exception goes to InternalHandleException; any other exception restores the state and is
// rethrown.
bool TCustomOEDataSet::AcceptRow(const TBookmark& bookmark) {
  if (!Filtered() && !inFind_) return true;
  bool accept = true;
  if (!OnFilterRecord()) return accept;
  const TDataSetState saved = SetTempState(dsFilter);
  try {
    FillBuffer(filterBuffer_, bookmark);
    GetRecInfo(filterBuffer_)->bookmarkFlag = bfCurrent;
    CalculateFields(filterBuffer_);
    try {
      OnFilterRecord()(*this, accept);
    } catch (...) {
      InternalHandleException();
    }
  } catch (...) {
    RestoreState(saved);
    throw;
  }
  RestoreState(saved);
  return accept;
}

// ---- cursor positioning

void TCustomOEDataSet::InternalFirst() {
  Trace("TCustomOEDataSet.InternalFirst");
  // A cursor that has not moved since it was executed is before the first row already; a
  // forward-only one could not go there again.
  if (!cached_ && !cursorMoved_) return;
  // First then prior leaves the cursor before the first row, so the next gmNext returns row 1. In
  // the cache, GoTo(1) then GoTo(0) leaves cachePos_ at 0.
  FetchFirst();
  FetchPrev();
}

void TCustomOEDataSet::InternalLast() {
  Trace("TCustomOEDataSet.InternalLast");
  // Last then next leaves the cursor past the end, so gmPrior returns the last row. With 5 cached
  // records, cachePos_ ends at 6.
  FetchLast();
  FetchNext();
}

void TCustomOEDataSet::InternalGotoBookmark(const void* bookmark) {
  Trace("TCustomOEDataSet.InternalGotoBookmark");
  if (bookmark) FetchBookmark(bookmark);
}

void TCustomOEDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  Trace("TCustomOEDataSet.InternalSetToRecord");
  // Without bookmarks the cursor stays where it is: a forward-only one is on the last row
  // it fetched, the only record it can be on. Generated row operations find the row by its
  // key.
  if (!cached_ && !CursorBookmarks()) return;
  // In the cache this needs the buffer's number to be present, or FetchCache throws.
  InternalGotoBookmark(GetRecInfo(buffer)->bookmark);
}

// Only emptiness is checked; the bookmark is not looked up in the data.
bool TCustomOEDataSet::BookmarkValid(const TBookmark& bookmark) { return !bookmark.empty(); }

int TCustomOEDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  Trace("TCustomOEDataSet.CompareBookmarks");
  if (a.empty() && b.empty()) return 0;
  // When just one bookmark is empty, the result is 1 whichever side is empty.
  if (a.empty() || b.empty()) return 1;
  const size_t n = std::min(a.size(), b.size());
  // With cache numbers this orders by record number: 00 00 00 02 ranks before 00 00 00 0A.
  // Bookmarks that match over the shorter length compare as equal.
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  return 0;
}

int TCustomOEDataSet::GetRecNo() {
  Trace("TCustomOEDataSet.GetRecNo");
  if (!cached_) return TDataSet::GetRecNo();
  CheckActive();
  // UpdateCursorPos first moves the cache position to the active record, so the number returned is
  // that record's.
  UpdateCursorPos();
  return cachePos_;
}

void TCustomOEDataSet::SetRecNo(int value) {
  Trace("TCustomOEDataSet.SetRecNo");
  // Without the cache, setting a record number does nothing.
  if (!cached_) return;
  CheckActive();
  UpdateCursorPos();
  if (value != cachePos_) MoveAbsolute(value);
}

// An empty dataset returns true without moving. When the absolute move fails, the cursor steps
// back onto a record. With 5 cached records, n 9 lands at 6 and FetchPrev brings it to 5; n 0
// lands at 0 and FetchNext brings it to 1.
bool TCustomOEDataSet::MoveAbsolute(int n) {
  Trace("TCustomOEDataSet.MoveAbsolute");
  if (IsEmpty()) return true;
  CheckBrowseMode();
  DoBeforeScroll();
  bool found = FetchAbsolute(n);
  if (!found) found = n <= 0 ? FetchNext() : FetchPrev();
  Resync(found, true);
  DoAfterScroll();
  return found;
}

void TCustomOEDataSet::SetBlockReadSize(int size) {
  Trace("TCustomOEDataSet.SetBlockReadSize");
  CheckActive();
  // Only a negative size does anything beyond the active check: it advances one record.
  if (size < 0) Next();
}

// ---- field values

TRecordBuffer TCustomOEDataSet::GetActiveRecBuf() const {
  // The dataset's state is checked first, then the locating or applying mode, then the state again
  // for plain browsing and old values.
  switch (State()) {
    case dsInactive:
      return nullptr;
    // The buffer under calculation or test wins over the locate buffer: while locating,
    // filters and calculated fields still read the row they are given.
    case dsCalcFields:
    case dsInternalCalc:
      return CalcBuffer();
    case dsFilter:
      return filterBuffer_;
    default:
      break;
  }
  if (activeBufferMode_ == abLocating) return locateBuffer_;
  if (activeBufferMode_ == abApplying) {
    // The record being applied; its old values are its saved copy (an unmodified or
    // inserted record is its own).
    TRecordBuffer record = nullptr;
    // A valid cache index takes priority over a saved-copy index. If neither index is in range,
    // the result is null.
    if (applyCacheIndex_ >= 0 && applyCacheIndex_ < static_cast<int>(cache_.size()))
      record = cache_[applyCacheIndex_];
    else if (applySavedIndex_ >= 0 && applySavedIndex_ < static_cast<int>(savedCopies_.size()))
      record = savedCopies_[applySavedIndex_];
    // Old values of a cache record come from its saved copy when one exists; otherwise the record
    // itself is used.
    if (record && State() == dsOldValue && applyCacheIndex_ >= 0)
      if (TRecordBuffer copy = SavedCopyOf(record)) return copy;
    return record;
  }
  switch (State()) {
    case dsBrowse:
      // An empty dataset in browse mode gives null, so GetFieldData reports no value.
      return IsEmpty() ? nullptr : ActiveBuffer();
    case dsOldValue:
      return oldValuesBuffer_;
    default:
      return ActiveBuffer();
  }
}

// Returns true when the field holds a value. A null buffer only asks about nullness. Blob slots
// are never copied, because their bytes are a stream index.
bool TCustomOEDataSet::GetFieldData(TField* field, void* buffer) {
  TRecordBuffer record = GetActiveRecBuf();
  if (!record) return false;
  if (field->FieldKind() != fkData) return ReadCalcField(CalcArea(record), field, buffer);
  const TSlot* slot = SlotOf(field);
  if (!slot) return false;
  if (buffer && slot->blob < 0)
    std::memcpy(buffer, record + slot->offset, std::min(field->DataSize(), slot->size - 1));
  return *NullFlag(record, *slot) != 0;
}

void TCustomOEDataSet::SetFieldData(TField* field, const void* buffer) {
  Trace("TCustomOEDataSet.SetFieldData");
  switch (State()) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
      break;
    default:
      // Writing is refused in every other state, including dsBrowse.
      throw EQuorvel("DataSet not in edit or insert mode.");
  }
  TRecordBuffer record = GetActiveRecBuf();
  if (!record) return;
  if (field->FieldKind() != fkData) {
    WriteCalcField(CalcArea(record), field, buffer);
  } else {
    const TSlot* slot = SlotOf(field);
    if (!slot) return;
    // Validation runs before anything in the record changes.
    field->Validate(buffer);
    // A null buffer writes no bytes, marks the slot null and sets any byte length to 0.
    if (buffer && slot->blob < 0)
      std::memcpy(record + slot->offset, buffer, std::min(field->DataSize(), slot->size - 1));
    // A blob is marked written even when it is set to null.
    if (slot->blob >= 0) GetRecInfo(record)->blobWritten[slot->blob] = true;
    // A binary value written through its field is as long as the field.
    if (slot->length >= 0)
      SetBytesLength(record, *slot, buffer ? std::min(field->DataSize(), slot->size - 1) : 0);
    *NullFlag(record, *slot) = buffer ? 1 : 0;
  }
  // Notifies only after the record is fully updated, including for calculated fields.
  NotifyFieldChange(field);
}

// Falls back to the active buffer when no record is current for the state. A field without a blob
// slot goes to the base class. A mode other than bmRead needs an editing state, or it throws.
std::unique_ptr<TStream> TCustomOEDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  Trace("TCustomOEDataSet.CreateBlobStream");
  TRecordBuffer record = GetActiveRecBuf();
  if (!record) record = ActiveBuffer();
  const TSlot* slot = SlotOf(field);
  if (!record || !slot || slot->blob < 0) return TDataSet::CreateBlobStream(field, mode);
  if (mode != bmRead && State() != dsEdit && State() != dsInsert && State() != dsSetKey &&
      State() != dsCalcFields && State() != dsFilter && State() != dsNewValue &&
      State() != dsInternalCalc)
    throw EQuorvel("DataSet not in edit or insert mode.");
  TMemoryStream& stream = *GetRecInfo(record)->blobs[slot->blob];
  unsigned char* flag = NullFlag(record, *slot);
  // A deferred blob still marked null is read by moving the cursor to its record. A column that
  // really is null keeps flag 0, so it is read again on each call.
  if (stmt_->BlobDeferral() && Scrollable() && *flag == 0) {
    InternalSetToRecord(record);
    if (TMemoryStream* source = stmt_->ColStream(field->FieldNo())) stream.LoadFromStream(*source);
    *flag = stmt_->ColNull(field->FieldNo()) ? 0 : 1;
  }
  if (mode != bmRead) GetRecInfo(record)->blobWritten[slot->blob] = true;
  // bmWrite starts from an empty stream; other modes keep the content and start reading at
  // position 0.
  if (mode == bmWrite) stream.Clear();
  stream.SetPosition(0);
  return std::make_unique<TOEBlobStream>(*this, *field, stream, flag);
}

}  // namespace quorvel
