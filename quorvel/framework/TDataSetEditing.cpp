// Editing states (edit, insert, post, cancel, delete) and searching.
#include <algorithm>

#include <quorvel/framework/TDataSet.h>
#include <quorvel/framework/TField.h>
#include <quorvel/framework/Text.h>

namespace quorvel {

namespace {
// Shared by CheckCanModify and the default InternalPost, InternalDelete and InternalAddRecord, so
// a descendant that does not override those three acts as a read-only dataset.
const char* const kReadOnly = "Cannot modify a read-only dataset";

// Both values are converted to time stamps and compared on their Date and Time parts instead of as
// raw TDateTime values.
bool SameMoment(TDateTime a, TDateTime b) {
  TTimeStamp x = DateTimeToTimeStamp(a), y = DateTimeToTimeStamp(b);
  return x.Date == y.Date && x.Time == y.Time;
}

// Locate's comparison of one field with one key value.
bool FieldMatches(const TField& field, const Variant& key, TLocateOptions options) {
  // A null key matches only a null field, and a null field matches no non-null key.
  if (key.IsNull()) return field.IsNull();
  if (field.IsNull()) return false;
  try {
    switch (field.DataType()) {
      case ftString:
      case ftFixedChar:
      case ftMemo:
      case ftWideString: {
        // Each string kind is compared as text. loCaseInsensitive upper-cases both sides.
        // loPartialKey compares only the first wanted.size() characters, so "Smithson" against
        // "smith" with both options compares "SMITH" with "SMITH" and matches. A key longer than
        // the field text never matches.
        std::string text = field.AsString(), wanted = key.AsString();
        if (options & loCaseInsensitive) {
          text = UpperCase(text);
          wanted = UpperCase(wanted);
        }
        if (options & loPartialKey) return text.compare(0, wanted.size(), wanted) == 0;
        return text == wanted;
      }
      // The Locate options apply only to the string kinds above; every other kind is compared by
      // value with the key converted to the field's kind.
      case ftSmallint:
      case ftInteger:
      case ftWord:
      case ftAutoInc:
      case ftLargeint:
        return field.AsLargeInt() == key.AsInteger();
      case ftBoolean:
        return field.AsBoolean() == key.AsBoolean();
      case ftFloat:
      case ftCurrency:
      case ftBCD:
        return field.AsFloat() == key.AsFloat();
      case ftDate:
      case ftTime:
      case ftDateTime:
        return SameMoment(field.AsDateTime(), key.AsDateTime());
      default:
        // Kinds without a case of their own are compared by their string forms.
        return field.AsString() == key.AsString();
    }
  } catch (const Exception&) {
    return false;  // a key that does not convert to the field's kind matches nothing
  }
}
}  // namespace

// ---- editing

void TDataSet::CheckCanModify() {
  if (!CanModify()) throw EDatabaseError(kReadOnly);
}

void TDataSet::InternalPost() { throw EDatabaseError(kReadOnly); }
void TDataSet::InternalDelete() { throw EDatabaseError(kReadOnly); }
void TDataSet::InternalAddRecord(TRecordBuffer, bool) { throw EDatabaseError(kReadOnly); }

// Runs the operation until it returns. When it throws, the handler may change action. daFail,
// which is also the answer when there is no handler, rethrows the original exception. daAbort
// throws EAbort instead. daRetry runs the operation again, and keeps doing so for as long as the
// handler answers daRetry.
void TDataSet::RunGuarded(void (TDataSet::*operation)(), const TDataSetErrorEvent& onError) {
  for (;;) {
    try {
      (this->*operation)();
      return;
    } catch (const Exception& e) {
      TDataAction action = daFail;
      if (onError) onError(*this, e, action);
      if (action == daFail) throw;
      if (action == daAbort) throw EAbort();
    }
  }
}

// The bfInserted flag makes SetCurrentRecord position the descendant's cursor on this buffer with
// InternalSetToRecord.
void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

// On an empty dataset, Edit becomes Insert. UpdateCursorPos runs before InternalEdit so the
// descendant's cursor is on the active record that is about to be edited.
void TDataSet::Edit() {
  if (IsEditing()) return;
  CheckActive();
  if (recordCount_ == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeEdit();
  UpdateCursorPos();
  RunGuarded(&TDataSet::InternalEdit, OnEditError);
  CalculateFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange);
  DoAfterEdit();
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

// If OnNewRecord throws, the dataset returns to browse state and the ring is rebuilt from the
// cursor, which drops the new record. modified_ is cleared after OnNewRecord, so a record changed
// only by that handler still counts as unmodified, and CheckBrowseMode cancels it rather than
// posting it.
void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    SetState(dsBrowse);
    Resync(false, false);
    throw;
  }
  modified_ = false;
  DataEvent(deDataSetChange);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  const TBookmark current = GetBookmark();
  // The spare buffer moves in at the active position; with a full ring the last record
  // leaves it.
  std::rotate(buffers_.begin() + activeRecord_, buffers_.begin() + recordCount_,
              buffers_.begin() + recordCount_ + 1);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  // The new record remembers the one it was inserted before, so that the cursor can go
  // back there when the insert is cancelled.
  if (recordCount_ == 0)
    SetBookmarkFlag(buffer, bfBOF);
  else if (!current.empty())
    SetBookmarkData(buffer, current.data());
  // With a full ring the count stays the same, because the rotation above pushed the last record
  // out into the spare slot.
  if (recordCount_ < bufferCount_) ++recordCount_;
  CursorPosChanged();
  InternalInsert();
  EndInsertAppend();
}

// The ring is emptied and the new record goes into buffers_[0], flagged bfEOF so that positioning
// on it calls InternalLast. Each GetPriorRecord then rotates a prior record in front of it and
// raises activeRecord_. With bufferCount_ 3, the ring ends up as two prior records followed by the
// new one, with activeRecord_ 2.
void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  recordCount_ = 1;
  activeRecord_ = 0;
  bof_ = false;
  try {
    GetPriorRecords();  // the last records before the new one
  } catch (...) {
    ClearBuffers();
    NotifySources(deDataSetChange, nullptr, 0);
    throw;
  }
  InternalInsert();
  EndInsertAppend();
}

// dsSetKey is accepted as well. deUpdateRecord is broadcast so pending values can be written into
// the fields before anything checks them.
void TDataSet::UpdateRecord() {
  if (!IsEditing() && state_ != dsSetKey)
    throw EDatabaseError("Dataset not in edit or insert mode");
  DataEvent(deUpdateRecord);
}

// Only required, writable data fields are checked. The first null one receives focus and is named
// in the error, and the search stops there.
void TDataSet::CheckRequiredFields() {
  for (TField* f : fields_) {
    if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
      f->FocusControl();
      throw EDatabaseError(Format("Field '%s' must have a value", {f->DisplayName()}));
    }
  }
}

void TDataSet::Post() {
  // UpdateRecord runs first so that values still pending reach the fields before
  // CheckRequiredFields looks at them.
  UpdateRecord();
  if (state_ == dsSetKey) {
    SetState(dsBrowse);
    return;
  }
  DataEvent(deCheckBrowseMode);
  DoBeforePost();
  CheckRequiredFields();
  if (state_ == dsEdit) UpdateCursorPos();
  RunGuarded(&TDataSet::InternalPost, OnPostError);
  SetState(dsBrowse);
  // Posting changes what the cursor sees, so the ring is rebuilt around the cursor while the
  // active record keeps its row.
  Resync(false, false);
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (state_ == dsSetKey) {
    SetState(dsBrowse);
    return;
  }
  if (!IsEditing()) return;
  DataEvent(deCheckBrowseMode);
  DoBeforeCancel();
  // For an inserted record, positioning on the bfInserted buffer uses the bookmark data stored by
  // Insert. The Resync that follows then drops the new buffer.
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync(false, false);
  DoAfterCancel();
}

void TDataSet::Delete() {
  CheckActive();
  // In insert or set-key state, deleting means discarding the pending record, which Cancel does.
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) throw EDatabaseError("Cannot perform this operation on an empty dataset");
  CheckCanModify();
  DataEvent(deCheckBrowseMode);
  DoBeforeDelete();
  DoBeforeScroll();
  UpdateCursorPos();
  RunGuarded(&TDataSet::InternalDelete, OnDeleteError);
  SetState(dsBrowse);
  Resync(false, false);
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(deCheckBrowseMode);
  switch (state_) {
    case dsEdit:
    case dsInsert:
      // Post and Cancel each broadcast deCheckBrowseMode again after the broadcast above.
      UpdateRecord();
      if (modified_)
        Post();
      else
        Cancel();
      break;
    case dsSetKey:
      SetState(dsBrowse);
      break;
    default:
      break;
  }
}

void TDataSet::AddRecordWithValues(const std::vector<Variant>& values, bool append) {
  if (append)
    Append();
  else
    Insert();
  // Values are assigned by field index. With 3 values and 5 fields, fields 0 to 2 are set and
  // fields 3 and 4 keep what InitRecord and OnNewRecord gave them. Values beyond FieldCount() are
  // ignored.
  const int n = std::min(static_cast<int>(values.size()), FieldCount());
  for (int i = 0; i < n; ++i) Fields(i)->SetValue(values[i]);
  Post();
}

void TDataSet::AppendRecord(const std::vector<Variant>& values) {
  AddRecordWithValues(values, true);
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
  AddRecordWithValues(values, false);
}

// ---- searching

bool TDataSet::FindRecord(bool, bool) { return false; }

bool TDataSet::ScanForRecord(TRecordBuffer probe, const std::vector<TField*>& fields,
                             const Variant& keyValues, TLocateOptions options) {
  // With several key fields, keyValues must be an array with at least one element per field; extra
  // elements are ignored. A single field accepts either a plain value or a one-element array.
  if (fields.size() > 1 &&
      (!keyValues.IsArray() || keyValues.Count() < static_cast<int>(fields.size())))
    throw EDatabaseError("Locate needs one key value per key field");
  // Every record is read into probe from the first record on, and the descendant's cursor moves
  // with the scan. The scan stops at the first match, leaving the matching record in probe. With
  // no key fields at all, the first record matches.
  CursorPosChanged();
  InternalFirst();
  while (GetRecord(probe, gmNext) == grOK) {
    // For the comparison, calcBuffer_ is pointed at probe under dsCalcFields; both are restored
    // before the next fetch.
    const TDataSetState saved = SetTempState(dsCalcFields);
    TRecordBuffer savedBuffer = calcBuffer_;
    calcBuffer_ = probe;
    bool match = true;
    for (size_t i = 0; i < fields.size() && match; ++i) {
      const Variant& key =
          fields.size() == 1
              ? (keyValues.IsArray() && keyValues.Count() == 1 ? keyValues[0] : keyValues)
              : keyValues[static_cast<int>(i)];
      match = FieldMatches(*fields[i], key, options);
    }
    calcBuffer_ = savedBuffer;
    RestoreState(saved);
    if (match) return true;
  }
  return false;
}

bool TDataSet::Locate(std::string_view keyFields, const Variant& keyValues,
                      TLocateOptions options) {
  // CheckBrowseMode posts or cancels any pending edit before the scan moves the cursor.
  CheckBrowseMode();
  if (IsEmpty()) return false;
  std::vector<TField*> fields;
  GetFieldList(fields, keyFields);
  TRecordBuffer probe = AllocRecordBuffer();
  bool found = false;
  // A negative bookmarkSize_ gives an empty bookmark, and an empty bookmark makes
  // InternalGotoBookmark receive nullptr.
  TBookmark bookmark(std::max(bookmarkSize_, 0));
  try {
    found = ScanForRecord(probe, fields, keyValues, options);
    // The match's bookmark is copied out of probe before probe is freed.
    if (found && !bookmark.empty()) GetBookmarkData(probe, bookmark.data());
  } catch (...) {
    FreeRecordBuffer(probe);
    CursorPosChanged();
    throw;
  }
  FreeRecordBuffer(probe);
  // The scan left the descendant's cursor away from the ring, whether or not a record was found.
  CursorPosChanged();
  if (!found) return false;
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.empty() ? nullptr : bookmark.data());
  // Resync(true, true) requires the located record to be there and centers it in the ring.
  Resync(true, true);
  DoAfterScroll();
  return true;
}

// Unlike Locate, Lookup leaves the active record and the ring as they were and sends no scroll
// events. It compares exactly and case-sensitively, and returns a null Variant when the dataset is
// empty or nothing matches.
Variant TDataSet::Lookup(std::string_view keyFields, const Variant& keyValues,
                         std::string_view resultFields) {
  CheckActive();
  if (IsEmpty()) return Variant();
  std::vector<TField*> fields;
  GetFieldList(fields, keyFields);
  TRecordBuffer probe = AllocRecordBuffer();
  Variant result;
  try {
    if (ScanForRecord(probe, fields, keyValues, 0)) {
      // The result fields are read while calcBuffer_ points at the matched record in probe. Both
      // calcBuffer_ and the state are restored even if reading throws.
      const TDataSetState saved = SetTempState(dsCalcFields);
      TRecordBuffer savedBuffer = calcBuffer_;
      calcBuffer_ = probe;
      try {
        result = FieldValues(resultFields);
      } catch (...) {
        calcBuffer_ = savedBuffer;
        RestoreState(saved);
        throw;
      }
      calcBuffer_ = savedBuffer;
      RestoreState(saved);
    }
  } catch (...) {
    FreeRecordBuffer(probe);
    CursorPosChanged();
    throw;
  }
  FreeRecordBuffer(probe);
  CursorPosChanged();
  return result;
}

}  // namespace quorvel
