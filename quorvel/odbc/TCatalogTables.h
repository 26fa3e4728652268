#pragma once
// The tables of a catalog, in the order of the last table query. Owns its records.
#include <memory>
#include <vector>

#include <quorvel/odbc/TCatalogTable.h>

namespace quorvel {

class TCatalogTables {
 public:
  explicit TCatalogTables(TOECatalog* catalog) : catalog_(catalog) {}

  TOECatalog* Catalog() const { return catalog_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // 0-based; an index out of range raises EListError.
  TCatalogTable& Items(int index) const;
  void Clear() { items_.clear(); }
  // Appends a new record that refers to this collection's catalog.
  TCatalogTable& Add();

 private:
  TOECatalog* catalog_;
  std::vector<std::unique_ptr<TCatalogTable>> items_;
};

}  // namespace quorvel
