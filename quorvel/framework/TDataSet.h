#pragma once
// The generic record-oriented dataset.
//
// The framework keeps the states, a ring of record buffers around the active record, the
// fields and their definitions, the data sources, and the events. A descendant supplies
// the data through the buffer-level operations below; the framework calls them with
// buffers obtained from its AllocRecordBuffer.
//
// What a descendant implements (see tests/framework/MemDataSet.h for a complete example):
//  - InternalOpen: open the data, fill FieldDefs (usually via InternalInitFieldDefs), call
//    CreateFields() when DefaultFields() and BindFields(true) (the framework does both
//    afterwards when InternalOpen did not), set BookmarkSize(), compute its record layout
//    (the calculated-fields area needs CalcFieldsSize() bytes).
//  - InternalClose: release everything InternalOpen acquired. It is also called after a
//    failed open, so it must cope with a partial open. Default fields are destroyed by the
//    framework afterwards when the descendant did not.
//  - IsCursorOpen, InternalInitFieldDefs, AllocRecordBuffer / FreeRecordBuffer,
//    InternalInitRecord, GetRecord, GetFieldData / SetFieldData, the bookmark operations,
//    InternalFirst / InternalLast (position before the first / after the last record),
//    InternalSetToRecord, InternalGotoBookmark; for editing InternalPost and InternalDelete
//    (and GetCanModify).
//  - GetRecord(buffer, mode): gmCurrent fills the buffer from the cursor's record, gmNext
//    and gmPrior move the cursor first. On success it sets the bookmark data and the flag
//    bfCurrent and calls CalculateFields(buffer). grBOF / grEOF when there is no record
//    that way, grError for a failed or impossible move (the dataset then reports no move).
//  - GetFieldData / SetFieldData read and write the buffer chosen by RecordBufferForState()
//    (or the descendant's own choice for the states it handles). SetFieldData of a data
//    field calls field->Validate(source) before storing and NotifyFieldChange(field)
//    afterwards; calculated and lookup fields live in the calculated-fields area (see
//    ReadCalcField / WriteCalcField).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/TComponent.h>
#include <quorvel/framework/TDataSetTypes.h>
#include <quorvel/framework/TFieldDefs.h>
#include <quorvel/framework/TFields.h>
#include <quorvel/framework/TStream.h>
#include <quorvel/framework/Variant.h>

namespace quorvel {

class TDataSource;
class TField;

class TDataSet : public TComponent {
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
  using TDataSetErrorEvent = std::function<void(TDataSet&, const Exception&, TDataAction&)>;
  using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

  explicit TDataSet(TComponent* owner = nullptr);
  // A descendant that implements the buffer operations closes the dataset in its own
  // destructor (Close()), because those operations are gone by the time this one runs.
  ~TDataSet() override;

  // ---- opening and state
  bool Active() const { return active_; }
  void SetActive(bool on);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  // A field was written since the edit or insert began.
  bool Modified() const { return modified_; }
  void Loaded() override;
  void CheckActive() const;    // "Cannot perform this operation on a closed dataset"
  void CheckInactive() const;  // "Cannot perform this operation on an open dataset"

  // ---- navigation. All raise "Cannot perform this operation on a closed dataset" on a
  // closed dataset and post or cancel a pending edit first (CheckBrowseMode).
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Returns the number of records actually moved (negative backwards).
  int MoveBy(int distance);
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const { return recordCount_ == 0; }
  int RecordCount();
  // The active record's number from 1 (GetRecNo; -1 when the descendant has none).
  int RecNo();
  // Moves to record number `value`; the descendant decides how (default: nothing).
  virtual void SetRecNo(int value) { (void)value; }
  void Refresh();

  // ---- bookmarks
  TBookmark GetBookmark();  // empty when there is no current record
  void GotoBookmark(const TBookmark& bookmark);
  // True for a bookmark the descendant can go to.
  virtual bool BookmarkValid(const TBookmark& bookmark);
  // -1, 0 or 1.
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);

  // ---- data-aware controls
  // While disabled, no data event reaches the data sources; enabling again sends one
  // state change and one dataset change for what happened meanwhile.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }
  virtual void DataEvent(TDataEvent event, TField* field = nullptr);
  // The master source of a detail dataset (none by default).
  virtual TDataSource* GetDataSource() const { return nullptr; }
  // True when following `source`'s dataset and its own master sources leads to this one.
  bool IsLinkedTo(TDataSource* source) const;
  virtual void GetDetailLinkFields(std::vector<TField*>& masterFields,
                                   std::vector<TField*>& detailFields);

  // ---- editing
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  // Appends or inserts a record with these values for the first fields, then posts.
  void AppendRecord(const std::vector<Variant>& values);
  void InsertRecord(const std::vector<Variant>& values);
  // In edit or insert state: posts when modified, else cancels (after the links wrote).
  void CheckBrowseMode();
  // Lets the data links write pending control values into the fields.
  void UpdateRecord();
  bool CanModify() { return GetCanModify(); }
  virtual TUpdateStatus UpdateStatus();

  // ---- fields
  TFields& Fields() { return fields_; }
  TField* Fields(int index) const { return fields_.Fields(index); }
  int FieldCount() const { return fields_.Count(); }
  TField* FieldByName(std::string_view name) const { return fields_.FieldByName(name); }
  TField* FindField(std::string_view name) const { return fields_.FindField(name); }
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  // The fields named in `names` (separated by ";"); raises "Field '%s' not found".
  void GetFieldList(std::vector<TField*>& list, std::string_view names) const;
  // The value of one field, or an array of the values of several.
  Variant FieldValues(std::string_view names) const;
  // Fills FieldDefs from the data; a closed dataset opens its cursor for this and closes it.
  void InitFieldDefs();
  virtual std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
  // Buffer-level field access; see the header comment.
  virtual bool GetFieldData(TField* field, void* buffer) = 0;
  virtual void SetFieldData(TField* field, const void* buffer) = 0;
  // Bytes a character of its string fields may take: 1 for 8-bit text; a dataset that
  // gives its text as UTF-8 answers 4, so that a string field of Size characters holds it.
  virtual int MaxCharBytes() const { return 1; }
  bool AutoCalcFields() const { return autoCalcFields_; }
  void SetAutoCalcFields(bool on) { autoCalcFields_ = on; }

  // ---- searching and filtering
  // The default implementations scan the records through GetRecord; a descendant may
  // search better. Locate moves to the first match; Lookup returns the result fields of
  // the first match (null when none) and leaves the current record alone.
  virtual bool Locate(std::string_view keyFields, const Variant& keyValues, TLocateOptions options);
  virtual Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                         std::string_view resultFields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return found_; }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool on) { filtered_ = on; }
  const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent handler) {
    onFilterRecord_ = std::move(handler);
  }
  int BlockReadSize() const { return blockReadSize_; }
  virtual void SetBlockReadSize(int size) { blockReadSize_ = size; }
  virtual bool GetCurrentRecord(TRecordBuffer buffer);
  virtual bool IsSequenced() { return true; }

  // Ring size: the largest BufferCount of the data links, at least 1.
  int BufferCount() const { return bufferCount_; }
  int RecordSize() { return GetRecordSize(); }

  // ---- events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

 protected:
  // ---- the descendant's side
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalHandleException();  // default: the application's error display
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;  // clears the reference
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) = 0;
  virtual int GetRecordSize() { return 0; }
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void ClearCalcFields(TRecordBuffer buffer) { (void)buffer; }
  virtual void GetBookmarkData(TRecordBuffer buffer, void* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const void* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  // `bookmark` is BookmarkSize() bytes, or null for none.
  virtual void InternalGotoBookmark(const void* bookmark) = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalCancel() {}
  // Stores the active buffer (edit or insert state); for an insert the cursor should end
  // on the new record. The framework has positioned the cursor on an edited record.
  virtual void InternalPost();
  // Removes the active record; the cursor is on it.
  virtual void InternalDelete();
  // Adds a record from `buffer` directly, for descendants offering batch adds; the
  // framework's own Insert, Append and Post do not call it.
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append);
  virtual void InternalRefresh() {}
  virtual bool GetCanModify() { return true; }
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual bool FindRecord(bool restart, bool goForward);

  // ---- events, fired only through these
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  virtual void DoBeforeInsert();
  virtual void DoAfterInsert();
  virtual void DoBeforeEdit();
  virtual void DoAfterEdit();
  virtual void DoBeforePost();
  virtual void DoAfterPost();
  virtual void DoBeforeCancel();
  virtual void DoAfterCancel();
  virtual void DoBeforeDelete();
  virtual void DoAfterDelete();
  virtual void DoBeforeScroll();
  virtual void DoAfterScroll();
  virtual void DoOnNewRecord();
  virtual void DoOnCalcFields();

  // ---- helpers for descendants
  // Raises "Dataset not in edit or insert mode" unless the state lets fields be written
  // (edit, insert, set-key, calc-fields, filter, new-value, internal-calc).
  void CheckFieldWriteState() const;
  // Fields were made from the definitions at this open (there were no persistent ones).
  bool DefaultFields() const { return defaultFields_; }
  void CreateFields();
  // Binding checks each persistent data field against its definition by name ("Field
  // '%s' not found", "Type mismatch for field '%s', expecting: %s actual: %s", "Size
  // mismatch for field '%s', expecting: %d actual: %d"), takes its column number, and
  // lays out the calculated-fields area. Unbinding clears the column numbers.
  void BindFields(bool binding);
  void DestroyFields();  // the default fields only
  int CalcFieldsSize() const { return calcFieldsSize_; }
  int BookmarkSize() const { return bookmarkSize_; }
  void SetBookmarkSize(int size) { bookmarkSize_ = size; }
  // Computes calculated and lookup fields of `buffer` in the calc-fields state.
  void CalculateFields(TRecordBuffer buffer);
  // True when no filter applies or OnFilterRecord accepts the record in `buffer` (read in
  // the filter state); an exception of the handler goes to InternalHandleException.
  bool FilterAccepts(TRecordBuffer buffer);
  // The calculated-fields area holds each computed field at Offset(), its value followed
  // by a flag byte (1: not null).
  static bool ReadCalcField(const char* calcArea, const TField* field, void* buffer);
  static void WriteCalcField(char* calcArea, const TField* field, const void* buffer);
  // The record buffer fields read from in the current state: the active buffer while
  // browsing (null when empty), editing or inserting and in new-value state; the buffer
  // being calculated in the calc-fields states; the buffer under test in the filter state;
  // null otherwise (a descendant handles old values and keys itself).
  TRecordBuffer RecordBufferForState() const;
  // Signals deFieldChange for a written field, except in the calc-fields, filter and
  // new-value states.
  void NotifyFieldChange(TField* field);
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);
  void SetState(TDataSetState state);
  void SetFound(bool on) { found_ = on; }

  // ---- the ring of record buffers
  TRecordBuffer ActiveBuffer() const {
    return buffers_.empty() ? nullptr : buffers_[activeRecord_];
  }
  TRecordBuffer CalcBuffer() const { return calcBuffer_; }
  // A scratch buffer outside the ring (its content is free between operations).
  TRecordBuffer TempBuffer() const { return buffers_.empty() ? nullptr : buffers_[recordCount_]; }
  // Positions the cursor on the active record (when it is not there).
  void UpdateCursorPos();
  // Forgets where the cursor is; the next move repositions it first.
  void CursorPosChanged() { currentRecord_ = -1; }
  // Refills the ring from the cursor's record: exact raises "Record not found" when there
  // is none (otherwise the nearest record is taken); center puts it mid-ring.
  void Resync(bool exact, bool center);

 private:
  friend class TField;
  friend class TFieldDefs;
  friend class TDataSource;
  friend class TDataLink;

  bool IsEditing() const { return state_ == dsEdit || state_ == dsInsert; }
  void OpenCursor();
  void CloseCursor();
  void AllocateBuffers(int count);
  void FreeBuffers();
  void SetRingSize(int count);
  void UpdateBufferCount();
  void ClearBuffers();
  void ActivateBuffers();
  void InitRecord(TRecordBuffer buffer);
  void SetCurrentRecord(int index);
  bool GetNextRecord();
  bool GetPriorRecord();
  int GetNextRecords();
  int GetPriorRecords();
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckCanModify();
  void CheckRequiredFields();
  void RunGuarded(void (TDataSet::*operation)(), const TDataSetErrorEvent& onError);
  void AddRecordWithValues(const std::vector<Variant>& values, bool append);
  void NotifySources(TDataEvent event, TField* field, int distance);
  bool ScanForRecord(TRecordBuffer probe, const std::vector<TField*>& fields,
                     const Variant& keyValues, TLocateOptions options);
  void AttachField(TField* field);
  void DetachField(TField* field);
  void FieldDestroyed(TField* field);
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);

  bool active_ = false;
  bool streamedActive_ = false;
  TDataSetState state_ = dsInactive;
  bool modified_ = false;
  bool bof_ = true;
  bool eof_ = true;
  bool found_ = false;
  bool filtered_ = false;
  bool autoCalcFields_ = true;
  bool defaultFields_ = false;
  bool fieldsBound_ = false;
  int blockReadSize_ = 0;

  TFields fields_;
  std::vector<TField*> ownedFields_;  // the default fields
  TFieldDefs fieldDefs_{this};
  int calcFieldsSize_ = 0;
  int calcFieldCount_ = 0;
  int bookmarkSize_ = 0;

  // The ring: buffers_[0 .. recordCount_-1] hold records in cursor order, the rest are
  // spare; buffers_.size() is bufferCount_ + 1.
  std::vector<TRecordBuffer> buffers_;
  int bufferCount_ = 1;
  int recordCount_ = 0;
  int activeRecord_ = 0;
  int currentRecord_ = -1;  // the buffer the cursor is on, -1 when unknown
  TRecordBuffer calcBuffer_ = nullptr;
  TRecordBuffer filterBuffer_ = nullptr;

  std::vector<TDataSource*> dataSources_;
  int disableCount_ = 0;
  TDataSetState disableState_ = dsInactive;
  bool pendingChange_ = false;
  bool pendingLayout_ = false;

  TFilterRecordEvent onFilterRecord_;
};

}  // namespace quorvel
