/*
 * Indexes and appends procedure records held through unique_ptr; each new record gets this
 * collection's catalog, which its Columns then queries.
 */
#include <quorvel/odbc/TCatalogProcedures.h>

#include <string>

#include <quorvel/framework/Exception.h>

namespace quorvel {

TCatalogProcedure& TCatalogProcedures::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[index];
}

TCatalogProcedure& TCatalogProcedures::Add() {
  items_.push_back(std::make_unique<TCatalogProcedure>(catalog_));
  return *items_.back();
}

}  // namespace quorvel
