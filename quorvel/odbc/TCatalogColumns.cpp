/*
 * Indexes and appends column records held through unique_ptr, so a reference from Items or Add
 * stays valid while the vector grows, until Clear.
 */
#include <quorvel/odbc/TCatalogColumns.h>

#include <string>

#include <quorvel/framework/Exception.h>

namespace quorvel {

TCatalogColumn& TCatalogColumns::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[index];
}

TCatalogColumn& TCatalogColumns::Add() {
  items_.push_back(std::make_unique<TCatalogColumn>());
  return *items_.back();
}

}  // namespace quorvel
