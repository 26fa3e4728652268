// THstmt: life cycle, options, preparation and execution.
#include <quorvel/odbc/THstmt.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <limits>

#include <quorvel/framework/Application.h>
#include <quorvel/framework/Text.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/ParamTokens.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THenv.h>

namespace quorvel {

// Marks an execution of the statement that Cancel may interrupt, while it lasts. Requests
// from before it are accounted for.
class TExecution {
 public:
  explicit TExecution(THstmt& stmt) : stmt_(stmt) {
    stmt_.cancelsSeen_ = stmt_.cancelsRequested_.load();
    stmt_.executing_ = true;
  }
  ~TExecution() { End(); }
  void End() { stmt_.executing_ = false; }

 private:
  THstmt& stmt_;
};

THstmt::THstmt(TComponent* owner) : THbase(owner) {
  Trace("THstmt.Create");
  if (owner)
    for (int i = 0; i < owner->ComponentCount(); ++i)
      if (auto* connection = dynamic_cast<THdbc*>(owner->Components(i))) {
        SetHdbc(connection);
        break;
      }
}

THstmt::THstmt(THdbc* connection) : THstmt(static_cast<TComponent*>(connection)) {
  SetHdbc(connection);
}

THstmt::THstmt(THdbc& connection, std::string sql) : THstmt() {
  SetHdbc(&connection);
  sql_ = std::move(sql);
}

THstmt::~THstmt() {
  Trace("THstmt.Destroy");
  // Errors cannot leave a destructor.
  try {
    Terminate();
  } catch (...) {
  }
  for (auto& aux : aux_) aux.reset();
  if (hdbc_) hdbc_->RemoveFreeNotification(this);
}

bool THstmt::Ok(SQLRETURN rc) const { return Env().Error().Success(rc); }

// --- Connection ---

void THstmt::SetHdbc(THdbc* value) {
  Trace("THstmt.SetHdbc");
  Terminate();
  if (value == hdbc_) return;
  if (hdbc_) hdbc_->RemoveFreeNotification(this);
  hdbc_ = value;
  // Told when a connection owned elsewhere goes away.
  if (hdbc_) hdbc_->FreeNotification(this);
  for (auto& aux : aux_)
    if (aux) aux->SetHdbc(value);
}

void THstmt::Notification(TComponent* component, TOperation operation) {
  THbase::Notification(component, operation);
  if (operation == TOperation::opInsert) {
    if (!hdbc_ && component->Owner() == Owner() && Owner())
      if (auto* connection = dynamic_cast<THdbc*>(component)) SetHdbc(connection);
  } else if (hdbc_ && component == static_cast<TComponent*>(hdbc_)) {
    try {
      SetHdbc(nullptr);
    } catch (...) {
      // Terminate has freed the handle all the same; the reference goes in any case.
      hdbc_->RemoveFreeNotification(this);
      hdbc_ = nullptr;
      // Nothing may leave a notification sent from a destructor.
      if (!component->Destroying() && !Destroying()) throw;
    }
  }
}

// --- Life cycle ---

bool THstmt::Init() {
  Trace("THstmt.Init");
  if (initialized_) return true;
  if (!hdbc_) throw EQuorvel("Property Hdbc of " + Name() + " not set.");
  hdbc_->Connect();
  SQLHSTMT handle = SQL_NULL_HSTMT;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, hdbc_->Handle(), &handle);
  if (!Ok(rc)) {
    // Not registered without a handle; the records are on the connection (DiagHandle).
    if (handle) SQLFreeHandle(SQL_HANDLE_STMT, handle);
    handle_ = SQL_NULL_HSTMT;
    CheckRetCode(rc);
    return false;  // errors suppressed
  }
  StoreRetCode(rc);
  handle_ = handle;
  {
    std::lock_guard lock(cancelMutex_);
    cancelHandle_ = handle;
  }
  initialized_ = true;
  hdbc_->Children().Add(this);
  SetConcurrencyType(concurrencyType_);
  SetCursorType(cursorType_);
  SetRowSetSize(rowSetSize_);
  THbase::Init();
  if (cursorCaps_ & SQL_CA1_BOOKMARK) {
    rc = StoreRetCode(SQLSetStmtAttr(handle_, SQL_ATTR_USE_BOOKMARKS,
                                     reinterpret_cast<SQLPOINTER>(SQL_UB_VARIABLE), 0));
    if (bindBookmarks_) bindBookmarks_ = Ok(rc);
  } else {
    bindBookmarks_ = false;
  }
  return true;
}

bool THstmt::Terminate() {
  Trace("THstmt.Terminate");
  THbase::Terminate();
  if (!initialized_) return true;
  if (hdbc_) hdbc_->Children().Remove(this);
  {
    std::lock_guard lock(cancelMutex_);  // waits for a Cancel under way
    cancelHandle_ = SQL_NULL_HSTMT;
  }
  auto forget = [this] {
    handle_ = SQL_NULL_HSTMT;
    initialized_ = false;
    asyncOn_ = false;
    cursorCaps_ = 0;
  };
  try {
    Close();
  } catch (...) {
    // The handle goes all the same: nothing may stay bound to a statement being dropped.
    SQLFreeHandle(SQL_HANDLE_STMT, handle_);
    forget();
    throw;
  }
  SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_STMT, handle_);
  try {
    CheckRetCode(rc);  // reads the records while the handle is still known
  } catch (...) {
    forget();
    throw;
  }
  forget();
  return true;
}

SQLHSTMT THstmt::Handle() {
  Trace("THstmt.Handle");
  Init();
  return handle_;
}

void THstmt::CloseCursor() {
  Trace("THstmt.CloseCursor");
  Init();
  CheckRetCode(SQLFreeStmt(handle_, SQL_CLOSE));
}

void THstmt::Close() {
  Trace("THstmt.Close");
  CloseCursor();
  ReleaseParams();
  ReleaseColumns();
  MarkAuxUnprepared();
  prepared_ = false;
  executed_ = false;
}

void THstmt::ReleaseParams() {
  // The driver lets go of the buffers before they are freed.
  if (initialized_) CheckRetCode(SQLFreeStmt(handle_, SQL_RESET_PARAMS));
  params_.clear();
  ipd_ = SQL_NULL_HDESC;
  paramNames_.Clear();
}

void THstmt::ReleaseColumns() {
  if (initialized_) {
    CheckRetCode(SQLFreeStmt(handle_, SQL_UNBIND));
    if (rowStatus_) StoreRetCode(SQLSetStmtAttr(handle_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0));
    if (rowByRow_)
      StoreRetCode(SQLSetStmtAttr(handle_, SQL_ATTR_ROW_ARRAY_SIZE,
                                  reinterpret_cast<SQLPOINTER>(SQLULEN(rowSetSize_)), 0));
  }
  rowByRow_ = false;
  cols_.clear();
  colNames_.Clear();
  rowStatus_.reset();
  rowFlags_.reset();
  bookmarks_.reset();
  bookmarkInd_.reset();
  boundRows_ = 0;
  rowsFetched_ = 0;
  bound_ = false;
  hasLong_ = false;
}

void THstmt::MarkAuxUnprepared() {
  targetWritten_.clear();  // the table's spelling is looked up again too
  for (auto& aux : aux_)
    if (aux) aux->prepared_ = false;
}

// --- Options ---

void THstmt::SetSQL(std::string value) {
  Trace("THstmt.SetSQL");
  if (initialized_) Close();
  prepared_ = false;
  executed_ = false;
  sql_ = std::move(value);
}

void THstmt::ApplyStmtAttr(SQLINTEGER attribute, SQLULEN value) {
  SQLULEN current = 0;
  SQLRETURN rc = StoreRetCode(SQLGetStmtAttr(handle_, attribute, &current, 0, nullptr));
  if (!Ok(rc) || current == value) return;  // a failed read leaves the driver's value
  CheckRetCode(SQLSetStmtAttr(handle_, attribute, reinterpret_cast<SQLPOINTER>(value), 0));
}

void THstmt::ReadCursorCapabilities() {
  static const SQLUSMALLINT infos[] = {SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1,
                                       SQL_KEYSET_CURSOR_ATTRIBUTES1,
                                       SQL_DYNAMIC_CURSOR_ATTRIBUTES1,
                                       SQL_STATIC_CURSOR_ATTRIBUTES1};
  // Those of the cursor the driver gives, which may be another than the one asked for
  // (SQLite ODBC and psqlODBC give a static cursor for a dynamic one).
  SQLULEN type = cursorType_;
  if (!Ok(StoreRetCode(SQLGetStmtAttr(handle_, SQL_ATTR_CURSOR_TYPE, &type, 0, nullptr))))
    type = cursorType_;
  cursorCaps_ = type <= 3 ? hdbc_->GetInfoInteger(infos[type]) : 0;
}

void THstmt::SetConcurrencyType(SQLUINTEGER value) {
  Trace("THstmt.SetConcurrencyType");
  concurrencyType_ = value;
  if (!initialized_) return;
  Close();
  ApplyStmtAttr(SQL_ATTR_CONCURRENCY, value);
}

void THstmt::SetCursorType(SQLUINTEGER value) {
  Trace("THstmt.SetCursorType");
  cursorType_ = value;
  if (!initialized_) return;
  Close();
  ApplyStmtAttr(SQL_ATTR_CURSOR_TYPE, value);
  ReadCursorCapabilities();
}

void THstmt::SetRowSetSize(SQLUINTEGER value) {
  Trace("THstmt.SetRowSetSize");
  if (value == 0) return;
  rowSetSize_ = value;
  if (!initialized_) return;
  Close();
  ApplyStmtAttr(SQL_ATTR_ROW_ARRAY_SIZE, value);
}

void THstmt::SetSkipByPosition(bool value) {
  Trace("THstmt.SetSkipByPosition");
  skipByPosition_ = value;
  MarkAuxUnprepared();
}

void THstmt::SetSkipByCursor(bool value) {
  Trace("THstmt.SetSkipByCursor");
  skipByCursor_ = value;
  MarkAuxUnprepared();
}

void THstmt::SetBlobSize(int32_t value) {
  Trace("THstmt.SetBlobSize");
  if (value != blobSize_ && value > 1024) blobSize_ = value;
}

SQLULEN THstmt::MaxRows() {
  Trace("THstmt.MaxRows");
  Init();
  SQLULEN value = 0;
  CheckRetCode(SQLGetStmtAttr(handle_, SQL_ATTR_MAX_ROWS, &value, 0, nullptr));
  return value;
}

void THstmt::SetMaxRows(SQLULEN value) {
  Trace("THstmt.SetMaxRows");
  Init();
  CheckRetCode(SQLSetStmtAttr(handle_, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(value), 0));
}

// --- Events ---

void THstmt::DoBeforePrepare() {
  Trace("THstmt.DoBeforePrepare");
  if (BeforePrepare) BeforePrepare(this);
}

void THstmt::DoAfterPrepare() {
  Trace("THstmt.DoAfterPrepare");
  if (AfterPrepare) AfterPrepare(this);
}

void THstmt::DoBeforeExecute() {
  Trace("THstmt.DoBeforeExecute");
  if (BeforeExecute) BeforeExecute(this);
}

void THstmt::DoAfterExecute() {
  Trace("THstmt.DoAfterExecute");
  if (AfterExecute) AfterExecute(this);
}

void THstmt::DoBeforeFetch() {
  Trace("THstmt.DoBeforeFetch");
  if (BeforeFetch) BeforeFetch(this);
}

void THstmt::DoAfterFetch() {
  Trace("THstmt.DoAfterFetch");
  if (AfterFetch) AfterFetch(this);
}

int32_t THstmt::DoRowCount() {
  Trace("THstmt.DoRowCount");
  return OnRowCount ? OnRowCount(this) : -1;
}

// --- Execution ---

std::string THstmt::TranslatedSQL() {
  std::vector<std::string> names;
  paramNames_.Clear();
  std::string text = TranslateParamTokens(sql_, names);
  paramNames_.BeginUpdate();
  for (auto& name : names) paramNames_.Add(std::move(name));
  paramNames_.EndUpdate();
  return text;
}

TStrings& THstmt::ParamNames() {
  Trace("THstmt.ParamNames");
  TranslatedSQL();
  return paramNames_;
}

int THstmt::ParamByName(std::string_view name) {
  Trace("THstmt.ParamByName");
  for (int i = 0; i < paramNames_.Count(); ++i)
    if (SameText(paramNames_[i], name)) return i + 1;
  throw EQuorvel("Token " + UpperCase(name) + " not found in SQL statement.");
}

void THstmt::Prepare() {
  Trace("THstmt.Prepare");
  Close();
  DoBeforePrepare();
  std::string text = TranslatedSQL();
  CheckRetCode(SQLPrepare(handle_, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS));
  paramsDescribed_ = false;
  DoAfterPrepare();
  prepared_ = true;
}

void THstmt::SetAsync(bool on) {
  SQLRETURN rc = SQLSetStmtAttr(handle_, SQL_ATTR_ASYNC_ENABLE,
                                reinterpret_cast<SQLPOINTER>(on ? SQL_ASYNC_ENABLE_ON
                                                                : SQL_ASYNC_ENABLE_OFF), 0);
  if (on) {
    asyncOn_ = Ok(StoreRetCode(rc));  // a driver without it simply runs synchronously
  } else {
    asyncOn_ = false;
    CheckRetCode(rc);
  }
}

void THstmt::ErrorRaised(std::vector<TErrorRec>& records) {
  // The first error after a cancelled execution is the cancellation. Drivers report it in
  // their own words (psqlODBC 57014, SQLite ODBC HY000); the standard state comes first.
  // (A request that reached the driver only as the execution ended makes the driver manager
  // take the cursor for closed: the next call's error is then this one.)
  const uint32_t requested = cancelsRequested_.load();
  if (requested != cancelsSeen_) {
    cancelsSeen_ = requested;
    if (std::none_of(records.begin(), records.end(),
                     [](const TErrorRec& r) { return r.SqlState == "HY008"; }))
      records.insert(records.begin(), TErrorRec{"HY008", 0, "Operation canceled"});
  }
  if (!asyncOn_) return;
  asyncOn_ = false;
  SQLSetStmtAttr(handle_, SQL_ATTR_ASYNC_ENABLE, reinterpret_cast<SQLPOINTER>(SQL_ASYNC_ENABLE_OFF),
                 0);
}

void THstmt::Execute() {
  Trace("THstmt.Execute");
  Init();
  int32_t maxArraySize = 0;
  for (const auto& p : params_)
    if (p) maxArraySize = std::max(maxArraySize, p->arraySize);
  // Every parameter of an array execution must hold a value for every row.
  if (maxArraySize > 1)
    for (const auto& p : params_)
      if (p && p->arraySize != maxArraySize)
        throw EQuorvel("Parameter " + std::to_string(p->number) + " holds " +
                       std::to_string(p->arraySize) + " rows; the parameter array has " +
                       std::to_string(maxArraySize) + ".");
  // A driver that described the parameters may send an array one row per round trip
  // (psqlODBC does); preparing the text again restores the batched sending.
  if (prepared_ && paramsDescribed_ && maxArraySize > 1) {
    std::string again = TranslatedSQL();
    CheckRetCode(SQLPrepare(handle_, reinterpret_cast<SQLCHAR*>(again.data()), SQL_NTS));
    paramsDescribed_ = false;
  }
  DoBeforeExecute();
  // A parameter set is at least one row: a size of 0 would execute nothing.
  SQLULEN paramSetSize = maxArraySize > 1 ? static_cast<SQLULEN>(maxArraySize) : 1;
  SQLRETURN rc = SQLSetStmtAttr(handle_, SQL_ATTR_PARAMSET_SIZE,
                                reinterpret_cast<SQLPOINTER>(paramSetSize), 0);
  if (maxArraySize > 1)
    CheckRetCode(rc);
  else
    StoreRetCode(rc);
  executed_ = false;
  std::string text;
  if (prepared_) {
    if (hdbc_->CursorLib() == SQL_CUR_USE_DRIVER) CloseCursor();
  } else {
    text = TranslatedSQL();
  }
  if (execAsync_) SetAsync(true);
  auto alive = Token();
  TExecution execution(*this);
  for (;;) {
    rc = prepared_ ? SQLExecute(handle_)
                   : SQLExecDirect(handle_, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS);
    if (rc != SQL_STILL_EXECUTING) break;
    Application().ProcessMessages();
    // A handler that ran meanwhile may have freed this statement.
    if (alive.expired()) throw EAbort();
  }
  execution.End();
  if (rc == SQL_NEED_DATA || rc == SQL_NO_DATA)
    StoreRetCode(rc);
  else
    CheckRetCode(rc);
  if (asyncOn_) SetAsync(false);
  if (rc == SQL_NEED_DATA) rc = SendDataAtExecution(false);
  if (Ok(rc)) DoAfterExecute();
  StoreRetCode(SQLSetStmtAttr(handle_, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0));
  executed_ = true;
}

SQLRETURN THstmt::SendDataAtExecution(bool columns) {
  Trace("THstmt.SendDataAtExecution");
  // SQL_NO_DATA ends a searched UPDATE or DELETE that touched no row: no error.
  auto checkEnd = [this](SQLRETURN rc) {
    if (rc == SQL_NO_DATA)
      StoreRetCode(rc);
    else
      CheckRetCode(rc);
  };
  SQLPOINTER address = nullptr;
  SQLRETURN rc = SQLParamData(handle_, &address);
  if (rc != SQL_NEED_DATA) {
    checkEnd(rc);
    return rc;
  }
  try {
    while (rc == SQL_NEED_DATA) {
      const char* data = nullptr;
      SQLLEN indicator = 0;
      bool found = false;
      if (columns) {
        for (const TColumnRec& c : cols_)
          if (c.value && c.value == address && c.indicator) {
            data = c.value;
            indicator = c.indicator[0];
            found = true;
            break;
          }
      } else {
        for (const auto& p : params_)
          if (p && p->buffer == address) {
            data = static_cast<const char*>(p->buffer);
            indicator = p->indicator[0];
            found = true;
            break;
          }
      }
      if (!found) throw EQuorvel("Data requested for an unknown parameter.");
      SQLLEN length = indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET ? SQL_LEN_DATA_AT_EXEC_OFFSET - indicator
                      : indicator >= 0                       ? indicator
                                                             : 0;
      static char empty[1] = {0};
      if (!data) {
        data = empty;
        length = 0;
      }
      SQLLEN sent = 0;
      do {
        SQLLEN piece = std::min<SQLLEN>(blobSize_, length - sent);
        rc = SQLPutData(handle_, const_cast<char*>(data + sent), piece);
        sent += piece;
      } while (Ok(rc) && sent < length);
      CheckRetCode(rc);
      rc = SQLParamData(handle_, &address);
      if (rc != SQL_NEED_DATA) checkEnd(rc);
    }
  } catch (...) {
    // Leaves the data-at-execution state, so that the statement can be used again.
    SQLCancel(handle_);
    throw;
  }
  return rc;
}

bool THstmt::NextResult() {
  Trace("THstmt.NextResult");
  Init();
  ReleaseColumns();  // the next result has columns of its own
  TExecution execution(*this);
  SQLRETURN rc = SQLMoreResults(handle_);
  execution.End();
  if (rc == SQL_NO_DATA) {
    StoreRetCode(rc);
    return false;
  }
  CheckRetCode(rc);
  return true;
}

void THstmt::Cancel() {
  Trace("THstmt.Cancel");
  std::lock_guard lock(cancelMutex_);
  // Only an execution: the driver manager takes a cancel at any other time for a close of
  // the cursor, which the driver (psqlODBC, fetching) may not have made.
  if (!cancelHandle_ || !executing_) return;
  ++cancelsRequested_;
  SQLRETURN rc = SQLCancel(cancelHandle_);
  if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return;
  // Not through CheckRetCode, and without a source or connection-loss step: the statement's
  // state belongs to the thread that runs it, which meets a lost connection itself.
  EODBC e(nullptr, rc, Env().Error().BuildErrorList(SQL_HANDLE_STMT, cancelHandle_, rc));
  e.Disarm();
  throw e;
}

int32_t THstmt::NumRowsAffected() {
  Trace("THstmt.NumRowsAffected");
  Init();
  SQLLEN rows = 0;
  CheckRetCode(SQLRowCount(handle_, &rows));
  return static_cast<int32_t>(rows);
}

// --- Error checker hooks ---

bool THstmt::DiagHandle(SQLSMALLINT& handleType, SQLHANDLE& handle) const {
  if (handle_) {
    handleType = SQL_HANDLE_STMT;
    handle = handle_;
    return true;
  }
  // No handle of its own (its allocation failed): the records are on the connection.
  if (hdbc_ && hdbc_->RawHandle()) {
    handleType = SQL_HANDLE_DBC;
    handle = hdbc_->RawHandle();
    return true;
  }
  return false;
}

THbase* THstmt::ConnectionLossTarget() { return hdbc_; }

// --- Stored configuration ---

namespace {
bool ParseNumber(const std::string& text, uint64_t limit, uint64_t& out) {
  std::string t = Trim(text);
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || v > limit) return false;
  out = v;
  return true;
}

bool ParseBool(const std::string& text, bool& out) {
  if (SameText(text, "True") || text == "1")
    out = true;
  else if (SameText(text, "False") || text == "0")
    out = false;
  else
    return false;
  return true;
}

template <size_t N>
int ParseEnum(const std::string& text, const char* const (&names)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (SameText(Trim(text), names[i])) return static_cast<int>(i);
  return -1;
}
}  // namespace

void THstmt::ReadProperty(const std::string& name, const std::string& value) {
  auto invalid = [&] { return EQuorvel("Invalid property value " + name + "=" + value); };
  uint64_t n = 0;
  bool flag = false;
  auto number = [&](uint64_t limit) {
    if (!ParseNumber(value, limit, n)) throw invalid();
    return n;
  };
  auto boolean = [&] {
    if (!ParseBool(Trim(value), flag)) throw invalid();
    return flag;
  };
  auto enumerated = [&](int index) {
    if (index < 0) throw invalid();
    return index;
  };
  static const char* const placements[] = {"bpDetect", "bpByParts", "bpByExec"};
  static const char* const emptyToNull[] = {"enNever", "enAlways", "enIfNullable"};
  static const char* const trimmings[] = {"stTrimNone", "stTrimTrailing", "stTrimLeading",
                                          "stTrimBoth"};
  static const char* const methods[] = {"rcFunction", "rcSelect", "rcTraverse", "rcCustom"};
  static const char* const noRows[] = {"nrByInsert", "nrByUpdate", "nrByDelete", "nrByRefresh"};
  const SQLUINTEGER uintMax = std::numeric_limits<SQLUINTEGER>::max();
  if (SameText(name, "SQL")) {
    SetSQL(value);
  } else if (SameText(name, "ConcurrencyType")) {
    SetConcurrencyType(static_cast<SQLUINTEGER>(number(uintMax)));
  } else if (SameText(name, "CursorType")) {
    SetCursorType(static_cast<SQLUINTEGER>(number(uintMax)));
  } else if (SameText(name, "RowSetSize")) {
    SetRowSetSize(static_cast<SQLUINTEGER>(number(uintMax)));
  } else if (SameText(name, "SkipByPosition")) {
    SetSkipByPosition(boolean());
  } else if (SameText(name, "SkipByCursor")) {
    SetSkipByCursor(boolean());
  } else if (SameText(name, "BindBookmarks")) {
    SetBindBookmarks(boolean());
  } else if (SameText(name, "BlobSize")) {
    SetBlobSize(static_cast<int32_t>(number(std::numeric_limits<int32_t>::max())));
  } else if (SameText(name, "BlobDeferral")) {
    SetBlobDeferral(boolean());
  } else if (SameText(name, "BlobPlacement")) {
    SetBlobPlacement(static_cast<TBlobPlacement>(enumerated(ParseEnum(value, placements))));
  } else if (SameText(name, "ExecAsync")) {
    SetExecAsync(boolean());
  } else if (SameText(name, "EmptyStringToNull")) {
    SetEmptyStringToNull(static_cast<TEmptyToNull>(enumerated(ParseEnum(value, emptyToNull))));
  } else if (SameText(name, "StringTrimming")) {
    SetStringTrimming(static_cast<TStringTrimming>(enumerated(ParseEnum(value, trimmings))));
  } else if (SameText(name, "BindByName")) {
    SetBindByName(boolean());
  } else if (SameText(name, "RowCountMethod")) {
    SetRowCountMethod(static_cast<TRowCountMethod>(enumerated(ParseEnum(value, methods))));
  } else if (SameText(name, "NoRowsAffected")) {
    // "[nrByUpdate,nrByDelete]" or the bit mask as a number.
    std::string t = Trim(value);
    if (!t.empty() && t.front() == '[' && t.back() == ']') {
      TNoRowsAffected mask = 0;
      std::string inner = t.substr(1, t.size() - 2);
      size_t start = 0;
      while (start <= inner.size()) {
        size_t comma = inner.find(',', start);
        std::string item = Trim(inner.substr(start, comma == std::string::npos ? std::string::npos
                                                                                : comma - start));
        if (!item.empty()) mask |= 1u << enumerated(ParseEnum(item, noRows));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      SetNoRowsAffected(mask);
    } else {
      SetNoRowsAffected(static_cast<TNoRowsAffected>(number(15)));
    }
  } else {
    throw EQuorvel("Property " + name + " does not exist");
  }
}

void THstmt::ReadState(const TStrings& stored) {
  Trace("THstmt.ReadState");
  if (!Loading()) BeginLoading();
  for (int i = 0; i < stored.Count(); ++i) {
    const std::string& line = stored[i];
    if (line.find('=') == std::string::npos)
      throw EQuorvel("Invalid stored property line \"" + line + "\"");
    std::string name = Trim(stored.Names(i));
    try {
      ReadProperty(name, stored.ValueFromIndex(i));
    } catch (const Exception& e) {
      // Entries of older versions of the component are skipped.
      const std::string& m = e.Message();
      if (m.find("StringTrimming") != std::string::npos)
        SetStringTrimming(stTrimNone);
      else if (m.find("OnPrepare") == std::string::npos &&
               m.find("OnExecute") == std::string::npos && m.find("OnFetch") == std::string::npos)
        throw;
    }
  }
}

}  // namespace quorvel
