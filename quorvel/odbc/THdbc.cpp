/*
 * Wraps one ODBC connection handle and the properties that decide how it opens. Init lazily
 * allocates the handle and registers it with the environment; Connect runs Init, applies cursor
 * library and login timeout, opens through SQLConnect or SQLDriverConnect, then applies isolation
 * level and auto-commit, while Disconnect and Terminate unwind this, child statements first. Every
 * call is judged by the environment's error checker, and where errors are suppressed methods test
 * the same rule and return early. ReadState applies stored lines, deferring Connected and pooling
 * until loading ends.
 */
#include <quorvel/odbc/THdbc.h>

#include <sql.h>
#include <odbcinst.h>
#include <sqlext.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>

#include <quorvel/framework/Application.h>
#include <quorvel/framework/Text.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/ConnectStringValue.h>
#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THenv.h>
#include <quorvel/odbc/THstmt.h>

namespace quorvel {

namespace {
// ODBC declares string inputs as non-const SQLCHAR*, hence the const_cast; the pointer is only
// valid while s lives and is unchanged.
SQLCHAR* Text(const std::string& s) {
  return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s.c_str()));
}

// Integer connection attributes travel in the SQLPOINTER argument itself, not behind it; the
// uintptr_t step widens the value to pointer size.
SQLPOINTER IntegerValue(SQLUINTEGER value) {
  return reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(value));
}
}  // namespace

THdbc::THdbc(TComponent* owner)
    : THbase(owner),
      attributes_(std::make_unique<TStringList>()),
      children_(std::make_unique<TChildren>()) {
  Trace("THdbc.Create");
  BuildDriverTable();
  AnnounceInsert();
}

THdbc::THdbc(std::string_view connectionString, TComponent* owner) : THdbc(owner) {
  SetConnectionString(connectionString);
}

// With a handle, TerminateQuietly releases it; without one, Terminate still runs (firing
// OnTerminate) and any exception it throws is swallowed.
THdbc::~THdbc() {
  Trace("THdbc.Destroy");
  // Errors cannot leave a destructor: the handles go quietly.
  if (initialized_) {
    TerminateQuietly(*this);
  } else {
    try {
      Terminate();
    } catch (...) {
    }
  }
}

void THdbc::BuildDriverTable() {
  // Appends a row that starts from TDriverRec's defaults and returns it, so each block below sets
  // only the fields where that driver differs.
  auto row = [this](const char* key) -> TDriverRec& {
    driverRecs_.push_back(std::make_unique<TDriverRec>());
    driverRecs_.back()->Key = key;
    return *driverRecs_.back();
  };
  row("Default");
  {
    TDriverRec& r = row("Microsoft SQL Server;sqlsrv32.dll");
    r.TimestampSize = 23;
    r.TimestampScale = 3;
  }
  row("Oracle;msorcl32.dll").VarCharSize = 2000;
  row("Oracle8;sqoci32.dll").VarCharSize = 2000;
  {
    TDriverRec& r = row("SQL Server;sysybnt.dll");
    r.VarCharSize = 30;
    r.VarBinarySize = 8;
    r.TimestampSize = 23;
    r.TimestampScale = 3;
  }
  {
    TDriverRec& r = row("Adaptive Server Anywhere;dbodbc6w.dll");
    r.CharSize = r.VarCharSize = r.BinarySize = r.VarBinarySize = 32767;
    r.TimestampSize = 26;
    r.TimestampScale = 6;
  }
  {
    TDriverRec& r = row("Informix;iclit09a.dll");
    r.CharSize = 32767;
    r.TimestampSize = 25;
    r.TimestampScale = 5;
  }
  {
    TDriverRec& r = row("InterBase;iscdrv32.dll");
    r.CharSize = 32767;
    r.VarCharSize = 32765;
  }
  row("Access;odbcjt32.dll").LongVarBinarySize = 1073741823;
  {
    TDriverRec& r = row("dBase;odbcjt32.dll");
    r.CharSize = r.VarCharSize = r.BinarySize = r.VarBinarySize = 254;
    r.LongVarCharSize = r.LongVarBinarySize = 1073741823;
  }
  {
    TDriverRec& r = row("Paradox;odbcjt32.dll");
    r.LongVarCharSize = r.LongVarBinarySize = 1073741823;
    r.BinarySize = r.VarBinarySize = 254;
  }
  for (const char* key : {"Visual FoxPro;vfpodbc.dll", "FoxPro;odbcjt32.dll"}) {
    TDriverRec& r = row(key);
    r.CharSize = r.VarCharSize = r.BinarySize = r.VarBinarySize = 254;
  }
}

bool THdbc::Init() {
  Trace("THdbc.Init");
  // A second Init is a no-op, so callers such as Connect and Handle may call it freely.
  if (initialized_) return true;
  // A pooling value read while loading is applied once here, before this connection's handle is
  // allocated.
  if (poolingPending_) {
    poolingPending_ = false;
    Environment().SetConnectionPooling(pendingPooling_);
  }
  THenv& env = Environment();
  env.Children().Add(this);
  SQLHDBC handle = SQL_NULL_HDBC;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, env.Handle(), &handle);
  // On failure the connection is unregistered and any partial handle freed before CheckRetCode
  // raises; with handle_ null, DiagHandle points the checker at the environment's records.
  if (!env.Error().Success(rc)) {
    // Not registered without a handle; the records are on the environment (DiagHandle).
    env.Children().Remove(this);
    if (handle) SQLFreeHandle(SQL_HANDLE_DBC, handle);
    handle_ = SQL_NULL_HDBC;
    CheckRetCode(rc);
    return false;  // errors suppressed
  }
  StoreRetCode(rc);
  handle_ = handle;
  // initialized_ must be true before SetCursorLib, which returns early on an uninitialized
  // connection and would leave the cursor library unapplied.
  initialized_ = true;
  SetCursorLib(cursorLib_);
  THbase::Init();
  return true;
}

bool THdbc::Terminate() {
  Trace("THdbc.Terminate");
  THbase::Terminate();
  if (initialized_) {
    // Statements hang below the connection, so they go before the disconnect and the free.
    children_->TerminateAll();
    if (connected_) Disconnect();
    if (THenv* env = EnvironmentIfAny()) env->Children().Remove(this);
    CheckRetCode(SQLFreeHandle(SQL_HANDLE_DBC, handle_));
    handle_ = SQL_NULL_HDBC;
    initialized_ = false;
    loginTimeoutApplied_ = false;
  }
  return !initialized_;
}

void THdbc::Connect() {
  Trace("THdbc.Connect");
  // Allocates the handle if needed; the early return below makes Connect on an open connection
  // fire no events.
  Init();
  if (connected_) return;
  DoBeforeConnect();
  // Reapplied after BeforeConnect, so a cursor library changed by that handler is in place; ODBC
  // takes this attribute only before connecting.
  SetCursorLib(cursorLib_);
  // 0 leaves the driver's default, unless another value was applied to this handle before.
  if (loginTimeout_ != 0 || loginTimeoutApplied_) {
    // Example: LoginTimeout 30 sends 30; once it is set back to 0, the next Connect on the same
    // handle sends 0 instead of skipping.
    CheckRetCode(SQLSetConnectAttr(handle_, SQL_ATTR_LOGIN_TIMEOUT, IntegerValue(loginTimeout_), 0));
    loginTimeoutApplied_ = true;
  }
  SQLRETURN rc;
  // Example: only DataSource, UserName and Password set, InfoPrompt 0, no attributes: plain
  // SQLConnect with those three strings.
  if (!UsesDriverConnect()) {
    rc = SQLConnect(handle_, Text(dataSource_), SQL_NTS, Text(userName_), SQL_NTS,
                    Text(password_), SQL_NTS);
  } else {
    std::string in = BuildConnectString();
    SQLCHAR out[256] = {0};
    SQLSMALLINT outLength = 0;
    // unixODBC reads the parent window as an ODBCINSTWND. With no plugin named in it, the
    // driver manager chooses its dialog plugin itself and hands it no window, so the native
    // handle never reaches code that would take it for something else.
    ODBCINSTWND parent{};
    parent.hWnd = static_cast<HWND>(THenv::WindowHandle());
    SQLHWND window = parent.hWnd ? reinterpret_cast<SQLHWND>(&parent) : nullptr;
    // infoPrompt_ is passed as the driver-completion mode; the completed string lands in out, at
    // most 256 bytes.
    rc = SQLDriverConnect(handle_, window, Text(in), SQL_NTS, out, sizeof out, &outLength,
                          infoPrompt_);
  }
  CheckRetCode(rc);
  // Reached only when errors are suppressed; connected_ stays false and AfterConnect does not
  // fire.
  if (!Environment().Error().Success(rc)) return;  // errors suppressed: still closed
  // Set before the follow-up steps; an error reporting a lost connection terminates the connection
  // and clears connected_, hence the repeated checks.
  connected_ = true;
  SetIsolationLevel(isolationLevel_);
  // Auto-commit is on by default in ODBC, so only the off setting needs applying.
  if (connected_ && !autoCommit_) SetAutoCommit(false);
  if (connected_) noDescribeParam_ = !FunctionSupported(SQL_API_SQLDESCRIBEPARAM);
  if (connected_) DoAfterConnect();
}

void THdbc::Disconnect() {
  Trace("THdbc.Disconnect");
  if (!connected_) return;
  DoBeforeDisconnect();
  children_->TerminateAll();
  // SQLDisconnect refuses a connection with open work.
  if (!autoCommit_) StoreRetCode(SQLEndTran(SQL_HANDLE_DBC, handle_, SQL_ROLLBACK));
  CheckRetCode(SQLDisconnect(handle_));
  // Not reached when SQLDisconnect raises, so the connection then still counts as open.
  connected_ = false;
  DoAfterDisconnect();
}

std::string THdbc::BuildConnectString() const {
  Trace("THdbc.BuildConnectString");
  std::string s;
  // Example: DataSource Sales, UserName me, Attributes SERVER=db gives
  // "DSN=Sales;UID=me;SERVER=db;"; with nothing set the result is empty.
  if (!dataSource_.empty()) s += "DSN=" + ConnectStringValue(dataSource_) + ";";
  if (!userName_.empty()) s += "UID=" + ConnectStringValue(userName_) + ";";
  if (!password_.empty()) s += "PWD=" + ConnectStringValue(password_) + ";";
  if (!driver_.empty()) s += "DRIVER=" + ConnectStringValue(driver_) + ";";
  for (const std::string& line : *attributes_) s += ConnectStringAttribute(line) + ";";
  return s;
}

bool THdbc::UsesDriverConnect() const {
  return infoPrompt_ != 0 || !driver_.empty() || attributes_->Count() != 0;
}

void THdbc::SetConnected(bool value) {
  Trace("THdbc.SetConnected");
  // While loading only the wish is kept; Loaded connects once all stored properties have been
  // applied.
  if (Loading()) {
    streamedConnected_ = value;
  } else if (value) {
    Connect();
  } else {
    Disconnect();
  }
}

void THdbc::SetDriver(std::string value) {
  Trace("THdbc.SetDriver");
  driver_ = std::move(value);
}

void THdbc::SetDataSource(std::string value) {
  Trace("THdbc.SetDataSource");
  dataSource_ = std::move(value);
}

void THdbc::SetUserName(std::string value) {
  Trace("THdbc.SetUserName");
  userName_ = std::move(value);
}

void THdbc::SetPassword(std::string value) {
  Trace("THdbc.SetPassword");
  password_ = std::move(value);
}

void THdbc::SetAttributes(const TStrings& value) {
  Trace("THdbc.SetAttributes");
  attributes_->Assign(value);
}

void THdbc::SetConnectionString(std::string_view text) {
  Trace("THdbc.SetConnectionString");
  // Parsed into locals first, so an exception from ParseConnectString leaves every property
  // unchanged.
  std::string dataSource, userName, password, driver;
  TStringList attributes;
  for (TConnectAttribute& a : ParseConnectString(text)) {
    if (SameText(a.keyword, "DSN"))
      dataSource = std::move(a.value);
    else if (SameText(a.keyword, "UID"))
      userName = std::move(a.value);
    else if (SameText(a.keyword, "PWD"))
      password = std::move(a.value);
    else if (SameText(a.keyword, "DRIVER"))
      driver = std::move(a.value);
    else
      attributes.Add(a.keyword + "=" + a.value);
  }
  // Keywords absent from the string clear their property: "DSN=Sales;Server=db" gives DataSource
  // Sales, empty UserName, Password and Driver, Attributes Server=db.
  dataSource_ = std::move(dataSource);
  userName_ = std::move(userName);
  password_ = std::move(password);
  driver_ = std::move(driver);
  attributes_->Assign(attributes);
}

SQLLEN THdbc::Execute(const std::string& sql) {
  Trace("THdbc.Execute");
  // The local statement is destroyed on return; SQLRowCount is checked on it so failures report
  // the statement's diagnostics.
  THstmt stmt(*this, sql);
  stmt.Execute();
  SQLLEN rows = 0;
  stmt.CheckRetCode(SQLRowCount(stmt.Handle(), &rows));
  return rows;
}

void THdbc::SetLoginTimeout(SQLUINTEGER value) {
  Trace("THdbc.SetLoginTimeout");
  loginTimeout_ = value;
}

void THdbc::SetInfoPrompt(SQLUSMALLINT value) {
  Trace("THdbc.SetInfoPrompt");
  infoPrompt_ = value;
}

void THdbc::SetCursorLib(SQLUINTEGER value) {
  Trace("THdbc.SetCursorLib");
  // Changing the library closes an open connection first, firing its disconnect events.
  if (connected_) Disconnect();
  cursorLib_ = value;
  // Without a handle the value is only stored; Init applies it.
  if (!initialized_) return;
  SQLUINTEGER current = 0;
  // The current value is read first and a failed read just ends the call; the attribute is set
  // only when it differs.
  StoreRetCode(SQLGetConnectAttr(handle_, SQL_ATTR_ODBC_CURSORS, &current, 4, nullptr));
  if (!Environment().Error().Success(retCode_)) return;
  if (current != value)
    CheckRetCode(SQLSetConnectAttr(handle_, SQL_ATTR_ODBC_CURSORS, IntegerValue(value), 4));
}

void THdbc::SetIsolationLevel(SQLUINTEGER value) {
  Trace("THdbc.SetIsolationLevel");
  isolationLevel_ = value;
  if (!initialized_) return;
  SQLUINTEGER current = 0;
  StoreRetCode(SQLGetConnectAttr(handle_, SQL_ATTR_TXN_ISOLATION, &current, 4, nullptr));
  if (!Environment().Error().Success(retCode_)) return;
  if (current != value)
    CheckRetCode(SQLSetConnectAttr(handle_, SQL_ATTR_TXN_ISOLATION, IntegerValue(value), 0));
}

TConnectionPooling THdbc::ConnectionPooling() const {
  Trace("THdbc.GetConnectionPooling");
  if (poolingPending_) return pendingPooling_;
  return Environment().ConnectionPooling();
}

void THdbc::SetConnectionPooling(TConnectionPooling value) {
  Trace("THdbc.SetConnectionPooling");
  if (Loading()) {
    // Kept until the next Init, which applies it to the environment before allocating.
    poolingPending_ = true;
    pendingPooling_ = value;
  } else {
    Environment().SetConnectionPooling(value);
  }
}

SQLHDBC THdbc::Handle() {
  Trace("THdbc.GetHandle");
  Init();
  return handle_;
}

bool THdbc::NoDescribeParam() {
  Trace("THdbc.GetNoDescribeParam");
  Connect();
  return noDescribeParam_;
}

std::string THdbc::GetInfoString(SQLUSMALLINT infoType) {
  Trace("THdbc.GetInfoString");
  Connect();
  SQLCHAR buffer[256] = {0};
  SQLSMALLINT length = 0;
  // Failures return empty text; strnlen bounds the length to the 256-byte buffer, so a cut-short
  // value comes back truncated.
  StoreRetCode(SQLGetInfo(handle_, infoType, buffer, sizeof buffer, &length));
  if (!Environment().Error().Success(retCode_)) return std::string();
  const char* s = reinterpret_cast<const char*>(buffer);
  return std::string(s, strnlen(s, sizeof buffer));
}

SQLUINTEGER THdbc::GetInfoInteger(SQLUSMALLINT infoType) {
  Trace("THdbc.GetInfoInteger");
  Connect();
  SQLUINTEGER value = 0;
  StoreRetCode(SQLGetInfo(handle_, infoType, &value, sizeof value, nullptr));
  if (!Environment().Error().Success(retCode_)) return 0;
  return value;
}

bool THdbc::FunctionSupported(SQLUSMALLINT functionId) {
  Trace("THdbc.FunctionSupported");
  // These ids make SQLGetFunctions fill an array rather than one SQLUSMALLINT, so they are refused
  // before any call.
  if (functionId == SQL_API_ALL_FUNCTIONS || functionId == SQL_API_ODBC3_ALL_FUNCTIONS)
    throw EQuorvel("Cannot return information for more than one function at a time.");
  Connect();
  SQLUSMALLINT supported = 0;
  StoreRetCode(SQLGetFunctions(handle_, functionId, &supported));
  if (!Environment().Error().Success(retCode_)) return false;
  return supported != 0;
}

std::string THdbc::DriverKey() {
  Trace("THdbc.DriverKey");
  // Both parts come from the open connection, e.g. DBMS "Db" and driver "db.dll" give "Db;db.dll",
  // the form of the driver table's keys.
  std::string dbms = GetInfoString(SQL_DBMS_NAME);
  return dbms + ";" + GetInfoString(SQL_DRIVER_NAME);
}

TDriverRec* THdbc::FindDriverRec(std::string_view key) const {
  Trace("THdbc.FindDriverRec");
  // Both sides are uppercased; the first matching row wins, so a later duplicate key is never
  // returned.
  const std::string wanted = UpperCase(key);
  for (const auto& rec : driverRecs_)
    if (UpperCase(rec->Key) == wanted) return rec.get();
  return nullptr;
}

bool THdbc::IsDriver(std::initializer_list<std::string_view> keys) {
  Trace("THdbc.IsDriver");
  const std::string key = UpperCase(DriverKey());
  for (std::string_view k : keys)
    if (UpperCase(k) == key) return true;
  return false;
}

bool THdbc::IsDriver(const std::vector<std::string>& keys) {
  Trace("THdbc.IsDriver");
  const std::string key = UpperCase(DriverKey());
  for (const std::string& k : keys)
    if (UpperCase(k) == key) return true;
  return false;
}

bool THdbc::DiagHandle(SQLSMALLINT& handleType, SQLHANDLE& handle) const {
  if (handle_) {
    handleType = SQL_HANDLE_DBC;
    handle = handle_;
    return true;
  }
  // No handle of its own (its allocation failed): the records are on the environment.
  THenv* env = EnvironmentIfAny();
  if (!env) return false;
  handleType = SQL_HANDLE_ENV;
  handle = env->Handle();
  return true;
}

void THdbc::DoBeforeConnect() {
  Trace("THdbc.DoBeforeConnect");
  // Each Do method fires its event only when a handler is assigned; subclasses may override them
  // to extend the hooks.
  if (BeforeConnect) BeforeConnect(this);
}

void THdbc::DoAfterConnect() {
  Trace("THdbc.DoAfterConnect");
  if (AfterConnect) AfterConnect(this);
}

void THdbc::DoBeforeDisconnect() {
  Trace("THdbc.DoBeforeDisconnect");
  if (BeforeDisconnect) BeforeDisconnect(this);
}

void THdbc::DoAfterDisconnect() {
  Trace("THdbc.DoAfterDisconnect");
  if (AfterDisconnect) AfterDisconnect(this);
}

void THdbc::Loaded() {
  Trace("THdbc.Loaded");
  THbase::Loaded();
  if (!streamedConnected_) return;
  try {
    Connect();
  } catch (const EODBC& e) {
    Application().ShowErrorDialog(e, "Cannot connect " + Name() + " to database.");
  }
}

namespace {
// Accepts trimmed decimal digits only: " 30 " gives 30; empty text, a sign, trailing characters or
// a value above limit fail.
bool ParseUnsigned(const std::string& text, uint64_t limit, uint64_t& out) {
  std::string t = Trim(text);
  if (t.empty()) return false;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || end != t.data() + t.size() || v > limit) return false;
  out = v;
  return true;
}
}  // namespace

void THdbc::ReadProperty(const std::string& name, const std::string& value) {
  auto invalid = [&] { return EQuorvel("Invalid property value " + name + "=" + value); };
  uint64_t n = 0;
  if (SameText(name, "Connected")) {
    if (SameText(value, "True") || value == "1")
      SetConnected(true);
    else if (SameText(value, "False") || value == "0")
      SetConnected(false);
    else
      throw invalid();
  } else if (SameText(name, "Driver")) {
    SetDriver(value);
  } else if (SameText(name, "DataSource")) {
    SetDataSource(value);
  } else if (SameText(name, "UserName")) {
    SetUserName(value);
  } else if (SameText(name, "Password")) {
    SetPassword(value);
  } else if (SameText(name, "Attributes")) {
    // Each stored Attributes line appends one attribute; ReadState clears the list at the first
    // such line.
    attributes_->Add(value);
  } else if (SameText(name, "IsolationLevel")) {
    if (!ParseUnsigned(value, std::numeric_limits<SQLUINTEGER>::max(), n)) throw invalid();
    SetIsolationLevel(static_cast<SQLUINTEGER>(n));
  } else if (SameText(name, "LoginTimeout")) {
    if (!ParseUnsigned(value, std::numeric_limits<SQLUINTEGER>::max(), n)) throw invalid();
    SetLoginTimeout(static_cast<SQLUINTEGER>(n));
  } else if (SameText(name, "InfoPrompt")) {
    if (!ParseUnsigned(value, std::numeric_limits<SQLUSMALLINT>::max(), n)) throw invalid();
    SetInfoPrompt(static_cast<SQLUSMALLINT>(n));
  } else if (SameText(name, "CursorLib")) {
    if (!ParseUnsigned(value, std::numeric_limits<SQLUINTEGER>::max(), n)) throw invalid();
    SetCursorLib(static_cast<SQLUINTEGER>(n));
  } else if (SameText(name, "ConnectionPooling")) {
    // Position in this list is the enum value, so the order must match TConnectionPooling; any
    // other name raises.
    static const char* const names[] = {"cpDefault", "cpOff", "cpOnePerDriver", "cpOnePerEnv"};
    for (int i = 0; i < 4; ++i)
      if (SameText(value, names[i])) {
        SetConnectionPooling(static_cast<TConnectionPooling>(i));
        return;
      }
    throw invalid();
  } else if (SameText(name, "Version")) {
    SetVersion(value);
  } else {
    throw EQuorvel("Property " + name + " does not exist");
  }
}

void THdbc::ReadState(const TStrings& stored) {
  Trace("THdbc.ReadState");
  if (!Loading()) BeginLoading();
  bool attributesSeen = false;
  for (int i = 0; i < stored.Count(); ++i) {
    const std::string& line = stored[i];
    if (line.find('=') == std::string::npos)
      throw EQuorvel("Invalid stored property line \"" + line + "\"");
    std::string name = Trim(stored.Names(i));
    // The value is everything after the first '=', so "Attributes=KEY=value" yields "KEY=value".
    std::string value = stored.ValueFromIndex(i);
    // Stored attributes replace the current list instead of adding to it, yet all stored lines
    // accumulate.
    if (SameText(name, "Attributes") && !attributesSeen) {
      attributesSeen = true;
      attributes_->Clear();
    }
    try {
      ReadProperty(name, value);
    } catch (const Exception& e) {
      // Entries written by older versions of the component are skipped.
      const std::string& m = e.Message();
      // The filter tests the message text, so an invalid ConnectionPooling value and the unknown
      // OnConnect/OnDisconnect properties are skipped; other errors propagate.
      if (m.find("ConnectionPooling") == std::string::npos &&
          m.find("OnConnect") == std::string::npos && m.find("OnDisconnect") == std::string::npos)
        throw;
    }
  }
}

}  // namespace quorvel
