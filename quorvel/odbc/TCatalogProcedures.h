#pragma once
// The stored procedures of a catalog, in the order of the last procedure query. Owns its
// records.
#include <memory>
#include <vector>

#include <quorvel/odbc/TCatalogProcedure.h>

namespace quorvel {

class TCatalogProcedures {
 public:
  explicit TCatalogProcedures(TOECatalog* catalog) : catalog_(catalog) {}

  TOECatalog* Catalog() const { return catalog_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // 0-based; an index out of range raises EListError.
  TCatalogProcedure& Items(int index) const;
  void Clear() { items_.clear(); }
  // Appends a new record that refers to this collection's catalog.
  TCatalogProcedure& Add();

 private:
  TOECatalog* catalog_;
  std::vector<std::unique_ptr<TCatalogProcedure>> items_;
};

}  // namespace quorvel
