/*
 * Indexes and appends table records held through unique_ptr, so references stay valid across Add;
 * each new record carries the collection's catalog.
 */
#include <quorvel/odbc/TCatalogTables.h>

#include <string>

#include <quorvel/framework/Exception.h>

namespace quorvel {

TCatalogTable& TCatalogTables::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[index];
}

TCatalogTable& TCatalogTables::Add() {
  items_.push_back(std::make_unique<TCatalogTable>(catalog_));
  return *items_.back();
}

}  // namespace quorvel
