/*
 * Stores the descriptive fields of one table row and the catalog it came from. Every setter stores
 * its value as given, with texts moved in.
 */
#pragma once
// One row of a table query: a table, view or system table of the database.
#include <string>

#include <quorvel/odbc/TTableType.h>

namespace quorvel {

// The record keeps only a pointer to the catalog, so a declaration is enough.
class TOECatalog;

class TCatalogTable {
 public:
  explicit TCatalogTable(TOECatalog* catalog) : catalog_(catalog) {}

  TOECatalog* Catalog() const { return catalog_; }
  const std::string& TableOwner() const { return tableOwner_; }
  void SetTableOwner(std::string value) { tableOwner_ = std::move(value); }
  const std::string& TableName() const { return tableName_; }
  void SetTableName(std::string value) { tableName_ = std::move(value); }
  TTableType TableType() const { return tableType_; }
  void SetTableType(TTableType value) { tableType_ = value; }
  const std::string& Remarks() const { return remarks_; }
  void SetRemarks(std::string value) { remarks_ = std::move(value); }

 private:
  // Not owned: the record has no destructor of its own and never frees it.
  TOECatalog* catalog_;
  std::string tableOwner_;
  std::string tableName_;
  // A record that has not been filled reads as an ordinary table.
  TTableType tableType_ = ttTable;
  std::string remarks_;
};

}  // namespace quorvel
