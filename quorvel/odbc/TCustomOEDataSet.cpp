// TCustomOEDataSet: properties, statement text, open and close, field definitions.
#include <quorvel/odbc/TCustomOEDataSet.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include <quorvel/framework/Application.h>
#include <quorvel/framework/TDataSource.h>
#include <quorvel/framework/TField.h>
#include <quorvel/framework/Text.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/ColumnFieldType.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>
#include <quorvel/odbc/TOEDataLink.h>
#include <quorvel/odbc/TOEUpdateObject.h>

namespace quorvel {

// The statement is built first, because the callbacks, the hstmt_ wrapper and the property setters
// all act on stmt_; its row count and row operations are routed back to this dataset's Do methods.
TCustomOEDataSet::TCustomOEDataSet(TComponent* owner) : TDataSet(owner) {
  Trace("TCustomOEDataSet.Create");
  stmt_ = CreateHstmt();
  stmt_->OnRowCount = [this](TComponent*) { return DoRowCount(); };
  stmt_->OnInsert = [this](TComponent*, const std::string&) { return DoInsert(); };
  stmt_->OnUpdate = [this](TComponent*, const std::string&) { return DoUpdate(); };
  stmt_->OnDelete = [this](TComponent*, const std::string&) { return DoDelete(); };
  stmt_->OnRefresh = [this](TComponent*, const std::string&) { return DoRefresh(); };
  hstmt_ = std::make_unique<TDataSetHstmt>(*this, *stmt_);
  dataLink_ = std::make_unique<TOEDataLink>(*this);
  params_ = std::make_unique<TOEParams>();
  // Attaches to the first connection among the owner's components, so a dataset created beside a
  // connection needs no explicit hDbc.
  if (owner)
    for (int i = 0; i < owner->ComponentCount(); ++i)
      if (auto* connection = dynamic_cast<THdbc*>(owner->Components(i))) {
        SetHdbc(connection);
        break;
      }
}

TCustomOEDataSet::~TCustomOEDataSet() {
  Trace("TCustomOEDataSet.Destroy");
  // Close may raise; the error is dropped so that the rest of the teardown still runs.
  try {
    Close();
  } catch (...) {
    // Errors cannot leave a destructor.
  }
  // After closing, the buffers are released, the update object and data source are detached, and
  // the free notification is withdrawn so the connection keeps no pointer to this dataset.
  FreeSpareBuffers();
  ClearLists();
  SetUpdateObject(nullptr);
  dataLink_->SetDataSource(nullptr);
  if (THdbc* connection = hDbc()) connection->RemoveFreeNotification(this);
}

std::unique_ptr<THstmt> TCustomOEDataSet::CreateHstmt() { return std::make_unique<THstmt>(); }

// ---- properties

THdbc* TCustomOEDataSet::hDbc() const { return stmt_->hDbc(); }

void TCustomOEDataSet::SetHdbc(THdbc* value) {
  Trace("TCustomOEDataSet.SetHdbc");
  // The statement takes the value even when it is unchanged; the free notification moves only when
  // the connection differs, so setting the same connection twice registers it once.
  THdbc* old = hDbc();
  stmt_->SetHdbc(value);
  if (old == value) return;
  if (old) old->RemoveFreeNotification(this);
  // Told when a connection owned elsewhere goes away.
  if (value) value->FreeNotification(this);
}

void TCustomOEDataSet::Notification(TComponent* component, TOperation operation) {
  Trace("TCustomOEDataSet.Notification");
  TDataSet::Notification(component, operation);
  // An inserted connection with the same owner is adopted only while none is set; any other
  // operation on the current connection or update object drops the reference.
  if (operation == TOperation::opInsert) {
    if (!hDbc() && Owner() && component->Owner() == Owner())
      if (auto* connection = dynamic_cast<THdbc*>(component)) SetHdbc(connection);
  } else if (hDbc() && component == static_cast<TComponent*>(hDbc())) {
    SetHdbc(nullptr);
  } else if (updateObject_ && component == static_cast<TComponent*>(updateObject_)) {
    updateObject_ = nullptr;
  }
}

bool TCustomOEDataSet::RequestLive() const {
  return stmt_->ConcurrencyType() != SQL_CONCUR_READ_ONLY;
}

void TCustomOEDataSet::SetRequestLive(bool value) {
  Trace("TCustomOEDataSet.SetRequestLive");
  // False forces read-only; true only lifts read-only to SQL_CONCUR_VALUES and keeps any other
  // live concurrency already chosen.
  if (!value)
    hstmt_->SetConcurrencyType(SQL_CONCUR_READ_ONLY);
  else if (stmt_->ConcurrencyType() == SQL_CONCUR_READ_ONLY)
    hstmt_->SetConcurrencyType(SQL_CONCUR_VALUES);
  SetEditable(value);
}

bool TCustomOEDataSet::UniDirectional() const {
  return stmt_->CursorType() == SQL_CURSOR_FORWARD_ONLY;
}

void TCustomOEDataSet::SetUniDirectional(bool value) {
  Trace("TCustomOEDataSet.SetUniDirectional");
  // Leaving forward-only gives a static cursor, unless there is no connection or its cursor
  // library setting is SQL_CUR_USE_DRIVER, in which case it gives a keyset-driven one. A cursor
  // that is not forward-only is kept.
  if (value) {
    hstmt_->SetCursorType(SQL_CURSOR_FORWARD_ONLY);
  } else if (stmt_->CursorType() == SQL_CURSOR_FORWARD_ONLY) {
    const bool driverCursors = hDbc() && hDbc()->CursorLib() != SQL_CUR_USE_DRIVER;
    hstmt_->SetCursorType(driverCursors ? SQL_CURSOR_STATIC : SQL_CURSOR_KEYSET_DRIVEN);
  }
}

bool TCustomOEDataSet::CacheBlobs() const { return !stmt_->BlobDeferral(); }
void TCustomOEDataSet::SetCacheBlobs(bool value) { hstmt_->SetBlobDeferral(!value); }

TOEParamBindMode TCustomOEDataSet::ParamBindMode() const {
  return stmt_->BindByName() ? pbByName : pbByNumber;
}

void TCustomOEDataSet::SetParamBindMode(TOEParamBindMode value) {
  hstmt_->SetBindByName(value == pbByName);
}

TDataSource* TCustomOEDataSet::DataSource() const { return dataLink_->DataSource(); }
TDataSource* TCustomOEDataSet::GetDataSource() const { return DataSource(); }

void TCustomOEDataSet::SetDataSource(TDataSource* value) {
  Trace("TCustomOEDataSet.SetDataSource");
  // Refuses a source that IsLinkedTo reports as already reaching this dataset, since that would
  // make the links circular.
  if (value && IsLinkedTo(value)) throw EQuorvel("Circular Reference to DataSource");
  dataLink_->SetDataSource(value);
}

void TCustomOEDataSet::SetEditable(bool value) {
  Trace("TCustomOEDataSet.SetEditable");
  // Concurrency is raised to SQL_CONCUR_VALUES only outside loading, only from read-only, and only
  // unless both skip flags are set as cached mode sets them; so a cached dataset stays read-only.
  TerminateStatement();
  editable_ = value;
  if (value && !Loading() && stmt_->ConcurrencyType() == SQL_CONCUR_READ_ONLY &&
      (!stmt_->SkipByPosition() || !stmt_->SkipByCursor()))
    stmt_->SetConcurrencyType(SQL_CONCUR_VALUES);
}

TOEParams& TCustomOEDataSet::Params() {
  CreateParams();
  return *params_;
}

void TCustomOEDataSet::SetParams(const TParams& value) { params_->AssignValues(value); }

void TCustomOEDataSet::SetCached(bool value) {
  Trace("TCustomOEDataSet.SetCached");
  TerminateStatement();
  cached_ = value;
  // Outside loading, cached mode gets a read-only, forward-only cursor; the skip flags are set
  // even while loading.
  if (value) {
    if (!Loading()) {
      stmt_->SetConcurrencyType(SQL_CONCUR_READ_ONLY);
      stmt_->SetCursorType(SQL_CURSOR_FORWARD_ONLY);
    }
    stmt_->SetSkipByPosition(true);
    stmt_->SetSkipByCursor(true);
  } else {
    // Leaving cached mode restores a live, scrollable cursor by the same rules as SetRequestLive
    // and SetUniDirectional, but on stmt_ directly. The skip flags keep their values.
    if (!Loading()) {
      if (stmt_->ConcurrencyType() == SQL_CONCUR_READ_ONLY)
        stmt_->SetConcurrencyType(SQL_CONCUR_VALUES);
      if (stmt_->CursorType() == SQL_CURSOR_FORWARD_ONLY) {
        const bool driverCursors = hDbc() && hDbc()->CursorLib() != SQL_CUR_USE_DRIVER;
        stmt_->SetCursorType(driverCursors ? SQL_CURSOR_STATIC : SQL_CURSOR_KEYSET_DRIVEN);
      }
    }
    stmt_->SetRowSetSize(1);
    // Cached updates are switched off too, because turning them on requires cached mode.
    cachedUpdates_ = false;
  }
}

void TCustomOEDataSet::SetCachedUpdates(bool value) {
  Trace("TCustomOEDataSet.SetCachedUpdates");
  TerminateStatement();
  // Turning cached updates on forces cached mode; turning them off leaves cached mode as it is.
  cachedUpdates_ = value;
  if (value) SetCached(true);
}

void TCustomOEDataSet::TerminateStatement() { stmt_->Terminate(); }

// ---- statement text

void TCustomOEDataSet::ClearTarget() { hstmt_->Target().Clear(); }

void TCustomOEDataSet::TextSourceChanged() {
  // Parameters are marked for refresh only outside loading, and only when checking is on or the
  // component is being designed. The statement is always unprepared, but the target is cleared
  // only outside loading.
  const bool designing = ComponentState() & csDesigning;
  paramsNeedRefresh_ = !Loading() && (paramCheck_ || designing);
  Unprepare();
  if (!Loading()) ClearTarget();
  if (designing) DataEvent(dePropertyChange);
}

void TCustomOEDataSet::SetSQL(std::string text) {
  Trace("TCustomOEDataSet.SetSQL");
  TerminateStatement();
  tableName_.clear();
  storedProcName_.clear();
  sql_ = std::move(text);
  stmt_->SetSQL(sql_);
  TextSourceChanged();
}

void TCustomOEDataSet::SetTable(std::string name) {
  Trace("TCustomOEDataSet.SetTable");
  TerminateStatement();
  // Only SetSQL clears the other two sources; sql_ is kept here but ignored, because Prepare
  // prefers a table name, then a procedure name.
  tableName_ = std::move(name);
  storedProcName_.clear();
  TextSourceChanged();
}

void TCustomOEDataSet::SetStoredProc(std::string name) {
  Trace("TCustomOEDataSet.SetStoredProc");
  TerminateStatement();
  tableName_.clear();
  storedProcName_ = std::move(name);
  TextSourceChanged();
}

void TCustomOEDataSet::Unprepare() {
  prepared_ = false;
  paramsBound_ = false;
}

// Examples: Order Details gives SELECT * FROM "Order Details". A name holding AS, {fn or a double
// quote goes in unquoted, such as orders AS o. Any other name with a space or $ is wrapped in
// double quotes.
std::string TCustomOEDataSet::TableStatement(std::string_view name) {
  const std::string upper = UpperCase(name);
  const bool asIs = upper.find(" AS ") != std::string::npos ||
                    upper.find("{FN ") != std::string::npos ||
                    name.find('"') != std::string_view::npos;
  const bool quote = !asIs && name.find_first_of(" $") != std::string_view::npos;
  std::string text = "SELECT * FROM ";
  if (quote) return text + '"' + std::string(name) + '"';
  return text + std::string(name);
}

void TCustomOEDataSet::Prepare() {
  Trace("TCustomOEDataSet.Prepare");
  // Does nothing while prepared, so a change of source must Unprepare first, as TextSourceChanged
  // does.
  if (prepared_ || Loading()) return;
  std::string text;
  if (!tableName_.empty()) {
    text = TableStatement(tableName_);
  } else if (!storedProcName_.empty()) {
    // The parameters must exist before StoredProcStatement names them.
    CreateParams();
    text = StoredProcStatement();
  } else if (sql_.empty()) {
    throw EQuorvel("SQL-, Table- or StoredProc-Property must be set.");
  } else {
    text = sql_;
  }
  stmt_->SetSQL(text);
  stmt_->Prepare();
  prepared_ = true;
  paramsBound_ = false;
}

// Example: parameters R (result), A and B give {:R = CALL P(:A, :B)}. No parameters give {CALL P},
// and a lone result gives {:R = CALL P}. Only the first result parameter is used.
std::string TCustomOEDataSet::StoredProcStatement() const {
  std::string text = "{";
  for (int i = 0; i < params_->Count(); ++i)
    if (params_->Items(i).ParamType() == ptResult) {
      text += ":" + params_->Items(i).Name() + " = ";
      break;
    }
  text += "CALL " + storedProcName_ + "(";
  for (int i = 0; i < params_->Count(); ++i)
    if (params_->Items(i).ParamType() != ptResult) text += ":" + params_->Items(i).Name() + ", ";
  // A trailing space means at least one argument was written: the last ", " is cut and the call is
  // closed.
  if (text.back() == ' ') {
    text.resize(text.size() - 2);
    text += ")}";
  } else if (text.back() == '(') {
    text.pop_back();
    text += "}";
  }
  return text;
}

void TCustomOEDataSet::RefreshResults() {
  Trace("TCustomOEDataSet.RefreshResults");
  DisableControls();
  // Controls are enabled again whether or not Close or Open raises, which keeps DisableControls
  // balanced.
  try {
    Close();
    Open();
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

// ---- open and close

void TCustomOEDataSet::InternalInitFieldDefs() {
  // Executes the statement to learn its columns and builds one definition per column. A column
  // beyond the name list gets an empty name, only string and bytes fields get a size (a negative
  // size becomes 0), and FieldNo is the 1-based column number.
  Trace("TCustomOEDataSet.InternalInitFieldDefs");
  ExecSQL();
  cursorMoved_ = false;
  FieldDefs().Clear();
  const int count = stmt_->NumCols();
  const TStrings& names = stmt_->ColNames();
  for (int column = 1; column <= count; ++column) {
    TFieldDef& def = FieldDefs().AddFieldDef();
    const TFieldType type = ColumnFieldType(stmt_->ColSqlType(column), stmt_->ColCType(column));
    def.SetName(column - 1 < names.Count() ? names[column - 1] : std::string());
    def.SetDataType(type);
    def.SetSize(type == ftString || type == ftBytes ? std::max(stmt_->ColColumnSize(column), 0)
                                                    : 0);
    def.SetFieldNo(column);
    def.SetPrecision(stmt_->ColDecimalDigits(column));
    def.SetRequired(false);
  }
}

void TCustomOEDataSet::InternalOpen() {
  Trace("TCustomOEDataSet.InternalOpen");
  // Parameter values are set before InternalInitFieldDefs executes the statement.
  SetParamsFromCursor();
  InternalInitFieldDefs();
  allFetched_ = false;
  pendingInserts_ = 0;
  cachePos_ = 0;
  recordCounter_ = 0;
  cursorOpen_ = true;
  if (DefaultFields() && FieldCount() == 0) CreateFields();
  BindFields(true);
  ComputeLayout();
  // Cached records use 4-byte bookmarks; otherwise the statement's own bookmark length is used.
  SetBookmarkSize(cached_ ? 4 : static_cast<int>(stmt_->BookmarkLength()));
  // Buffers and lists left from an earlier open are released before the three spare buffers are
  // allocated again.
  FreeSpareBuffers();
  ClearLists();
  filterBuffer_ = AllocRecordBuffer();
  oldValuesBuffer_ = AllocRecordBuffer();
  locateBuffer_ = AllocRecordBuffer();
}

void TCustomOEDataSet::InternalClose() {
  Trace("TCustomOEDataSet.InternalClose");
  // Releases record memory but keeps deletedBookmarks_, which ClearLists empties at the next open.
  FreeSpareBuffers();
  for (TRecordBuffer& buffer : savedCopies_) FreeRecordBuffer(buffer);
  savedCopies_.clear();
  for (TRecordBuffer& buffer : cache_) FreeRecordBuffer(buffer);
  cache_.clear();
  // Leaves the statement prepared: the next open executes it again.
  if (stmt_->Initialized()) stmt_->CloseCursor();
  ClearParamBuffers();
  cursorOpen_ = false;
  if (DefaultFields()) DestroyFields();
}

// Lays out a record buffer in this order: field data, then one 4-byte length per ftBytes field
// from a 4-aligned offset, then the record info at an 8-aligned offset, then the calculated
// fields. Example: 13 data bytes and one ftBytes field give lengthsOffset_ 16 and recInfoOffset_
// (16 + 4 + 7) & ~7 = 24.
void TCustomOEDataSet::ComputeLayout() {
  slots_.clear();
  blobCount_ = 0;
  bytesCount_ = 0;
  int64_t offset = 0;
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    const TFieldDef& def = FieldDefs()[i];
    TSlot slot;
    slot.type = def.DataType();
    slot.offset = static_cast<int>(offset);
    slot.size = ColumnSlotSize(slot.type, def.Size());
    // Memo and blob fields get consecutive blob indexes, and bytes fields consecutive length
    // indexes, both in field order.
    if (slot.type == ftMemo || slot.type == ftBlob) slot.blob = blobCount_++;
    if (slot.type == ftBytes) slot.length = bytesCount_++;
    offset += slot.size;
    // Capping at half of INT32_MAX leaves room in int for the alignment, lengths, record info and
    // calculated fields added after the data.
    if (offset > INT32_MAX / 2) throw EQuorvel("Record too large for the query dataset.");
    slots_.push_back(slot);
  }
  dataSize_ = static_cast<int>(offset);
  lengthsOffset_ = (dataSize_ + 3) & ~3;
  recInfoOffset_ = (lengthsOffset_ + 4 * bytesCount_ + 7) & ~7;
  calcOffset_ = recInfoOffset_ + static_cast<int>(sizeof(TOERecInfo));
  bufferSize_ = calcOffset_ + CalcFieldsSize();
}

void TCustomOEDataSet::FreeSpareBuffers() {
  FreeRecordBuffer(filterBuffer_);
  FreeRecordBuffer(oldValuesBuffer_);
  FreeRecordBuffer(locateBuffer_);
}

// Unlike InternalClose, this also forgets the deleted bookmarks.
void TCustomOEDataSet::ClearLists() {
  for (TRecordBuffer& buffer : savedCopies_) FreeRecordBuffer(buffer);
  savedCopies_.clear();
  for (TRecordBuffer& buffer : cache_) FreeRecordBuffer(buffer);
  cache_.clear();
  deletedBookmarks_.clear();
}

void TCustomOEDataSet::InternalHandleException() { HandleException(this); }

int32_t TCustomOEDataSet::DoRowCount() {
  Trace("TCustomOEDataSet.DoRowCount");
  // Returns -1 when not cached. When cached, every row is fetched first, so the cache size is the
  // full count.
  if (!cached_) return -1;
  FetchAll();
  return static_cast<int32_t>(cache_.size());
}

// The count comes from the statement's RowCount, not from cache_.
int TCustomOEDataSet::GetRecordCount() { return stmt_->RowCount(); }

}  // namespace quorvel
