#pragma once
// The query dataset: the result set of one ODBC statement presented as records and typed
// fields of the framework's dataset.
//
// The dataset owns its statement and chooses its text from a table name, a stored
// procedure name or an SQL text. Each result column becomes a field definition whose type
// follows the column's SQL type; columns of unmapped types get no field.
//
// Record buffer layout (RecordBufferSize bytes):
//   data area (GetRecordSize bytes): one slot per column in column order, each the value
//     followed by a null-flag byte (1: has a value). Blob slots hold the 32-bit index of
//     the record's stream for that column; ftUnknown slots are only the flag.
//   value lengths: one 32-bit length per ftBytes column (the bytes of its slot that make
//     the value), at the data size rounded up to 4.
//   record info (TOERecInfo) after them, rounded up to 8.
//   calculated-fields area right after the record info.
// Without Cached, rows come straight from the statement's cursor and a bookmark is the
// driver's. With Cached, rows are fetched in row sets into a row cache as far as a request
// needs, and a bookmark is the 4-byte record number (most significant byte first, so that
// bookmarks compare in fetch order).
#include <sql.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/framework/TDataSet.h>
#include <quorvel/odbc/TDataSetHstmt.h>
#include <quorvel/odbc/TOEDataSetTypes.h>
#include <quorvel/odbc/TOEParams.h>

namespace quorvel {

class EODBC;
class THdbc;
class THstmt;
class TMemoryStream;
class TOEDataLink;
class TOEUpdateObject;

// Clearing `apply` skips the row operation of that record.
using TOEUpdateRecordEvent = std::function<void(TDataSet& dataSet, TUpdateKind kind, bool& apply)>;
// Clearing `raiseError` lets an apply step go on with the next record.
using TOEUpdateErrorEvent =
    std::function<void(TDataSet& dataSet, const EODBC& e, TUpdateKind kind, bool& raiseError)>;

// The part of a record buffer after its data area.
struct TOERecInfo {
  unsigned char* bookmark;  // BookmarkSize bytes, owned by the record
  TMemoryStream** blobs;    // one stream per blob column, owned by the record
  // Per blob column: set or cleared by the user since the record was read; such a value is
  // always written, whether or not the database's value was ever read.
  bool* blobWritten;
  TBookmarkFlag bookmarkFlag;
  uint8_t updateStatus;   // cached updates: 0 unmodified, 1 modified, 2 inserted, 3 deleted
  int32_t cachePosition;  // row-cache index a deleted record had, -1 otherwise
};

class TCustomOEDataSet : public TDataSet {
 public:
  explicit TCustomOEDataSet(TComponent* owner = nullptr);
  ~TCustomOEDataSet() override;

  // ---- properties
  // The statement's connection. Setting it terminates the statement first.
  THdbc* hDbc() const;
  void SetHdbc(THdbc* value);
  TDataSetHstmt& hStmt() { return *hstmt_; }
  // The statement the dataset drives.
  THstmt& Statement() { return *stmt_; }
  const std::string& TableName() const { return tableName_; }
  void SetTableName(std::string value) { SetTable(std::move(value)); }
  const std::string& StoredProcName() const { return storedProcName_; }
  void SetStoredProcName(std::string value) { SetStoredProc(std::move(value)); }
  // True when the statement's concurrency is not read-only.
  bool RequestLive() const;
  void SetRequestLive(bool value);
  // True when the statement's cursor is forward-only.
  bool UniDirectional() const;
  void SetUniDirectional(bool value);
  bool CacheBlobs() const;
  void SetCacheBlobs(bool value);
  TOEParamBindMode ParamBindMode() const;
  void SetParamBindMode(TOEParamBindMode value);
  // The master data source. Raises "Circular Reference to DataSource" for a source whose
  // dataset is linked to this one.
  TDataSource* DataSource() const;
  void SetDataSource(TDataSource* value);
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool value) { paramCheck_ = value; }
  bool Editable() const { return editable_; }
  void SetEditable(bool value);
  // Runs CreateParams first.
  TOEParams& Params();
  // Copies the values of the same-named parameters.
  void SetParams(const TParams& value);
  TOELocateOption LocateOption() const { return locateOption_; }
  void SetLocateOption(TOELocateOption value) { locateOption_ = value; }
  // After a posted insert, reopen and go to the new row by its primary columns (the
  // target's, else those the statement finds). Not with CachedUpdates: the new record is
  // current in the cache already, and reopening would lose the pending updates.
  bool LocateInsert() const { return locateInsert_; }
  void SetLocateInsert(bool value) { locateInsert_ = value; }
  bool Cached() const { return cached_; }
  void SetCached(bool value);
  bool CachedUpdates() const { return cachedUpdates_; }
  void SetCachedUpdates(bool value);
  bool EmptyFieldToNull() const { return emptyFieldToNull_; }
  void SetEmptyFieldToNull(bool value) { emptyFieldToNull_ = value; }
  // Not owned; see TOEUpdateObject for the hand-over between datasets.
  TOEUpdateObject* UpdateObject() const { return updateObject_; }
  void SetUpdateObject(TOEUpdateObject* value);

  // ---- editing (posting, deleting and refreshing go through the statement's row
  // operations; with CachedUpdates they stay in the row cache until ApplyUpdates)
  // Runs when a record is refreshed, with the statement as sender.
  std::function<void(TComponent* sender)> OnRefreshRecord;
  TOEUpdateRecordEvent OnUpdateRecord;
  TOEUpdateErrorEvent OnUpdateError;
  // Writes the cached updates: first the deletes, then the inserts, then the edits, each in
  // cache order. A record whose row operation fails goes to OnUpdateError (a failure the
  // library finds itself, such as a refused key change, as an EODBC whose one record carries
  // the message and no SQLSTATE); it raises unless the handler clears raiseError, and stays
  // pending either way, while the records written before it are no longer pending.
  void ApplyUpdates();
  // Drops the cached updates: edited records get their fetched values back, inserted ones
  // leave the cache and deleted ones return to their places. A pending edit is cancelled.
  void CancelUpdates();
  // True while cached updates wait for ApplyUpdates.
  bool UpdatesPending() const;
  // With CachedUpdates, the active record's status in the cache.
  TUpdateStatus UpdateStatus() override;
  // The row operations for one record buffer (with CachedUpdates: the apply steps over the
  // whole cache, `buffer` unused, `apply` false undoing instead of writing).
  void UpdateRecords(TRecordBuffer buffer, bool apply);
  void InsertRecords(TRecordBuffer buffer, bool apply);
  void DeleteRecords(TRecordBuffer buffer, bool apply);
  // Reads the record's row again into the buffer.
  void RefreshRecords(TRecordBuffer buffer);

  // ---- statement text and execution
  // Each terminates the statement, clears the other two sources, unprepares and (outside
  // loading) clears the update target.
  void SetSQL(std::string text);
  void SetTable(std::string name);
  void SetStoredProc(std::string name);
  // Chooses the text ("SELECT * FROM " + table, the procedure call, or the SQL text) and
  // prepares it once. Raises "SQL-, Table- or StoredProc-Property must be set." without one.
  void Prepare();
  void Unprepare();
  bool Prepared() const { return prepared_; }
  // Binds the parameters (preparing first when needed), executes, and reads the output
  // parameters back.
  void ExecSQL();
  // Creates the parameters when the text changed, brings their buffers in line, writes
  // the values, binds each parameter at every place of its name (once per preparation, or
  // again when a buffer moved) and sets the lengths and NULL indicators.
  void BindParams();
  // From the statement text's markers (described by the driver when it can) or from the
  // stored procedure's catalog entry; at design time parameters whose names remain stay.
  void CreateParams();
  // "{:R = CALL P(:A, :B)}" for a result parameter R and parameters A and B; "{CALL P}".
  std::string StoredProcStatement() const;
  // Takes the values of parameters named like fields of the master dataset.
  void SetParamsFromCursor();
  // Close and open with controls disabled.
  void RefreshResults();
  // Reopens when the master dataset is active (and not setting a key).
  void RefreshParams();
  // "SELECT * FROM " + name, the name enclosed in double quotes when it holds a blank or a
  // "$", unless it already holds a double quote, " AS " or "{FN ".
  static std::string TableStatement(std::string_view name);

  // ---- cursor moves; true when a row is current afterwards
  bool FetchFirst();
  bool FetchNext();
  bool FetchLast();
  bool FetchPrev();
  bool FetchAbsolute(int n);
  bool FetchBookmark(const void* bookmark);
  // Row-cache move: 1 next, 2 first, 3 last, 4 prior, 5 absolute n, 8 to record number n.
  bool FetchCache(int kind, int n);
  // Fetches every remaining row into the cache.
  void FetchAll();
  // Moves to record n; a number out of range lands on the first or the last record.
  bool MoveAbsolute(int n);
  TOERecInfo* GetRecInfo(TRecordBuffer buffer) const;
  // Bytes of a whole record buffer.
  int RecordBufferSize() const { return bufferSize_; }

  // ---- framework operations
  void SetRecNo(int value) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  TDataSource* GetDataSource() const override;
  void GetDetailLinkFields(std::vector<TField*>& masterFields,
                           std::vector<TField*>& detailFields) override;
  bool Locate(std::string_view keyFields, const Variant& keyValues,
              TLocateOptions options) override;
  Variant Lookup(std::string_view keyFields, const Variant& keyValues,
                 std::string_view resultFields) override;
  void SetFiltered(bool on) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;
  void SetBlockReadSize(int size) override;
  bool GetCurrentRecord(TRecordBuffer buffer) override;
  bool IsSequenced() override { return false; }
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;

 protected:
  // Answer the statement's confirmation of a row operation: false skips it.
  virtual bool DoInsert();
  virtual bool DoUpdate();
  virtual bool DoDelete();
  virtual bool DoRefresh();
  // Answers the statement's row count for rcCustom: -1, or with Cached every row fetched.
  virtual int32_t DoRowCount();
  // OnUpdateRecord's turn; `apply` starts true.
  virtual void DoUpdateRecord(TUpdateKind kind, bool& apply);
  // OnUpdateError's turn; `raiseError` starts true.
  virtual void DoUpdateError(const EODBC& e, TUpdateKind kind, bool& raiseError);
  // Makes the dataset's statement: a THstmt with no owner and no name.
  std::unique_ptr<THstmt> CreateHstmt();

  void Notification(TComponent* component, TOperation operation) override;

  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursorOpen_; }
  void InternalInitFieldDefs() override;
  void InternalHandleException() override;
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) override;
  int GetRecordSize() override { return dataSize_; }
  void InternalInitRecord(TRecordBuffer buffer) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const void* bookmark) override;
  bool GetCanModify() override { return editable_; }
  int GetRecordCount() override;
  int GetRecNo() override;
  bool FindRecord(bool restart, bool goForward) override;
  void InternalPost() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalDelete() override;
  void InternalRefresh() override;
  void DoBeforeEdit() override;
  void DoBeforeDelete() override;
  void InternalCancel() override;
  void DoAfterCancel() override;
  void DoAfterDelete() override;
  void DoAfterPost() override;
  // Hands column `column` of `buffer` to row 1 of the statement. A null value becomes NULL,
  // or, in an insert without EmptyFieldToNull, leaves the column out so that its default
  // applies. Binary values keep their length.
  void FromField(int column, TRecordBuffer buffer, bool inserting);

  // Which buffer fields read and write (GetActiveRecBuf).
  enum TActiveBufferMode : uint8_t { abNormal, abLocating, abApplying };
  TRecordBuffer GetActiveRecBuf() const;
  // Copies the data area (blob contents into the target's own streams) and the calculated
  // area; with `withBookmark` also the bookmark and its flag.
  void CopyRecord(TRecordBuffer source, TRecordBuffer target, bool withBookmark);
  // Reads the row (`row` of the statement's row set) into `buffer`.
  void RowToBuffer(int row, TRecordBuffer buffer);
  // The record at the current cache position; raises "Current record not found in cache."
  TRecordBuffer CurrentCacheRecord() const;
  // Index of the cache record with this 4-byte bookmark, -1 when none.
  int CacheIndexOf(const unsigned char* bookmark) const;

 private:
  friend class TOEBlobStream;
  void BlobChanged(TField* field) { NotifyFieldChange(field); }

  struct TSlot {
    TFieldType type = ftUnknown;
    int offset = 0;  // in the data area
    int size = 1;    // value bytes plus the null flag
    int blob = -1;   // index of the record's stream for a blob column
    int length = -1;  // index of the value length of an ftBytes column
  };

  void TerminateStatement();
  void ClearTarget();
  // Rows come from the cursor, which can be positioned on an earlier row again: no row
  // cache and not forward-only. Only then can a blob be read after its row has passed.
  bool Scrollable() const;
  // Records come from the cursor, which reports bookmarks (SQL_CA1_BOOKMARK for the cursor
  // the driver gives) and is not forward-only: only then are they fetched by bookmark.
  bool CursorBookmarks() const;
  // Parameters (TCustomOEDataSetParams.cpp).
  bool ConnectForParams();
  void CreateTextParams();
  void CreateProcParams();
  void DropParamsOtherThan(const std::vector<std::string>& names);
  void BindParamAt(SQLUSMALLINT number, const TParam& param);
  SQLLEN ParamIndicator(const TOEParamBuffer& buffer) const;
  void ReadOutputParams();
  void ClearParamBuffers();
  void TextSourceChanged();
  void ComputeLayout();
  void FreeSpareBuffers();
  void ClearLists();
  unsigned char* NullFlag(TRecordBuffer buffer, const TSlot& slot) const {
    return reinterpret_cast<unsigned char*>(buffer) + slot.offset + slot.size - 1;
  }
  const TSlot* SlotOf(const TField* field) const;
  int32_t BytesLength(TRecordBuffer buffer, const TSlot& slot) const;
  bool SameValue(const TSlot& slot, TRecordBuffer a, TRecordBuffer b) const;
  void SetBytesLength(TRecordBuffer buffer, const TSlot& slot, int32_t length) const;
  char* CalcArea(TRecordBuffer buffer) const { return buffer + calcOffset_; }

  // Row cache.
  bool GoTo(int a);
  void FetchIntoCache(int count);
  TRecordBuffer NewCacheRecord();
  // The current bookmark: the driver's, or the current cache record's number.
  TBookmark CurrentBookmark();
  bool IsDeleted(const TBookmark& bookmark) const;
  TRecordBuffer FindSavedCopy(const TBookmark& bookmark) const;
  bool AcceptRow(const TBookmark& bookmark);
  void FillBuffer(TRecordBuffer buffer, const TBookmark& bookmark);
  bool LocateRecord(std::string_view keyFields, const Variant& keyValues, TLocateOptions options);
  bool FieldMatches(TField* field, const Variant& key, TLocateOptions options) const;

  // Editing.
  void ResetOldValues();
  // Applies hStmt.Target: the table, the primary columns, the columns left out.
  void ApplyTarget(bool inserting);
  // One row operation of `kind` with the values of `buffer` (row flags, target, operation);
  // `old`, for an update, holds the values the record had.
  void RowOperation(TRecordBuffer buffer, TUpdateKind kind, TRecordBuffer old = nullptr);
  // Refuses an update by a generated statement that changes a key column: the statement
  // would look the row up by the new key.
  void CheckKeyUnchanged(TRecordBuffer buffer, TRecordBuffer old);
  // Marks the columns whose values equal the old ones to be left out of an update.
  void LeaveOutUnchanged(TRecordBuffer buffer, TRecordBuffer old);
  // Answers a confirmation: OnUpdateRecord, then the update object.
  bool ConfirmRowOperation(TUpdateKind kind);
  // One record of an apply step; false when it failed and the handler let the step go on.
  bool ApplyRecord(TRecordBuffer record, TUpdateKind kind, int savedIndex, int cacheIndex,
                   TRecordBuffer old = nullptr);
  void ApplyCachedEdits(bool apply);
  void ApplyCachedInserts(bool apply);
  void ApplyCachedDeletes(bool apply);
  // The saved copy with the bookmark of `record`, or null.
  TRecordBuffer SavedCopyOf(TRecordBuffer record) const;
  // The saved copy of `record`, made from it (with its bookmark) when missing.
  TRecordBuffer SaveCopy(TRecordBuffer record);
  void RemoveSavedCopy(TRecordBuffer copy);
  // Puts a copy of `buffer` into the row cache where an inserted record belongs and makes
  // it current.
  void AddCacheRecord(TRecordBuffer buffer, bool append);
  // Remembers the key of an inserted record for LocateInsert.
  void RememberInsertedKey(TRecordBuffer buffer);
  // Positions on the record of `buffer` and refills the ring around it.
  void GoToFound(TRecordBuffer buffer);

  std::unique_ptr<THstmt> stmt_;
  std::unique_ptr<TDataSetHstmt> hstmt_;
  bool cursorOpen_ = false;
  std::string sql_;
  std::string tableName_;
  std::string storedProcName_;
  std::unique_ptr<TOEDataLink> dataLink_;
  bool paramCheck_ = true;
  std::unique_ptr<TOEParams> params_;
  bool prepared_ = false;
  bool editable_ = false;
  bool paramsNeedRefresh_ = false;
  bool paramsBound_ = false;
  TOELocateOption locateOption_ = loPrefix;
  bool locateInsert_ = false;
  bool cached_ = false;
  bool allFetched_ = false;
  int32_t cachePos_ = 0;
  int32_t recordCounter_ = 0;
  bool cachedUpdates_ = false;
  bool emptyFieldToNull_ = false;
  int32_t pendingInserts_ = 0;
  bool inFind_ = false;
  bool cursorMoved_ = false;  // the statement fetched since it was executed
  TActiveBufferMode activeBufferMode_ = abNormal;
  TOEUpdateObject* updateObject_ = nullptr;
  // The record being applied: an index into the saved copies or into the row cache.
  int32_t applySavedIndex_ = -1;
  int32_t applyCacheIndex_ = -1;
  // The record being updated and its former values, while its update runs.
  TRecordBuffer updating_ = nullptr;
  TRecordBuffer updatingOld_ = nullptr;
  // Key of the record just inserted, for LocateInsert.
  std::string insertedKeyNames_;
  Variant insertedKeyValues_;

  // Record layout.
  std::vector<TSlot> slots_;  // one per column
  int blobCount_ = 0;
  int bytesCount_ = 0;
  int dataSize_ = 0;
  int lengthsOffset_ = 0;
  int recInfoOffset_ = 0;
  int calcOffset_ = 0;
  int bufferSize_ = 0;
  TRecordBuffer filterBuffer_ = nullptr;
  TRecordBuffer oldValuesBuffer_ = nullptr;
  TRecordBuffer locateBuffer_ = nullptr;

  std::vector<TRecordBuffer> savedCopies_;
  std::vector<TRecordBuffer> cache_;
  std::vector<TBookmark> deletedBookmarks_;
};

}  // namespace quorvel
