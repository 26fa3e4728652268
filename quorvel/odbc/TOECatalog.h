#pragma once
// Lists the tables and stored procedures behind a connection, and the columns of a stored
// procedure, through the catalog functions on a private statement. The lists are filled
// lazily: changing a filter or calling Refresh marks them stale, and the next read queries
// the driver again.
#include <memory>
#include <string>
#include <string_view>

#include <quorvel/framework/TComponent.h>
#include <quorvel/framework/TStrings.h>
#include <quorvel/odbc/TCatalogProcedures.h>
#include <quorvel/odbc/TCatalogTables.h>
#include <quorvel/odbc/THstmtTypes.h>
#include <quorvel/odbc/TTableType.h>

namespace quorvel {

class THdbc;
class THstmt;

class TOECatalog : public TComponent {
 public:
  // Takes the first connection among the owner's components.
  explicit TOECatalog(TComponent* owner = nullptr);
  ~TOECatalog() override;

  // --- Published properties ---
  THdbc* hDbc() const { return hdbc_; }
  // Also sets the private statement's connection (terminating it) and marks the lists stale.
  void SetHdbc(THdbc* value);
  // Patterns of the table query; empty means no argument. Trimmed by the query.
  const std::string& TableOwner() const { return tableOwner_; }
  void SetTableOwner(std::string value);
  const std::string& TableName() const { return tableName_; }
  void SetTableName(std::string value);
  TTableTypeSet TableType() const { return tableType_; }
  void SetTableType(TTableTypeSet value);
  // Patterns of the procedure query; empty means no argument. Trimmed by the query.
  const std::string& ProcedureOwner() const { return procedureOwner_; }
  void SetProcedureOwner(std::string value);
  const std::string& ProcedureName() const { return procedureName_; }
  void SetProcedureName(std::string value);
  // How the texts of the catalog's results are trimmed (trailing blanks by default). A
  // caller that needs names exactly as stored, trailing blanks and control bytes included,
  // sets stTrimNone; the lists are marked stale when it changes.
  TStringTrimming StringTrimming() const;
  void SetStringTrimming(TStringTrimming value);

  // Marks the tables and the procedures stale; no catalog call is made.
  void Refresh();
  // The tables matching the table filters, queried when stale. A failed query leaves them
  // stale and raises.
  TCatalogTables& Tables();
  // The procedures matching the procedure filters, queried when stale.
  TCatalogProcedures& Procedures();
  // The bare names of Tables in result order, refilled on every call; the same list object
  // every time.
  const TStrings& TableNames();
  // The first procedure of this name (ignoring case and surrounding blanks) and, unless
  // `owner` is empty, of this owner; null when there is none.
  TCatalogProcedure* FindProcedure(std::string_view owner, std::string_view name);
  // Frees the private statement's handle, so that a connection allowing one active
  // statement at a time is free for others.
  void Terminate();

 protected:
  // Adopts a connection added to the owner when none is set; drops the one removed.
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TCatalogProcedure;
  void CheckHdbc() const;
  void QueryTables();
  void QueryProcedures();
  void QueryColumns(const TCatalogProcedure& procedure, TCatalogColumns& columns);
  // `pattern` with the driver's search-pattern escape before every "_", "%" and escape
  // character, so that it matches only itself.
  std::string Literal(const std::string& pattern);

  THdbc* hdbc_ = nullptr;
  std::string tableOwner_;
  std::string tableName_ = "%";
  TTableTypeSet tableType_{ttTable, ttView};
  std::string procedureOwner_;
  std::string procedureName_ = "%";
  std::unique_ptr<THstmt> stmt_;
  std::unique_ptr<TCatalogTables> tables_;
  std::unique_ptr<TCatalogProcedures> procedures_;
  std::unique_ptr<TStrings> tableNames_;
  bool tablesStale_ = true;
  bool proceduresStale_ = true;
};

}  // namespace quorvel
