#pragma once
// The statement component: one ODBC statement handle on one connection. It translates named
// parameter tokens, prepares and executes, binds parameters (long ones sent in pieces),
// counts rows, and describes, binds and fetches the result columns as row sets whose values
// read and write as text, numbers, timestamps and streams.
#include <sql.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ranges>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/framework/TMemoryStream.h>
#include <quorvel/framework/TStrings.h>
#include <quorvel/odbc/TColumnRec.h>
#include <quorvel/odbc/THbase.h>
#include <quorvel/odbc/THstmtTypes.h>
#include <quorvel/odbc/TParamRec.h>
#include <quorvel/odbc/ValueText.h>

namespace quorvel {

class THdbc;
class TRowRange;

class THstmt : public THbase {
 public:
  // Takes the first connection among the owner's components.
  explicit THstmt(TComponent* owner = nullptr);
  // A statement on `connection`, which also owns it: THstmt stmt(&db).
  explicit THstmt(THdbc* connection);
  // A statement on `connection` with its text: THstmt stmt(db, "SELECT ...").
  THstmt(THdbc& connection, std::string sql);
  ~THstmt() override;

  // --- Life cycle ---
  // Connects the connection and allocates the handle (once); applies the options.
  bool Init() override;
  // Closes and frees the handle. True when no handle remains.
  bool Terminate() override;
  // Closes the cursor and releases parameters and columns (allocating the handle first).
  virtual void Close();
  virtual void CloseCursor();
  // The statement handle; runs Init first.
  SQLHSTMT Handle();
  SQLHSTMT RawHandle() const { return handle_; }
  bool Initialized() const { return initialized_; }
  bool Prepared() const { return prepared_; }
  bool Executed() const { return executed_; }

  // --- Published properties ---
  THdbc* hDbc() const { return hdbc_; }
  // Terminates the statement, then stores the connection.
  void SetHdbc(THdbc* value);
  const std::string& SQL() const { return sql_; }
  void SetSQL(std::string value);
  SQLUINTEGER ConcurrencyType() const { return concurrencyType_; }
  void SetConcurrencyType(SQLUINTEGER value);
  SQLUINTEGER CursorType() const { return cursorType_; }
  void SetCursorType(SQLUINTEGER value);
  SQLUINTEGER RowSetSize() const { return rowSetSize_; }
  // 0 is ignored.
  void SetRowSetSize(SQLUINTEGER value);
  bool SkipByPosition() const { return skipByPosition_; }
  void SetSkipByPosition(bool value);
  bool SkipByCursor() const { return skipByCursor_; }
  void SetSkipByCursor(bool value);
  bool BindBookmarks() const { return bindBookmarks_; }
  void SetBindBookmarks(bool value) { bindBookmarks_ = value; }
  int32_t BlobSize() const { return blobSize_; }
  // Taken only when it differs and is greater than 1024.
  void SetBlobSize(int32_t value);
  bool BlobDeferral() const { return blobDeferral_; }
  void SetBlobDeferral(bool value) { blobDeferral_ = value; }
  TBlobPlacement BlobPlacement() const { return blobPlacement_; }
  void SetBlobPlacement(TBlobPlacement value) { blobPlacement_ = value; }
  bool ExecAsync() const { return execAsync_; }
  void SetExecAsync(bool value) { execAsync_ = value; }
  TEmptyToNull EmptyStringToNull() const { return emptyStringToNull_; }
  void SetEmptyStringToNull(TEmptyToNull value) { emptyStringToNull_ = value; }
  TStringTrimming StringTrimming() const { return stringTrimming_; }
  void SetStringTrimming(TStringTrimming value) { stringTrimming_ = value; }
  bool BindByName() const { return bindByName_; }
  void SetBindByName(bool value) { bindByName_ = value; }
  TRowCountMethod RowCountMethod() const { return rowCountMethod_; }
  void SetRowCountMethod(TRowCountMethod value) { rowCountMethod_ = value; }
  TNoRowsAffected NoRowsAffected() const { return noRowsAffected_; }
  void SetNoRowsAffected(TNoRowsAffected value) { noRowsAffected_ = value & 15u; }

  TNotifyEvent BeforePrepare;
  TNotifyEvent AfterPrepare;
  TNotifyEvent BeforeExecute;
  TNotifyEvent AfterExecute;
  TNotifyEvent BeforeFetch;
  TNotifyEvent AfterFetch;
  TConfirmEvent OnInsert;
  TConfirmEvent OnUpdate;
  TConfirmEvent OnDelete;
  TConfirmEvent OnRefresh;
  TStatementEvent OnStatement;
  TRowCountEvent OnRowCount;

  // Applies stored "Property=value" lines while loading. Unknown or invalid entries raise
  // EQuorvel, except those naming OnPrepare, OnExecute or OnFetch (skipped) and an invalid
  // StringTrimming (read as stTrimNone).
  void ReadState(const TStrings& stored);

  // --- Execution ---
  void Prepare();
  void Execute();
  // Asks the driver to stop what the statement is executing or fetching now; may be called
  // from any thread. The interrupted call raises EODBC (SQLSTATE HY008, or what the driver
  // reports) and the statement can be executed again. Has no effect while nothing runs.
  void Cancel();
  // The names of the parameter tokens of the text, in order of appearance.
  TStrings& ParamNames();
  // 1-based position of the first token of that name (case-insensitive).
  int ParamByName(std::string_view name);
  // Moves to the next result of a batch or procedure (SQLMoreResults): its columns, Rows()
  // and NumRowsAffected() are then the next result's. False, with the columns released, when
  // there is none.
  bool NextResult();
  // Rows affected by the last INSERT, UPDATE or DELETE (of the current result).
  int32_t NumRowsAffected();
  // Rows of the current query, by RowCountMethod.
  int32_t RowCount();
  SQLULEN MaxRows();
  void SetMaxRows(SQLULEN value);
  // SQL_*_CURSOR_ATTRIBUTES1 of the current cursor type; 0 until the handle exists.
  SQLUINTEGER CursorCapabilities() const { return cursorCaps_; }
  bool AsyncEnabled() const { return asyncOn_; }

  // --- Parameters ---
  // Describes the parameter (or takes the connection's defaults) and binds `buffer`.
  void BindParam(SQLUSMALLINT number, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLPOINTER buffer);
  // Binds a long parameter whose value is the stream's memory; an empty stream is NULL.
  void BindParamStream(SQLUSMALLINT number, TMemoryStream& stream, bool binary);
  void BindParamMain(SQLUSMALLINT number, SQLSMALLINT cType, int32_t arraySize,
                     SQLSMALLINT nullable, SQLSMALLINT decimalDigits, SQLULEN columnSize,
                     SQLSMALLINT sqlType, SQLPOINTER buffer);
  // SQLDescribeParam, or the defaults of the connection's driver table for `sqlType`.
  void DescribeParam(SQLUSMALLINT number, SQLSMALLINT& sqlType, bool useDefaults,
                     SQLSMALLINT& nullable, SQLSMALLINT& decimalDigits, SQLULEN& columnSize);
  // The parameter's length (decoded when sent at execution); 0 for an unknown number.
  SQLLEN GetParamSize(SQLUSMALLINT number) const;
  void SetParamSize(SQLUSMALLINT number, SQLLEN size);
  // Direction of the next BindParamMain only: SQL_PARAM_INPUT, _INPUT_OUTPUT or _OUTPUT.
  void SetParamType(SQLSMALLINT direction);

  // --- Result columns ---
  // Describes and binds the result columns (once per result).
  void BindCols();
  SQLSMALLINT NumCols();
  TStrings& ColNames();
  // Raises "Identifier <name> not found in result set." for an unknown name.
  int ColByName(std::string_view name);

  bool Fetch(SQLSMALLINT orientation, SQLLEN offset);
  bool FetchFirst();
  bool FetchNext();
  bool FetchLast();
  bool FetchPrior();
  bool FetchAbsolute(SQLLEN row);
  bool FetchBookmark(const void* bookmark);
  // Rows in the last row set.
  int32_t NumRowsFetched() const;
  // The bookmark of row 1, or empty when the driver gives none.
  std::vector<unsigned char> GetBookmark();
  SQLLEN BookmarkLength() const { return bookmarkLength_; }

  SQLUSMALLINT RowStatus(int row);
  bool RowValid(int row);
  SQLUSMALLINT RowFlags(int row);
  void SetRowFlags(int row, SQLUSMALLINT flags);

  SQLSMALLINT ColCType(int column);
  SQLSMALLINT ColSqlType(int column);
  bool ColIsBlob(int column);
  int32_t ColColumnSize(int column);
  SQLSMALLINT ColDecimalDigits(int column);
  SQLSMALLINT ColNullable(int column);
  SQLLEN ColSize(int column, int row = 1);
  void SetColSize(int column, int row, SQLLEN size);
  bool ColNull(int column, int row = 1);
  void SetColNull(int column, bool flag);
  bool ColIgnore(int column, int row = 1);
  void SetColIgnore(int column, bool flag);
  // Address of the row's value (a long column's stream memory, after reading it).
  void* ColMemory(int column, int row = 1);

  std::string ColString(int column, int row = 1);
  double ColDouble(int column, int row = 1);
  int32_t ColInteger(int column, int row = 1);
  int64_t ColInt64(int column, int row = 1);
  TSqlTimeStamp ColTimeStamp(int column, int row = 1);
  // Long columns only (null otherwise). Without a row, the stream as it is (read first with
  // BlobDeferral); with a row, that row's value read when needed.
  TMemoryStream* ColStream(int column);
  TMemoryStream* ColStream(int column, int row);

  // Writes into row 1.
  void SetColString(int column, std::string_view value);
  void SetColDouble(int column, double value);
  void SetColSmallint(int column, int16_t value);
  void SetColWord(int column, uint16_t value);
  void SetColInteger(int column, int32_t value);
  void SetColInt64(int column, int64_t value);
  void SetColTimeStamp(int column, const TSqlTimeStamp& value);
  void SetColStream(int column, const TMemoryStream& stream);

  // --- Checked typed values (THstmtTyped.h) ---
  // The value of a column in a fetched row as T: an integer type, double, std::string,
  // TSqlTimeStamp, std::chrono::year_month_day, std::chrono::sys_time<D> or
  // std::chrono::hh_mm_ss<D>, or std::optional of one (empty for NULL). Raises EQuorvel for
  // NULL (unless optional), for a value that does not fit T exactly or was cut (a date with a
  // time of day, a fraction finer than D), and for a column or row that the result does not
  // have. Text comes untrimmed. A time column arrives in whole seconds (SQL_TIME_STRUCT).
  template <class T>
  T Get(int column, int row = 1);
  template <class T>
  T Get(std::string_view column, int row = 1);
  // Binds a copy of `value` (an integer, double, text, TBinary, TSqlTimeStamp, a std::chrono date,
  // time point or time of day as above, std::optional of one, or std::nullopt) to the
  // parameter `number`, or to every token `name`, by its C++ type: the driver is not asked
  // to describe the parameter. year_month_day goes as SQL_TYPE_DATE, sys_time as
  // SQL_TYPE_TIMESTAMP with its fraction, hh_mm_ss as SQL_TYPE_TIME (as text when it has a
  // fraction). An invalid date or a time of day outside 0..24 h raises. A new bind on a
  // statement that ran makes the next Execute or Rows() run it again.
  template <class T>
  void Bind(SQLUSMALLINT number, const T& value);
  template <class T>
  void Bind(std::string_view name, const T& value);
  // Binds a copy of `values` (any contiguous range of a type Bind takes: std::vector,
  // std::array, a C array, std::span) as a parameter array: one Execute sends every row.
  // All arrays of a statement have the same length.
  template <class T>
  void BindArray(SQLUSMALLINT number, std::span<const T> values);
  template <std::ranges::contiguous_range R>
    requires std::ranges::sized_range<R>
  void BindArray(SQLUSMALLINT number, const R& values) {
    using T = std::remove_cv_t<std::ranges::range_value_t<R>>;
    BindArray(number, std::span<const T>(std::ranges::data(values), std::ranges::size(values)));
  }
  template <std::ranges::contiguous_range R>
    requires std::ranges::sized_range<R>
  void BindArray(std::string_view name, const R& values) {
    for (SQLUSMALLINT number : ParamNumbers(name)) BindArray(number, values);
  }
  // The rows of the result, for range-for: executes the statement unless it has been, then
  // fetches `rowSetSize` rows at a time while RowSetSize stays as it is (one row at a time
  // when long values could not be read from a row set).
  TRowRange Rows(SQLUINTEGER rowSetSize = 1000);

  // --- Row operations ---
  // Each writes back (or, Refresh, reads again) row 1, or with several rows per fetch every
  // fetched row whose row flags name the operation: by the driver's positioned operations
  // when the cursor offers them and SkipByPosition is false, else by a generated statement
  // on an auxiliary statement (also for the operations PositionedOperations leaves out). The
  // confirmation event may cancel; an operation that touches no row raises "No Data Found"
  // when NoRowsAffected names it.
  virtual void Insert();
  virtual void Update();
  virtual void Delete();
  virtual void Refresh();
  // When not blank, the table of every generated statement (may be owner-qualified), spelled
  // as the catalog holds it (CatalogSpelling).
  const std::string& TargetTable() const { return targetTable_; }
  void SetTargetTable(std::string value) { targetTable_ = std::move(value); }
  // Marks a column as part of the row identifier; once one is marked, no key is searched.
  void SetColPrimary(int column, bool flag);
  // The key columns (searched when none is marked), each followed by ";": "A;B;".
  std::string PrimaryCols();
  // The table that generated statements write to.
  std::string TargetTableName();
  std::string CursorName();
  // The positioned operations that row operations use (SQL_CA1_POS_UPDATE, _POS_DELETE,
  // _POS_REFRESH, SQL_CA1_BULK_ADD): the cursor's, without those the driver is known to get
  // wrong (PositionedOperations.h); none with SkipByPosition.
  SQLUINTEGER PositionedOperations();

  // --- Hooks of the error checker ---
  bool DiagHandle(SQLSMALLINT& handleType, SQLHANDLE& handle) const override;
  void ErrorRaised(std::vector<TErrorRec>& records) override;
  THbase* ConnectionLossTarget() override;

 protected:
  virtual void DoBeforePrepare();
  virtual void DoAfterPrepare();
  virtual void DoBeforeExecute();
  virtual void DoAfterExecute();
  virtual void DoBeforeFetch();
  virtual void DoAfterFetch();
  virtual int32_t DoRowCount();

  void Notification(TComponent* component, TOperation operation) override;

  // Sends the data-at-execution values that the driver asks for after SQL_NEED_DATA: those
  // of the parameters, or of the columns (row operations). Returns the last return code.
  SQLRETURN SendDataAtExecution(bool columns);

 private:
  bool Ok(SQLRETURN rc) const;
  std::string TranslatedSQL();
  void ReleaseParams();
  void ReleaseColumns();
  void MarkAuxUnprepared();
  // Reads an attribute and writes `value` when the driver holds another one.
  void ApplyStmtAttr(SQLINTEGER attribute, SQLULEN value);
  void ReadCursorCapabilities();
  void SetAsync(bool on);
  TParamRec* FindParam(SQLUSMALLINT number) const;
  // Keeps `rec` as the parameter of its number, in place of any earlier one.
  TParamRec& StoreParam(std::unique_ptr<TParamRec> rec);
  // Forgets the record of parameter `number` (the driver's binding stays until rebound).
  void DropParam(SQLUSMALLINT number);
  // SQLBindParameter of the record's buffer and indicators, then its name with BindByName.
  void BindParamRecord(TParamRec& rec, SQLULEN columnSize, SQLSMALLINT decimalDigits,
                       SQLLEN bufferLength);
  void BindParamsTo(THstmt& other) const;
  void ReadProperty(const std::string& name, const std::string& value);

  // Cores of the checked typed values (THstmtTyped.cpp). The reads return false for NULL.
  friend class TRowRange;
  bool ReadSigned(int column, int row, int64_t min, int64_t max, int bits, int64_t& value);
  bool ReadUnsigned(int column, int row, uint64_t max, int bits, uint64_t& value);
  // Any value that is an integer, as sign and magnitude; `isSigned` and `bits` name the
  // caller's type in errors.
  bool ReadInteger(int column, int row, bool isSigned, int bits, bool& negative,
                   uint64_t& magnitude);
  bool ReadDouble(int column, int row, double& value);
  bool ReadText(int column, int row, std::string& value);
  bool ReadTimeStamp(int column, int row, TSqlTimeStamp& value);
  // Dates and times as days since 1970-01-01 and nanoseconds of the day, from date, time,
  // timestamp or text columns; a value the column type cannot give raises.
  bool ReadDate(int column, int row, int64_t& days);
  bool ReadInstant(int column, int row, int64_t& days, int64_t& nanoseconds);
  bool ReadTimeOfDay(int column, int row, int64_t& nanoseconds);
  [[noreturn]] void RaiseNull(int column);
  // "The value of <column> does not fit in <type>."
  [[noreturn]] void RaiseUnfit(int column, const char* type);
  // The buffered value of a fetched row whose column is bound as `cType` and which is not
  // NULL, with its indicator; null in every other case, which the cores above sort out.
  const char* PlainCell(int column, int row, SQLSMALLINT cType, SQLLEN& indicator) const;
  // The column of a fetched row; raises for a column or row the result does not have.
  const TColumnRec& CheckedColumn(int column, int row);
  std::string ColumnLabel(int column);
  // A long column's value of the row; false for NULL.
  bool LongText(int column, int row, std::string& value);
  // The length of a bound text or binary value from its indicator; raises when it was cut.
  void CheckedText(int column, SQLLEN indicator, size_t& length);
  // A record for parameter `number` owning `rows` x `width` bytes, for the caller to fill
  // (values and indicators) and hand to BindNewParam, which binds it in place of the old one.
  std::unique_ptr<TParamRec> NewParam(SQLUSMALLINT number, SQLSMALLINT cType,
                                      SQLSMALLINT sqlType, size_t rows, size_t width);
  void BindNewParam(std::unique_ptr<TParamRec> rec, SQLULEN columnSize,
                    SQLSMALLINT decimalDigits, SQLLEN bufferLength);
  // Positions of the token `name`; raises when there is none.
  std::vector<SQLUSMALLINT> ParamNumbers(std::string_view name);

  // The bound column, or null for an unknown one; binds the columns first. Inline: every
  // typed read starts here.
  TColumnRec* Col(int column) {
    if (!bound_) BindCols();
    return column >= 1 && static_cast<size_t>(column) <= cols_.size()
               ? &cols_[static_cast<size_t>(column - 1)]
               : nullptr;
  }
  bool RowInRange(int row) const { return row >= 1 && static_cast<size_t>(row) <= boundRows_; }
  // The buffered value of a column and row that is not NULL, or null (also for long columns,
  // which have no buffer).
  const char* FixedValue(int column, int row, SQLSMALLINT& cType, size_t& size) {
    const TColumnRec* c = Col(column);
    if (!c || !c->value || !RowInRange(row)) return nullptr;
    const size_t r = static_cast<size_t>(row - 1);
    if (c->indicator[r] == SQL_NULL_DATA) return nullptr;
    cType = c->cType;
    size = c->elemSize;
    return c->value + r * c->elemSize;
  }
  std::string Trimmed(std::string_view text) const;
  // Reads a long value (see ColStream); returns its length or SQL_NULL_DATA.
  SQLLEN ReadLong(TColumnRec& c, int column, int row);
  SQLLEN GetLongData(TColumnRec& c, int column);
  // A row set with long values on a cursor that cannot position in it: fetched one row at a
  // time, each row moved to its place and its long values read at once (with BlobDeferral
  // too: the cursor cannot come back to the row).
  SQLRETURN FetchRowByRow(SQLSMALLINT orientation, SQLLEN offset);
  void MoveFirstRowTo(size_t row);
  void StoreText(int column, std::string_view text);

  // Published properties.
  THdbc* hdbc_ = nullptr;
  std::string sql_;
  SQLUINTEGER concurrencyType_ = 1;
  SQLUINTEGER cursorType_ = 0;
  SQLUINTEGER rowSetSize_ = 1;
  bool skipByPosition_ = false;
  bool skipByCursor_ = false;
  bool bindBookmarks_ = false;
  int32_t blobSize_ = 32768;
  bool blobDeferral_ = false;
  TBlobPlacement blobPlacement_ = bpDetect;
  bool execAsync_ = false;
  TEmptyToNull emptyStringToNull_ = enNever;
  TStringTrimming stringTrimming_ = stTrimTrailing;
  bool bindByName_ = false;
  TRowCountMethod rowCountMethod_ = rcFunction;
  TNoRowsAffected noRowsAffected_ = nrByUpdate;

  // Run-time state.
  SQLHSTMT handle_ = nullptr;
  // For Cancel, called from other threads: the handle as Cancel sees it (set once allocated,
  // cleared before it is freed, both under the lock that Cancel holds); whether an execution
  // runs; the requests passed to the driver, and how many of them an execution or an error
  // has accounted for.
  SQLHSTMT cancelHandle_ = nullptr;
  std::mutex cancelMutex_;
  std::atomic<bool> executing_{false};
  std::atomic<uint32_t> cancelsRequested_{0};
  uint32_t cancelsSeen_ = 0;
  friend class TExecution;
  bool initialized_ = false;
  bool prepared_ = false;
  bool executed_ = false;
  bool asyncOn_ = false;
  bool paramsDescribed_ = false;  // SQLDescribeParam ran since the text was prepared
  // The bound parameters, indexed by number; empty where none is bound.
  std::vector<std::unique_ptr<TParamRec>> params_;
  TStringList paramNames_;
  SQLSMALLINT paramDirection_ = 1;  // SQL_PARAM_INPUT
  SQLUINTEGER cursorCaps_ = 0;
  SQLHDESC ipd_ = nullptr;
  std::string targetTable_;
  std::string targetOwner_;  // found by the target-table search
  std::string targetName_;
  bool targetQualified_ = false;  // targetName_ came from text and may hold an owner
  std::string targetWritten_;     // a name from text, and its catalog spelling, until Close
  std::string targetSpelling_;
  std::unique_ptr<THstmt> aux_[4];  // insert, update, delete, refresh statements
  std::string auxText_[4];          // the generated text each holds prepared
  int auxRow_[4] = {};              // the row its value parameters point into
  friend class RowOperations;

  // Result side.
  std::vector<TColumnRec> cols_;
  TStringList colNames_;
  bool bound_ = false;
  bool hasLong_ = false;
  bool rowByRow_ = false;  // see FetchRowByRow; the driver's row array size is then 1
  size_t boundRows_ = 0;  // rows of every buffer
  std::unique_ptr<SQLUSMALLINT[]> rowStatus_;
  std::unique_ptr<SQLUSMALLINT[]> rowFlags_;
  std::unique_ptr<unsigned char[]> bookmarks_;  // boundRows_ x bookmarkLength_ when bound
  std::unique_ptr<SQLLEN[]> bookmarkInd_;
  SQLLEN bookmarkLength_ = 4;
  SQLULEN rowsFetched_ = 0;
  uint64_t fetches_ = 0;  // row sets fetched, to tell whose long values the streams hold
  std::unique_ptr<char[]> blobBuffer_;
  size_t blobBufferSize_ = 0;
};

}  // namespace quorvel

#include <quorvel/odbc/THstmtTyped.h>
