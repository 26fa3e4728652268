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
//   record info (TOERecInfo) at the data size rounded up to 8.
//   calculated-fields area right after the record info.
// Without Cached, rows come straight from the statement's cursor and a bookmark is the
// driver's. With Cached, rows are fetched in row sets into a row cache as far as a request
// needs, and a bookmark is the 4-byte record number (most significant byte first, so that
// bookmarks compare in fetch order).
#include <sql.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/framework/TDataSet.h>
#include <quorvel/odbc/TDataSetHstmt.h>
#include <quorvel/odbc/TOEDataSetTypes.h>
#include <quorvel/odbc/TOEParams.h>

namespace quorvel {

class THdbc;
class THstmt;
class TMemoryStream;
class TOEDataLink;

// The part of a record buffer after its data area.
struct TOERecInfo {
  unsigned char* bookmark;  // BookmarkSize bytes, owned by the record
  TMemoryStream** blobs;    // one stream per blob column, owned by the record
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
  bool LocateInsert() const { return locateInsert_; }
  void SetLocateInsert(bool value) { locateInsert_ = value; }
  bool Cached() const { return cached_; }
  void SetCached(bool value);
  bool CachedUpdates() const { return cachedUpdates_; }
  void SetCachedUpdates(bool value);
  bool EmptyFieldToNull() const { return emptyFieldToNull_; }
  void SetEmptyFieldToNull(bool value) { emptyFieldToNull_ = value; }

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
  // Answers the statement's row count for rcCustom: -1, or with Cached every row fetched.
  virtual int32_t DoRowCount();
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

 private:
  friend class TOEBlobStream;
  void BlobChanged(TField* field) { NotifyFieldChange(field); }

  struct TSlot {
    TFieldType type = ftUnknown;
    int offset = 0;  // in the data area
    int size = 1;    // value bytes plus the null flag
    int blob = -1;   // index of the record's stream for a blob column
  };

  void TerminateStatement();
  void ClearTarget();
  // Rows come from the cursor, which can be positioned on an earlier row again: no row
  // cache and not forward-only. Only then can a blob be read after its row has passed.
  bool Scrollable() const;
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

  // Record layout.
  std::vector<TSlot> slots_;  // one per column
  int blobCount_ = 0;
  int dataSize_ = 0;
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
