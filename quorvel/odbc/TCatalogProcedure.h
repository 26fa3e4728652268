#pragma once
// One row of a procedure query: a stored procedure, with its columns fetched on demand.
#include <cstdint>
#include <memory>
#include <string>

#include <quorvel/framework/TStrings.h>
#include <quorvel/odbc/TCatalogColumns.h>

namespace quorvel {

class TOECatalog;

class TCatalogProcedure {
 public:
  explicit TCatalogProcedure(TOECatalog* catalog);
  ~TCatalogProcedure();

  TOECatalog* Catalog() const { return catalog_; }
  const std::string& ProcedureOwner() const { return procedureOwner_; }
  void SetProcedureOwner(std::string value) { procedureOwner_ = std::move(value); }
  // Without the number suffix some drivers add (SaveOrder;1 is SaveOrder).
  const std::string& ProcedureName() const { return procedureName_; }
  void SetProcedureName(std::string value) { procedureName_ = std::move(value); }
  int16_t ProcedureType() const { return procedureType_; }
  void SetProcedureType(int16_t value) { procedureType_ = value; }
  const std::string& Remarks() const { return remarks_; }
  void SetRemarks(std::string value) { remarks_ = std::move(value); }

  // Parameters, return value and result columns; the first read runs the procedure-column
  // query on the catalog's statement.
  TCatalogColumns& Columns();
  // The names of Columns, refilled on every call; the same list object every time.
  const TStrings& ColumnNames();

 private:
  TOECatalog* catalog_;
  std::string procedureOwner_;
  std::string procedureName_;
  int16_t procedureType_ = 0;
  std::string remarks_;
  std::unique_ptr<TCatalogColumns> columns_;
  std::unique_ptr<TStrings> columnNames_;
  bool columnsStale_ = true;
};

}  // namespace quorvel
