/*
 * Columns asks the catalog for this procedure's columns only while columnsStale_ is set, then
 * clears the flag so later calls reuse the list; ColumnNames goes through Columns.
 */
#include "odbc/TCatalogProcedure.h"

#include "framework/Trace.h"
#include "odbc/TOECatalog.h"

TCatalogProcedure::TCatalogProcedure(TOECatalog* catalog)
    : catalog_(catalog),
      columns_(std::make_unique<TCatalogColumns>()),
      columnNames_(std::make_unique<TStringList>()) {}

TCatalogProcedure::~TCatalogProcedure() = default;

TCatalogColumns& TCatalogProcedure::Columns() {
  Trace("TCatalogProcedure.Columns");
  if (columnsStale_) {
    catalog_->QueryColumns(*this, *columns_);
    columnsStale_ = false;
  }
  return *columns_;
}

const TStrings& TCatalogProcedure::ColumnNames() {
  Trace("TCatalogProcedure.ColumnNames");
  TCatalogColumns& columns = Columns();
  // Cleared first so names from an earlier call don't pile up.
  columnNames_->Clear();
  for (int i = 0; i < columns.Count(); ++i) columnNames_->Add(columns.Items(i).ColumnName());
  return *columnNames_;
}
