// TCustomOEDataSet: posting, deleting and refreshing records through the statement's row
// operations, old values, the update object and cached updates.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include <quorvel/framework/DateTimeEncoding.h>
#include <quorvel/framework/TField.h>
#include <quorvel/framework/TMemoryStream.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/TCustomOEDataSet.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TOEUpdateObject.h>

namespace quorvel {

namespace {

// Reads a T out of a record slot by copying its bytes, so a value can be read at any offset in the
// record buffer without an aligned pointer cast.
template <class T>
T Load(const char* slot) {
  T value;
  std::memcpy(&value, slot, sizeof value);
  return value;
}

// The statement's timestamp of a time stamp of the framework.
TSqlTimeStamp ToSqlTimeStamp(const TTimeStamp& stamp) {
  // A date before day 1, or a time outside one day, gives kZeroTimeStamp instead of decoded
  // fields.
  if (stamp.Date < 1 || stamp.Time < 0 || stamp.Time >= kMSecsPerDay) return kZeroTimeStamp;
  int year = 0, month = 0, day = 0;
  // Only the date part is decoded here; the time of day is split from the milliseconds below.
  DecodeDate(TimeStampToDateTime(TTimeStamp{0, stamp.Date}), year, month, day);
  const int32_t ms = stamp.Time;
  TSqlTimeStamp ts{};
  ts.year = static_cast<SQLSMALLINT>(year);
  ts.month = static_cast<SQLUSMALLINT>(month);
  ts.day = static_cast<SQLUSMALLINT>(day);
  // Worked example: ms = 45296789 gives hour 12, minute 34 (754 % 60), second 56 (45296 % 60) and
  // fraction 789000000, the ODBC fraction being in nanoseconds.
  ts.hour = static_cast<SQLUSMALLINT>(ms / 3600000);
  ts.minute = static_cast<SQLUSMALLINT>(ms / 60000 % 60);
  ts.second = static_cast<SQLUSMALLINT>(ms / 1000 % 60);
  ts.fraction = static_cast<SQLUINTEGER>(ms % 1000) * 1000000u;
  return ts;
}

// Every kind other than insert and delete, modify included, maps to the update flag.
SQLUSMALLINT RowFlag(TUpdateKind kind) {
  switch (kind) {
    case ukInsert:
      return roInsert;
    case ukDelete:
      return roDelete;
    default:
      return roUpdate;
  }
}

// Restores a value on every way out of a scope.
template <class T>
class TRestore {
 public:
  // Saves the target's current value, then sets the new one. The destructor puts the saved value
  // back, including when an exception leaves the scope. Copying is deleted, so the value is
  // restored exactly once.
  TRestore(T& target, T value) : target_(target), saved_(target) { target_ = value; }
  ~TRestore() { target_ = saved_; }
  TRestore(const TRestore&) = delete;
  TRestore& operator=(const TRestore&) = delete;

 private:
  T& target_;
  T saved_;
};

}  // namespace

// ---- old values

void TCustomOEDataSet::DoBeforeEdit() {
  // Snapshots the active record into oldValuesBuffer_ before the edit starts. InternalCancel
  // restores from it, and UpdateRecords passes it as the old record for key checks and
  // unchanged-column detection.
  if (TRecordBuffer active = ActiveBuffer()) CopyRecord(active, oldValuesBuffer_, true);
  TDataSet::DoBeforeEdit();
}

void TCustomOEDataSet::DoBeforeDelete() {
  // Snapshots the record about to be deleted, in the same way as DoBeforeEdit.
  if (TRecordBuffer active = ActiveBuffer()) CopyRecord(active, oldValuesBuffer_, true);
  TDataSet::DoBeforeDelete();
}

// Blanks the old values after a cancel, delete or post, so the next edit does not start from stale
// values. Nothing happens when the buffer was never allocated.
void TCustomOEDataSet::ResetOldValues() {
  if (!oldValuesBuffer_) return;
  InternalInitRecord(oldValuesBuffer_);
  ClearCalcFields(oldValuesBuffer_);
}

void TCustomOEDataSet::InternalCancel() {
  // The values read come back; a cursor without bookmarks could not read the row again.
  if (State() == dsEdit)
    if (TRecordBuffer active = ActiveBuffer()) CopyRecord(oldValuesBuffer_, active, false);
}

void TCustomOEDataSet::DoAfterCancel() {
  ResetOldValues();
  TDataSet::DoAfterCancel();
}

void TCustomOEDataSet::DoAfterDelete() {
  ResetOldValues();
  TDataSet::DoAfterDelete();
}

void TCustomOEDataSet::DoAfterPost() {
  ResetOldValues();
  TDataSet::DoAfterPost();
  // Only a post that went through RememberInsertedKey, with locateInsert_ set, goes on to reopen
  // and find the new row.
  if (!locateInsert_ || insertedKeyNames_.empty()) return;
  // The key is moved into locals and the members are explicitly cleared, because moved-from
  // objects are left unspecified. This way the members are empty while RefreshResults and Locate
  // run.
  const std::string names = std::move(insertedKeyNames_);
  const Variant values = std::move(insertedKeyValues_);
  insertedKeyNames_.clear();
  insertedKeyValues_ = Variant();
  // RefreshResults reloads the results so the inserted row is present. Locate then finds it by the
  // remembered key values.
  RefreshResults();
  Locate(names, values, 0);
}

// ---- the update object

void TCustomOEDataSet::SetUpdateObject(TOEUpdateObject* value) {
  Trace("TCustomOEDataSet.SetUpdateObject");
  if (value == updateObject_) return;
  // The field is cleared before calling into the old object. If its SetDataSet(nullptr) calls this
  // setter back, the value == updateObject_ check ends the call at once.
  if (TOEUpdateObject* old = updateObject_) {
    updateObject_ = nullptr;
    old->RemoveFreeNotification(this);
    if (old->GetDataSet() == this) old->SetDataSet(nullptr);
  }
  updateObject_ = value;
  if (!value) return;
  value->FreeNotification(this);
  // An update object serves one dataset, so any other dataset holding it is made to let go before
  // this one takes it.
  if (TCustomOEDataSet* other = value->GetDataSet(); other && other != this)
    other->SetUpdateObject(nullptr);
  value->SetDataSet(this);
}

// ---- confirmations of the statement's row operations

void TCustomOEDataSet::DoUpdateRecord(TUpdateKind kind, bool& apply) {
  if (OnUpdateRecord) OnUpdateRecord(*this, kind, apply);
}

void TCustomOEDataSet::DoUpdateError(const EODBC& e, TUpdateKind kind, bool& raiseError) {
  if (OnUpdateError) OnUpdateError(*this, e, kind, raiseError);
}

// Returns true only when the statement itself should run the row operation. OnUpdateRecord can
// veto it, and an update object able to apply this kind does the work itself; both cases return
// false.
bool TCustomOEDataSet::ConfirmRowOperation(TUpdateKind kind) {
  bool apply = true;
  DoUpdateRecord(kind, apply);
  if (!apply) return false;
  if (updateObject_ && updateObject_->CanApply(kind)) {
    updateObject_->Apply(kind);
    return false;
  }
  // For a modify with old values known, the key columns may have to stay unchanged (see
  // CheckKeyUnchanged).
  if (kind == ukModify && updatingOld_) CheckKeyUnchanged(updating_, updatingOld_);
  return true;
}

// Two records match on a slot only if their null flags agree; two flags of 0 (no value) count as
// equal. Blobs compare by stream size and bytes, and strings compare up to a zero byte within
// size-1 bytes. Other types compare size-1 raw bytes, plus the stored byte length for slots that
// have one.
bool TCustomOEDataSet::SameValue(const TSlot& slot, TRecordBuffer a, TRecordBuffer b) const {
  if (*NullFlag(a, slot) != *NullFlag(b, slot)) return false;
  if (*NullFlag(a, slot) == 0) return true;
  if (slot.blob >= 0) {
    const TMemoryStream& x = *GetRecInfo(a)->blobs[slot.blob];
    const TMemoryStream& y = *GetRecInfo(b)->blobs[slot.blob];
    return x.Size() == y.Size() &&
           std::memcmp(x.Memory(), y.Memory(), static_cast<size_t>(x.Size())) == 0;
  }
  if (slot.type == ftString)
    return std::strncmp(a + slot.offset, b + slot.offset, slot.size - 1) == 0;
  return std::memcmp(a + slot.offset, b + slot.offset, slot.size - 1) == 0 &&
         (slot.length < 0 || BytesLength(a, slot) == BytesLength(b, slot));
}

// The check is skipped when the driver can update by position: SQL_CA1_POS_UPDATE, or a positioned
// UPDATE through a cursor that does not skip by cursor. Otherwise the row is found by its primary
// key, so every key column must equal its old value, or EQuorvel is raised.
void TCustomOEDataSet::CheckKeyUnchanged(TRecordBuffer buffer, TRecordBuffer old) {
  if ((stmt_->PositionedOperations() & SQL_CA1_POS_UPDATE) ||
      (!stmt_->SkipByCursor() && (stmt_->CursorCapabilities() & SQL_CA1_POSITIONED_UPDATE)))
    return;
  const std::string keys = stmt_->PrimaryCols();
  // Only names followed by ';' are checked: "ID;CODE;" yields ID then CODE.
  for (size_t start = 0, end; (end = keys.find(';', start)) != std::string::npos; start = end + 1) {
    const std::string name = keys.substr(start, end - start);
    // ColByName is 1-based, while slots_ is 0-based.
    if (!SameValue(slots_[static_cast<size_t>(stmt_->ColByName(name) - 1)], buffer, old))
      throw EQuorvel("Key column " + name + " cannot be changed: the row is found by its key.");
  }
}

bool TCustomOEDataSet::DoInsert() { return ConfirmRowOperation(ukInsert); }
bool TCustomOEDataSet::DoUpdate() { return ConfirmRowOperation(ukModify); }
bool TCustomOEDataSet::DoDelete() { return ConfirmRowOperation(ukDelete); }

// Hands the raw statement to OnRefreshRecord and always lets the refresh go ahead.
bool TCustomOEDataSet::DoRefresh() {
  if (OnRefreshRecord) OnRefreshRecord(stmt_.get());
  return true;
}

// ---- row operations

void TCustomOEDataSet::FromField(int column, TRecordBuffer buffer, bool inserting) {
  // Copies one 1-based column of a record buffer into the statement's row for a write or refresh.
  // The null handling at the end decides whether a missing value is sent as NULL or left out.
  const TSlot& slot = slots_[static_cast<size_t>(column - 1)];
  const char* value = buffer + slot.offset;
  const bool hasValue = *NullFlag(buffer, slot) != 0;
  // The dataset holds no value of an unmapped column: the database keeps what it has.
  if (slot.type == ftUnknown) {
    // Returns before the null handling, so the ignore flag is the only setting for this column.
    stmt_->SetColIgnore(column, true);
    return;
  }
  if (hasValue) {
    switch (slot.type) {
      case ftMemo:
      case ftBlob:
        stmt_->SetColStream(column, *GetRecInfo(buffer)->blobs[slot.blob]);
        break;
      case ftString:
        // Stops at the first zero byte, or after size-1 bytes because the slot keeps one byte for
        // the terminator.
        stmt_->SetColString(column, std::string_view(value, strnlen(value, slot.size - 1)));
        break;
      case ftSmallint:
        stmt_->SetColSmallint(column, Load<int16_t>(value));
        break;
      case ftWord:
      case ftBoolean:
        stmt_->SetColWord(column, Load<uint16_t>(value));
        break;
      case ftInteger:
        stmt_->SetColInteger(column, Load<int32_t>(value));
        break;
      case ftLargeint:
        stmt_->SetColInt64(column, Load<int64_t>(value));
        break;
      case ftFloat:
        stmt_->SetColDouble(column, Load<double>(value));
        break;
      case ftDate:
        // A date slot holds a day number; it becomes a stamp with time 0.
        stmt_->SetColTimeStamp(column, ToSqlTimeStamp(TTimeStamp{0, Load<int32_t>(value)}));
        break;
      case ftTime:
        // A time slot holds milliseconds of the day, and kDateDelta supplies the date part.
        // ToSqlTimeStamp would reject a date of 0.
        stmt_->SetColTimeStamp(column,
                               ToSqlTimeStamp(TTimeStamp{Load<int32_t>(value), kDateDelta}));
        break;
      case ftDateTime: {
        // Values are rounded to whole milliseconds. Only values from one day up to below 1e15 are
        // converted; anything else stays {0, 0}, which ToSqlTimeStamp turns into kZeroTimeStamp.
        const double ms = std::round(Load<double>(value));
        TTimeStamp stamp{0, 0};
        if (ms >= kMSecsPerDay && ms < 1e15) stamp = MSecsToTimeStamp(ms);
        stmt_->SetColTimeStamp(column, ToSqlTimeStamp(stamp));
        break;
      }
      case ftBytes: {
        // Written in place with its own length: a zero byte does not end a binary value.
        const size_t capacity =
            static_cast<size_t>(std::max(stmt_->ColColumnSize(column), int32_t{0}));
        // Worked example: a stored length of 300, a column size of 255 and a slot size of 101 give
        // n = 100. A negative length or column size counts as 0.
        const size_t n =
            std::min<size_t>({static_cast<size_t>(std::max(BytesLength(buffer, slot), 0)), capacity,
                              static_cast<size_t>(slot.size - 1)});
        void* target = stmt_->ColMemory(column, 1);
        // Without a buffer for row 1, the column is left as it is.
        if (!target) break;
        std::memcpy(target, value, n);
        stmt_->SetColSize(column, 1, static_cast<SQLLEN>(n));
        break;
      }
      default:
        break;
    }
  }
  // On update or refresh, or on insert with emptyFieldToNull_ set, a missing value is sent as
  // NULL. Otherwise an insert leaves a missing value out of the row and clears the ignore flag for
  // a present one.
  if (!inserting || emptyFieldToNull_) {
    if (!hasValue) stmt_->SetColNull(column, true);
  } else {
    stmt_->SetColIgnore(column, !hasValue);
  }
}

// Names the table to write and marks its primary and ignored columns from the target; inserts and
// updates have separate ignore lists. RowOperation calls this after FromField and
// LeaveOutUnchanged, so its ignore marks are added last and can override FromField clearing the
// flag.
void TCustomOEDataSet::ApplyTarget(bool inserting) {
  const TTarget& target = hstmt_->Target();
  stmt_->SetTargetTable(target.TableName());
  for (const std::string& name : target.PrimaryCols())
    stmt_->SetColPrimary(stmt_->ColByName(name), true);
  for (const std::string& name : inserting ? target.IgnoreInsertCols() : target.IgnoreUpdateCols())
    stmt_->SetColIgnore(stmt_->ColByName(name), true);
}

// What the edit did not change is not written: a value the dataset holds only in part (a
// text or binary value longer than its field, a blob fetched on demand and never read), or
// in a form the driver takes back differently (a GUID), stays as the database has it. A
// blob the user set or cleared is written even when it looks unchanged (cleared unread).
// When nothing changed, the columns other than blobs are written, as an update needs a
// column.
void TCustomOEDataSet::LeaveOutUnchanged(TRecordBuffer buffer, TRecordBuffer old) {
  std::vector<int> unchanged;
  const bool* written = GetRecInfo(buffer)->blobWritten;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const TSlot& slot = slots_[i];
    // A blob the user set or cleared is never left out.
    if (slot.blob >= 0 && written[slot.blob]) continue;
    if (SameValue(slot, buffer, old)) unchanged.push_back(static_cast<int>(i) + 1);
  }
  // Worked example: with three columns, one a blob, and nothing changed, the list is {1,2,3}.
  // Dropping the non-blobs leaves only the blob ignored, so the other two columns are written.
  if (unchanged.size() == slots_.size())
    std::erase_if(unchanged,
                  [this](int column) { return slots_[static_cast<size_t>(column - 1)].blob < 0; });
  // Only when every column is a blob does the list stay full; then nothing is ignored.
  if (unchanged.size() == slots_.size()) return;
  for (int column : unchanged) stmt_->SetColIgnore(column, true);
}

// Performs one insert, update or delete through row 1 of the statement. updating_ and updatingOld_
// hold the buffers for the call, because ConfirmRowOperation reads them for the key check.
// TRestore puts back the previous values on every exit.
void TCustomOEDataSet::RowOperation(TRecordBuffer buffer, TUpdateKind kind, TRecordBuffer old) {
  const bool inserting = kind == ukInsert;
  TRestore<TRecordBuffer> updating(updating_, buffer);
  TRestore<TRecordBuffer> updatingOld(updatingOld_, kind == ukModify ? old : nullptr);
  try {
    for (int column = 1; column <= static_cast<int>(slots_.size()); ++column)
      FromField(column, buffer, inserting);
    // Order matters: every column is filled first, then the unchanged ones are marked ignored,
    // then come the row flag and the target.
    if (kind == ukModify && old) LeaveOutUnchanged(buffer, old);
    stmt_->SetRowFlags(1, RowFlag(kind));
    ApplyTarget(inserting);
    switch (kind) {
      case ukInsert:
        stmt_->Insert();
        break;
      case ukModify:
        stmt_->Update();
        break;
      case ukDelete:
        stmt_->Delete();
        break;
    }
  } catch (...) {
    // The cursor's row now holds the values that were refused: it is read again before
    // the record is shown.
    if (!cached_) CursorPosChanged();
    throw;
  }
}

// With cached updates, the buffer is unused and every modified cache record is applied or
// reverted. Otherwise the buffer is written at once.
void TCustomOEDataSet::UpdateRecords(TRecordBuffer buffer, bool apply) {
  Trace("TCustomOEDataSet.UpdateRecords");
  if (cachedUpdates_)
    ApplyCachedEdits(apply);
  else
    RowOperation(buffer, ukModify, State() == dsEdit ? oldValuesBuffer_ : nullptr);
}

void TCustomOEDataSet::InsertRecords(TRecordBuffer buffer, bool apply) {
  Trace("TCustomOEDataSet.InsertRecords");
  if (cachedUpdates_)
    ApplyCachedInserts(apply);
  else
    RowOperation(buffer, ukInsert);
}

void TCustomOEDataSet::DeleteRecords(TRecordBuffer buffer, bool apply) {
  Trace("TCustomOEDataSet.DeleteRecords");
  if (cachedUpdates_)
    ApplyCachedDeletes(apply);
  else
    RowOperation(buffer, ukDelete);
}

// Writes the record's values into row 1, has the statement refresh that row, and copies the result
// back over the buffer.
void TCustomOEDataSet::RefreshRecords(TRecordBuffer buffer) {
  Trace("TCustomOEDataSet.RefreshRecords");
  for (int column = 1; column <= static_cast<int>(slots_.size()); ++column)
    FromField(column, buffer, false);
  stmt_->SetRowFlags(1, roRefresh);
  ApplyTarget(false);
  stmt_->Refresh();
  RowToBuffer(1, buffer);
}

// ---- the framework's editing operations

TRecordBuffer TCustomOEDataSet::SavedCopyOf(TRecordBuffer record) const {
  // Finds the saved copy by the record's bookmark bytes; a null result means there is no copy.
  const unsigned char* bookmark = GetRecInfo(record)->bookmark;
  return FindSavedCopy(TBookmark(bookmark, bookmark + BookmarkSize()));
}

// Keeps at most one copy per bookmark. An existing copy is returned untouched, so the first saved
// state (the original before cached edits) survives later edits.
TRecordBuffer TCustomOEDataSet::SaveCopy(TRecordBuffer record) {
  if (TRecordBuffer copy = SavedCopyOf(record)) return copy;
  TRecordBuffer copy = AllocRecordBuffer();
  CopyRecord(record, copy, true);
  savedCopies_.push_back(copy);
  return copy;
}

// Frees the copy only if savedCopies_ holds it; an unknown pointer is ignored.
void TCustomOEDataSet::RemoveSavedCopy(TRecordBuffer copy) {
  auto it = std::find(savedCopies_.begin(), savedCopies_.end(), copy);
  if (it == savedCopies_.end()) return;
  savedCopies_.erase(it);
  FreeRecordBuffer(copy);
}

void TCustomOEDataSet::AddCacheRecord(TRecordBuffer buffer, bool append) {
  // A new record goes before the record it was inserted at, first into an empty dataset,
  // or after the last row when appended.
  const TOERecInfo* info = GetRecInfo(buffer);
  // When appending, or inserting at EOF, FetchIntoCache(-1) runs first, so the insert position is
  // the end of the cache after that fetch.
  if (append || info->bookmarkFlag == bfEOF) FetchIntoCache(-1);
  size_t at = cache_.size();
  if (!append && info->bookmarkFlag == bfBOF) {
    at = 0;
  } else if (!append && info->bookmarkFlag == bfInserted) {
    // An insert made at a record goes at that record's index; if the bookmark is not found, the
    // record goes at the end.
    const int index = CacheIndexOf(info->bookmark);
    if (index >= 0) at = static_cast<size_t>(index);
  }
  TRecordBuffer record = NewCacheRecord();
  CopyRecord(buffer, record, false);
  if (cachedUpdates_) {
    GetRecInfo(record)->updateStatus = usInserted;
    ++pendingInserts_;
  }
  cache_.insert(cache_.begin() + static_cast<std::ptrdiff_t>(at), record);
  // cachePos_ is 1-based and the new record becomes current: inserting at index 2 gives cachePos_
  // 3.
  cachePos_ = static_cast<int32_t>(at) + 1;
}

// Stores the new row's key names and values for DoAfterPost's Locate. The target's primary columns
// take precedence over the statement's, and with neither the post fails.
void TCustomOEDataSet::RememberInsertedKey(TRecordBuffer buffer) {
  std::string names = TTarget::JoinNames(hstmt_->Target().PrimaryCols());
  if (names.empty()) names = stmt_->PrimaryCols();
  if (names.empty()) throw EQuorvel("Cannot detect primary columns to locate inserted row.");
  // Drops the trailing separator, so "ID;" becomes "ID".
  names.pop_back();
  // The values are read from a copy of the buffer in the locate buffer.
  CopyRecord(buffer, locateBuffer_, true);
  // abLocating holds only while FieldValues reads the key values, then the previous mode returns.
  TRestore<TActiveBufferMode> mode(activeBufferMode_, abLocating);
  insertedKeyValues_ = FieldValues(names);
  insertedKeyNames_ = std::move(names);
}

void TCustomOEDataSet::InternalPost() {
  Trace("TCustomOEDataSet.InternalPost");
  TRecordBuffer active = ActiveBuffer();
  const bool editing = State() == dsEdit;
  // Puts the cursor on the edited record before anything is written.
  if (editing) InternalSetToRecord(active);
  if (!cachedUpdates_) {
    if (editing)
      UpdateRecords(active, true);
    else
      InsertRecords(active, true);
  }
  if (editing) {
    if (cached_) {
      TRecordBuffer record = CurrentCacheRecord();
      // On the first cached edit of a record, its original is saved and it is marked modified.
      // Later edits keep that first copy.
      if (cachedUpdates_ && GetRecInfo(record)->updateStatus == usUnmodified) {
        SaveCopy(record);
        GetRecInfo(record)->updateStatus = usModified;
      }
      CopyRecord(active, record, false);
    } else {
      // Later reads of the row show the posted values.
      TRecordBuffer copy = SaveCopy(active);
      CopyRecord(active, copy, true);
    }
    return;
  }
  // The new record joins the cache. Its key is remembered only when it was actually written.
  if (cached_) AddCacheRecord(active, false);
  if (locateInsert_ && !cachedUpdates_) RememberInsertedKey(active);
}

void TCustomOEDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) {
  Trace("TCustomOEDataSet.InternalAddRecord");
  if (!cachedUpdates_) InsertRecords(buffer, true);
  if (cached_) AddCacheRecord(buffer, append);
  if (locateInsert_ && !cachedUpdates_) RememberInsertedKey(buffer);
}

void TCustomOEDataSet::InternalDelete() {
  Trace("TCustomOEDataSet.InternalDelete");
  TRecordBuffer active = ActiveBuffer();
  InternalSetToRecord(active);
  // The row is deleted in the database now, unless cached updates defer it.
  if (!cachedUpdates_) DeleteRecords(active, true);
  if (!cached_) {
    // Hidden by its bookmark wherever the cursor meets the row again; without bookmarks
    // (a forward-only cursor, which never comes back to it) by a mark on the record.
    const unsigned char* bookmark = GetRecInfo(active)->bookmark;
    if (CursorBookmarks())
      deletedBookmarks_.emplace_back(bookmark, bookmark + BookmarkSize());
    else
      GetRecInfo(active)->updateStatus = usDeleted;
    return;
  }
  TRecordBuffer record = CurrentCacheRecord();
  const uint8_t status = GetRecInfo(record)->updateStatus;
  // Deferred delete of a record whose status is below usInserted: its saved copy (the original, if
  // it was edited) becomes the delete to apply later.
  if (cachedUpdates_ && status < usInserted) {
    TRecordBuffer copy = SaveCopy(record);
    TOERecInfo* info = GetRecInfo(copy);
    info->updateStatus = usDeleted;
    // Its place among the fetched records (inserted ones may leave the cache before it
    // returns), and the saved copies in the order of deletion, so that cancelling puts
    // each back exactly.
    info->cachePosition = static_cast<int32_t>(std::count_if(
        cache_.begin(), cache_.begin() + (cachePos_ - 1),
        [this](TRecordBuffer r) { return GetRecInfo(r)->updateStatus != usInserted; }));
    // The copy is moved to the end even if it already existed from an edit, so savedCopies_ ends
    // in deletion order.
    savedCopies_.erase(std::find(savedCopies_.begin(), savedCopies_.end(), copy));
    savedCopies_.push_back(copy);
  } else if (cachedUpdates_ && status == usInserted) {
    // Deleting an insert that was never applied just drops it.
    --pendingInserts_;
  }
  cache_.erase(cache_.begin() + (cachePos_ - 1));
  FreeRecordBuffer(record);
  // The position now points at the following record; after deleting the last of three at position
  // 3, it becomes 2, and it becomes 0 when the cache is empty.
  cachePos_ = std::min(cachePos_, static_cast<int32_t>(cache_.size()));
}

void TCustomOEDataSet::InternalRefresh() {
  Trace("TCustomOEDataSet.InternalRefresh");
  TRecordBuffer active = ActiveBuffer();
  if (!active) return;
  InternalSetToRecord(active);
  // Under cached updates, the database is not read again; only the cache and copy are updated from
  // the active buffer.
  if (!cachedUpdates_) RefreshRecords(active);
  if (cached_) {
    CopyRecord(active, CurrentCacheRecord(), false);
  } else if (TRecordBuffer copy = SavedCopyOf(active)) {
    CopyRecord(active, copy, true);
  }
}

// ---- cached updates

TUpdateStatus TCustomOEDataSet::UpdateStatus() {
  // Falls back to the framework's status without cached updates, or when the dataset is closed or
  // empty.
  if (!cachedUpdates_ || !Active() || IsEmpty()) return TDataSet::UpdateStatus();
  if (State() == dsInsert) return usInserted;
  UpdateCursorPos();
  // A position outside the cache counts as unmodified.
  if (cachePos_ < 1 || cachePos_ > static_cast<int>(cache_.size())) return usUnmodified;
  return static_cast<TUpdateStatus>(GetRecInfo(CurrentCacheRecord())->updateStatus);
}

// Pending means an unapplied insert, a modified cache record, or a saved copy marked deleted.
bool TCustomOEDataSet::UpdatesPending() const {
  if (pendingInserts_ > 0) return true;
  // Builds one predicate per status to test a record.
  const auto pending = [this](uint8_t status) {
    return [this, status](TRecordBuffer r) { return GetRecInfo(r)->updateStatus == status; };
  };
  return std::any_of(cache_.begin(), cache_.end(), pending(usModified)) ||
         std::any_of(savedCopies_.begin(), savedCopies_.end(), pending(usDeleted));
}

// Runs one deferred row operation and returns true on success. applySavedIndex_ and
// applyCacheIndex_ tell handlers which record is being applied, with -1 for the list that is not
// used.
bool TCustomOEDataSet::ApplyRecord(TRecordBuffer record, TUpdateKind kind, int savedIndex,
                                   int cacheIndex, TRecordBuffer old) {
  applySavedIndex_ = savedIndex;
  applyCacheIndex_ = cacheIndex;
  const auto raise = [&](const EODBC& e) {
    bool raiseError = true;
    DoUpdateError(e, kind, raiseError);
    return raiseError;
  };
  try {
    RowOperation(record, kind, old);
  } catch (const EODBC& e) {
    // If OnUpdateError clears raiseError, false is returned and the record stays pending.
    if (raise(e)) throw;
    return false;
  } catch (const EDatabaseError& e) {
    // A record the library refuses (a key change, no column to write) reaches the handler
    // as an error of its statement with one made-up record, as "No Data Found" does.
    EODBC refusal(stmt_.get(), SQL_ERROR, {TErrorRec{std::string(), 0, e.Message()}});
    refusal.Disarm();
    if (raise(refusal)) throw;
    return false;
  }
  return true;
}

// Each record is marked written as soon as its row operation succeeds: a failure keeps
// only the records not yet written pending.
void TCustomOEDataSet::ApplyCachedEdits(bool apply) {
  // The buffer mode is abApplying for the whole pass and is restored afterwards.
  TRestore<TActiveBufferMode> mode(activeBufferMode_, abApplying);
  for (size_t i = 0; i < cache_.size(); ++i) {
    TRecordBuffer record = cache_[i];
    if (GetRecInfo(record)->updateStatus != usModified) continue;
    TRecordBuffer copy = SavedCopyOf(record);
    // Applying writes the record with its saved original as the old values. Reverting copies the
    // original back over it, and a modified record without a copy is just marked unmodified.
    if (apply) {
      if (!ApplyRecord(record, ukModify, -1, static_cast<int>(i), copy)) continue;
    } else if (copy) {
      CopyRecord(copy, record, false);
    }
    GetRecInfo(record)->updateStatus = usUnmodified;
    if (copy) RemoveSavedCopy(copy);
  }
}

void TCustomOEDataSet::ApplyCachedInserts(bool apply) {
  TRestore<TActiveBufferMode> mode(activeBufferMode_, abApplying);
  // The index advances only when the record stays in the cache.
  for (size_t i = 0; i < cache_.size();) {
    TRecordBuffer record = cache_[i];
    if (GetRecInfo(record)->updateStatus != usInserted) {
      ++i;
      continue;
    }
    if (apply) {
      if (ApplyRecord(record, ukInsert, -1, static_cast<int>(i))) {
        GetRecInfo(record)->updateStatus = usUnmodified;
        --pendingInserts_;
      }
      ++i;
      continue;
    }
    cache_.erase(cache_.begin() + static_cast<std::ptrdiff_t>(i));
    FreeRecordBuffer(record);
    --pendingInserts_;
    // Removing a record before the current position shifts it back: with cachePos_ 5, removing
    // index 2 gives 4.
    if (static_cast<int32_t>(i) < cachePos_) --cachePos_;
  }
}

void TCustomOEDataSet::ApplyCachedDeletes(bool apply) {
  TRestore<TActiveBufferMode> mode(activeBufferMode_, abApplying);
  if (apply) {
    for (size_t i = 0; i < savedCopies_.size();) {
      TRecordBuffer copy = savedCopies_[i];
      // On success the copy is removed, so the same index is examined again.
      if (GetRecInfo(copy)->updateStatus == usDeleted &&
          ApplyRecord(copy, ukDelete, static_cast<int>(i), -1)) {
        RemoveSavedCopy(copy);
        continue;
      }
      ++i;
    }
    return;
  }
  // Newest deletion first, each back at its place among the fetched records.
  for (size_t i = savedCopies_.size(); i-- > 0;) {
    TRecordBuffer copy = savedCopies_[i];
    const TOERecInfo* info = GetRecInfo(copy);
    if (info->updateStatus != usDeleted) continue;
    size_t at = 0;
    // Counts records that are not inserted until cachePosition of them lie before at. With
    // cachePosition 2 and cache [A, X inserted, B, C], at stops at 3, just before C. If none
    // qualify, at stops at the end.
    for (int32_t fetched = 0; at < cache_.size(); ++at) {
      if (GetRecInfo(cache_[at])->updateStatus == usInserted) continue;
      if (fetched++ == info->cachePosition) break;
    }
    TRecordBuffer record = AllocRecordBuffer();
    CopyRecord(copy, record, true);
    cache_.insert(cache_.begin() + static_cast<std::ptrdiff_t>(at), record);
    // A record put back before the current one shifts the position so the same record stays
    // current.
    if (static_cast<int32_t>(at) < cachePos_) ++cachePos_;
    RemoveSavedCopy(copy);
  }
}

// Applies deletes, then inserts, then modifications. An error that OnUpdateError lets through
// stops the passes that follow.
void TCustomOEDataSet::ApplyUpdates() {
  Trace("TCustomOEDataSet.ApplyUpdates");
  CheckActive();
  CheckBrowseMode();
  if (!cachedUpdates_) return;
  DeleteRecords(nullptr, true);
  InsertRecords(nullptr, true);
  UpdateRecords(nullptr, true);
}

void TCustomOEDataSet::CancelUpdates() {
  Trace("TCustomOEDataSet.CancelUpdates");
  if (!Active() || !cachedUpdates_) return;
  // Any open edit or insert is cancelled before the cache is reverted.
  Cancel();
  // The active record, when it stays, stays current.
  TRecordBuffer active = ActiveBuffer();
  TBookmark current;
  if (active && GetBookmarkFlag(active) == bfCurrent)
    current.assign(GetRecInfo(active)->bookmark, GetRecInfo(active)->bookmark + BookmarkSize());
  // Edits are reverted first, then unapplied inserts are dropped, then deleted records are put
  // back in place.
  UpdateRecords(nullptr, false);
  InsertRecords(nullptr, false);
  DeleteRecords(nullptr, false);
  // If the former current record is still in the cache, it stays current. Otherwise the position
  // is clamped to 1..size, or 0 when the cache is empty.
  const int index = current.empty() ? -1 : CacheIndexOf(current.data());
  if (index >= 0)
    cachePos_ = index + 1;
  else
    cachePos_ = std::clamp(cachePos_, cache_.empty() ? 0 : 1, static_cast<int32_t>(cache_.size()));
  CursorPosChanged();
  Resync(false, false);
}

}  // namespace quorvel
