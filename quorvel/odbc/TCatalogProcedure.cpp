/*
 * Loads a procedure's columns lazily through its catalog and keeps them; ColumnNames rebuilds a
 * name list from that kept set.
 */
#include <quorvel/odbc/TCatalogProcedure.h>

#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/TOECatalog.h>

namespace quorvel {

TCatalogProcedure::TCatalogProcedure(TOECatalog* catalog)
    : catalog_(catalog),
      columns_(std::make_unique<TCatalogColumns>()),
      columnNames_(std::make_unique<TStringList>()) {}

TCatalogProcedure::~TCatalogProcedure() = default;

TCatalogColumns& TCatalogProcedure::Columns() {
  Trace("TCatalogProcedure.Columns");
  // The query runs once per record, because the flag is only ever cleared; later calls return the
  // same columns even if the database has changed.
  if (columnsStale_) {
    catalog_->QueryColumns(*this, *columns_);
    columnsStale_ = false;
  }
  return *columns_;
}

const TStrings& TCatalogProcedure::ColumnNames() {
  Trace("TCatalogProcedure.ColumnNames");
  TCatalogColumns& columns = Columns();
  // Emptied first so that a repeated call does not append the names twice.
  columnNames_->Clear();
  for (int i = 0; i < columns.Count(); ++i) columnNames_->Add(columns.Items(i).ColumnName());
  return *columnNames_;
}

}  // namespace quorvel
