/*
 * Runs SQLTables, SQLProcedures and SQLProcedureColumns on one private statement bound to the
 * catalog's connection, and copies their result rows into catalog collections. A filter setter
 * only sets the matching stale flag; Tables and Procedures run their query when that flag is set
 * and clear it once the query returns. Each query terminates the statement before its catalog
 * call, so the previous result set is dropped first. The connection is tracked through free
 * notifications, and its removal clears hdbc_ and marks both lists stale.
 */
#include <quorvel/odbc/TOECatalog.h>

#include <sql.h>
#include <sqlext.h>

#include <quorvel/framework/Text.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

namespace quorvel {

namespace {
// A catalog-function argument: an empty text is passed as a null pointer with length 0.
SQLCHAR* Arg(const std::string& text) {
  // The const_cast only fits the non-const ODBC prototypes. The string must outlive the catalog
  // call.
  return text.empty() ? nullptr : reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.data()));
}
// Passed with Arg; an empty text gives length 0 next to the null pointer.
SQLSMALLINT Len(const std::string& text) { return static_cast<SQLSMALLINT>(text.size()); }

THdbc* FirstConnectionOf(TComponent* owner) {
  if (!owner) return nullptr;
  // Only the first THdbc among the owner's components is taken; later ones are ignored.
  for (int i = 0; i < owner->ComponentCount(); ++i)
    if (auto* hdbc = dynamic_cast<THdbc*>(owner->Components(i))) return hdbc;
  return nullptr;
}
}  // namespace

TOECatalog::TOECatalog(TComponent* owner)
    : TComponent(owner),
      hdbc_(FirstConnectionOf(owner)),
      stmt_(std::make_unique<THstmt>()),
      tables_(std::make_unique<TCatalogTables>(this)),
      procedures_(std::make_unique<TCatalogProcedures>(this)),
      tableNames_(std::make_unique<TStringList>()) {
  Trace("TOECatalog.Create");
  stmt_->SetHdbc(hdbc_);
  // A connection with another owner tells us when it goes.
  if (hdbc_) hdbc_->FreeNotification(this);
}

TOECatalog::~TOECatalog() { Trace("TOECatalog.Destroy"); }

void TOECatalog::SetHdbc(THdbc* value) {
  Trace("TOECatalog.SetHdbc");
  // Only a different previous connection is unregistered before the pointer changes.
  if (hdbc_ && hdbc_ != value) hdbc_->RemoveFreeNotification(this);
  hdbc_ = value;
  stmt_->SetHdbc(value);
  if (hdbc_) hdbc_->FreeNotification(this);
  // Setting the same connection again still marks both lists stale.
  Refresh();
}

void TOECatalog::SetTableOwner(std::string value) {
  Trace("TOECatalog.SetTableOwner");
  // An unchanged value keeps the lists as they are, so no new query follows; the other filter
  // setters do the same.
  if (value == tableOwner_) return;
  tableOwner_ = std::move(value);
  tablesStale_ = true;
}

void TOECatalog::SetTableName(std::string value) {
  Trace("TOECatalog.SetTableName");
  if (value == tableName_) return;
  tableName_ = std::move(value);
  tablesStale_ = true;
}

void TOECatalog::SetTableType(TTableTypeSet value) {
  Trace("TOECatalog.SetTableType");
  if (value == tableType_) return;
  tableType_ = value;
  tablesStale_ = true;
}

void TOECatalog::SetProcedureOwner(std::string value) {
  Trace("TOECatalog.SetProcedureOwner");
  if (value == procedureOwner_) return;
  procedureOwner_ = std::move(value);
  proceduresStale_ = true;
}

void TOECatalog::SetProcedureName(std::string value) {
  Trace("TOECatalog.SetProcedureName");
  if (value == procedureName_) return;
  procedureName_ = std::move(value);
  proceduresStale_ = true;
}

TStringTrimming TOECatalog::StringTrimming() const { return stmt_->StringTrimming(); }

void TOECatalog::SetStringTrimming(TStringTrimming value) {
  Trace("TOECatalog.SetStringTrimming");
  // An equal value returns before Refresh, so the lists stay valid.
  if (value == stmt_->StringTrimming()) return;
  stmt_->SetStringTrimming(value);
  Refresh();
}

void TOECatalog::Refresh() {
  Trace("TOECatalog.Refresh");
  tablesStale_ = true;
  proceduresStale_ = true;
}

TCatalogTables& TOECatalog::Tables() {
  Trace("TOECatalog.Tables");
  if (tablesStale_) {
    QueryTables();
    tablesStale_ = false;
  }
  return *tables_;
}

TCatalogProcedures& TOECatalog::Procedures() {
  Trace("TOECatalog.Procedures");
  if (proceduresStale_) {
    // As with Tables, a query that throws leaves the procedures stale, and the exception passes
    // out.
    QueryProcedures();
    proceduresStale_ = false;
  }
  return *procedures_;
}

const TStrings& TOECatalog::TableNames() {
  Trace("TOECatalog.TableNames");
  TCatalogTables& tables = Tables();
  // Tables may run a query first; the name list is then rebuilt from scratch on every call.
  tableNames_->Clear();
  for (int i = 0; i < tables.Count(); ++i) tableNames_->Add(tables.Items(i).TableName());
  return *tableNames_;
}

TCatalogProcedure* TOECatalog::FindProcedure(std::string_view owner, std::string_view name) {
  Trace("TOECatalog.FindProcedure");
  // Example: owner " dbo " and name "saveorder" match a procedure listed with owner DBO and name
  // SaveOrder. An empty owner matches any owner.
  const std::string wantedOwner = UpperCase(Trim(owner));
  const std::string wantedName = UpperCase(Trim(name));
  TCatalogProcedures& procedures = Procedures();
  for (int i = 0; i < procedures.Count(); ++i) {
    TCatalogProcedure& p = procedures.Items(i);
    if (UpperCase(p.ProcedureName()) != wantedName) continue;
    if (!wantedOwner.empty() && UpperCase(p.ProcedureOwner()) != wantedOwner) continue;
    return &p;
  }
  return nullptr;
}

void TOECatalog::Terminate() {
  Trace("TOECatalog.Terminate");
  stmt_->Terminate();
}

void TOECatalog::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // On insert, a THdbc is adopted only when no connection is set. Any other operation on the
  // current connection clears it.
  if (operation == TOperation::opInsert) {
    if (!hdbc_)
      if (auto* hdbc = dynamic_cast<THdbc*>(component)) SetHdbc(hdbc);
  } else if (component == hdbc_) {
    SetHdbc(nullptr);
  }
}

void TOECatalog::CheckHdbc() const {
  // Raised before any catalog call is made.
  if (!hdbc_) throw EQuorvel("Property Hdbc of " + Name() + " not set.");
}

void TOECatalog::QueryTables() {
  Trace("TOECatalog.QueryTables");
  CheckHdbc();
  // The filters are trimmed in place, so the properties read back trimmed after a query.
  tableOwner_ = Trim(tableOwner_);
  tableName_ = Trim(tableName_);
  hdbc_->Connect();
  // The spreadsheet driver knows no table types.
  if (hdbc_->IsDriver({"Excel;odbcjt32.dll"})) tableType_ = TTableTypeSet();
  const std::string types = TableTypeList(tableType_);
  stmt_->Terminate();
  // Arguments are catalog (always null), owner pattern, table pattern and type list. Columns 2 to
  // 5 of the SQLTables result are the schema, the table name, the table type and the remarks.
  stmt_->CheckRetCode(SQLTables(stmt_->Handle(), nullptr, 0, Arg(tableOwner_), Len(tableOwner_),
                                Arg(tableName_), Len(tableName_), Arg(types), Len(types)));
  // The old rows stay until the catalog call has returned.
  tables_->Clear();
  while (stmt_->FetchNext()) {
    TCatalogTable& table = tables_->Add();
    table.SetTableOwner(stmt_->ColString(2, 1));
    table.SetTableName(stmt_->ColString(3, 1));
    table.SetTableType(TableTypeFromText(stmt_->ColString(4, 1)));
    table.SetRemarks(stmt_->ColString(5, 1));
  }
}

void TOECatalog::QueryProcedures() {
  Trace("TOECatalog.QueryProcedures");
  CheckHdbc();
  procedureOwner_ = Trim(procedureOwner_);
  procedureName_ = Trim(procedureName_);
  stmt_->Terminate();
  stmt_->CheckRetCode(SQLProcedures(stmt_->Handle(), nullptr, 0, Arg(procedureOwner_),
                                    Len(procedureOwner_), Arg(procedureName_),
                                    Len(procedureName_)));
  procedures_->Clear();
  while (stmt_->FetchNext()) {
    TCatalogProcedure& procedure = procedures_->Add();
    procedure.SetProcedureOwner(stmt_->ColString(2, 1));
    // SaveOrder;1 names the procedure SaveOrder.
    const std::string name = stmt_->ColString(3, 1);
    // Example: "SaveOrder;1" has ';' at 9, so substr(0, 9) gives "SaveOrder". Without ';', find
    // returns npos and the whole name is kept.
    procedure.SetProcedureName(Trim(std::string_view(name).substr(0, name.find(';'))));
    // In the SQLProcedures result, column 7 holds the remarks and column 8 the procedure type.
    procedure.SetRemarks(stmt_->ColString(7, 1));
    procedure.SetProcedureType(static_cast<int16_t>(stmt_->ColInteger(8, 1)));
  }
}

void TOECatalog::QueryColumns(const TCatalogProcedure& procedure, TCatalogColumns& columns) {
  Trace("TOECatalog.QueryColumns");
  CheckHdbc();
  // Owner and name are patterns to the driver: escaped, a name like get_order does not
  // also bring the columns of getXorder.
  const std::string owner = Literal(procedure.ProcedureOwner());
  const std::string name = Literal(procedure.ProcedureName());
  stmt_->Terminate();
  // The name goes in as a raw pointer even when empty, so it is never a null argument, unlike the
  // owner. The last argument is a null column pattern, so every column of the procedure is listed.
  stmt_->CheckRetCode(SQLProcedureColumns(
      stmt_->Handle(), nullptr, 0, Arg(owner), Len(owner),
      reinterpret_cast<SQLCHAR*>(const_cast<char*>(name.data())), Len(name), nullptr, 0));
  columns.Clear();
  while (stmt_->FetchNext()) {
    TCatalogColumn& column = columns.Add();
    // SQLProcedureColumns result columns: 4 name, 5 column type, 6 data type, 7 type name, 8 size,
    // 10 decimal digits, 11 radix, 12 nullable, 13 remarks, 14 default. Column 9 is not read.
    column.SetColumnName(stmt_->ColString(4, 1));
    column.SetColumnType(static_cast<int16_t>(stmt_->ColInteger(5, 1)));
    column.SetDataType(static_cast<int16_t>(stmt_->ColInteger(6, 1)));
    column.SetTypeName(stmt_->ColString(7, 1));
    column.SetColumnSize(stmt_->ColInteger(8, 1));
    column.SetDecimalDigits(static_cast<int16_t>(stmt_->ColInteger(10, 1)));
    column.SetRadix(static_cast<int16_t>(stmt_->ColInteger(11, 1)));
    column.SetNullable(static_cast<int16_t>(stmt_->ColInteger(12, 1)));
    column.SetRemarks(stmt_->ColString(13, 1));
    column.SetDefaultValue(stmt_->ColString(14, 1));
  }
}

std::string TOECatalog::Literal(const std::string& pattern) {
  // The escape is asked of the connection on every call. An empty answer returns the pattern
  // unchanged. Example: with escape "\", "get_order" becomes "get\_order" and "a\b" becomes
  // "a\\b".
  const std::string escape = hdbc_->GetInfoString(SQL_SEARCH_PATTERN_ESCAPE);
  if (escape.empty()) return pattern;
  std::string literal;
  for (char c : pattern) {
    if (c == '_' || c == '%' || escape.find(c) != std::string::npos) literal += escape;
    literal += c;
  }
  return literal;
}

}  // namespace quorvel
