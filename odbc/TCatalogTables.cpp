/*
 * Keeps owned catalog tables, each made with this list's catalog; Items raises EListError for any
 * index outside 0 to Count() - 1.
 */
#include "odbc/TCatalogTables.h"

#include <string>

#include "framework/Exception.h"

TCatalogTable& TCatalogTables::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return *items_[index];
}

TCatalogTable& TCatalogTables::Add() {
  items_.push_back(std::make_unique<TCatalogTable>(catalog_));
  return *items_.back();
}
