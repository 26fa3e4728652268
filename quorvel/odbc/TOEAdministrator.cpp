/*
 * Wraps the driver manager's enumeration of data sources and the installer's name check in a
 * component. The name list and the description list are parallel and are filled together by
 * FillDataSources. Refresh and SetDataSourceType only set stale_, and DataSources refills both
 * lists on the next read. The other properties are only stored.
 */
#include <quorvel/odbc/TOEAdministrator.h>

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>

#include <quorvel/framework/Text.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/THenv.h>

namespace quorvel {

TOEAdministrator::TOEAdministrator(TComponent* owner)
    : TComponent(owner),
      attributes_(std::make_unique<TStringList>()),
      names_(std::make_unique<TStringList>()),
      descriptions_(std::make_unique<TStringList>()) {
  Trace("TOEAdministrator.Create");
}

TOEAdministrator::~TOEAdministrator() { Trace("TOEAdministrator.Destroy"); }

void TOEAdministrator::SetDataSourceType(TDataSourceType value) {
  Trace("TOEAdministrator.SetDataSourceType");
  dataSourceType_ = value;
  Refresh();
}

void TOEAdministrator::SetDataSource(std::string_view value) {
  Trace("TOEAdministrator.SetDataSource");
  std::string name = Trim(value);
  // An invalid non-empty name leaves the stored name unchanged; an all-blank value clears it.
  if (name.empty() || ValidDataSource(name)) dataSource_ = std::move(name);
}

void TOEAdministrator::SetAttributes(const TStrings& value) {
  Trace("TOEAdministrator.SetAttributes");
  attributes_->Assign(value);
}

void TOEAdministrator::Refresh() {
  Trace("TOEAdministrator.Refresh");
  stale_ = true;
}

const TStrings& TOEAdministrator::DataSources() {
  Trace("TOEAdministrator.DataSources");
  // stale_ is cleared only after FillDataSources returns, so if it throws, the lists are filled
  // again on the next read.
  if (stale_) {
    FillDataSources();
    stale_ = false;
  }
  return *names_;
}

std::string TOEAdministrator::DataSourceDriver(std::string_view name) {
  Trace("TOEAdministrator.DataSourceDriver");
  const TStrings& names = DataSources();
  // Both sides are upper-cased for the comparison, and the matching index picks the description. A
  // description list that is shorter than the name list gives an empty result.
  const std::string wanted = UpperCase(name);
  for (int i = 0; i < names.Count(); ++i)
    if (UpperCase(names[i]) == wanted) return i < descriptions_->Count() ? (*descriptions_)[i] : "";
  return "";
}

bool TOEAdministrator::ValidDataSource(std::string_view name) {
  Trace("TOEAdministrator.ValidDataSource");
  return SQLValidDSN(std::string(name).c_str()) != 0;
}

// Asks the driver manager for every data source of DataSourceType. The first rejected
// return code (normally SQL_NO_DATA after the last entry) ends the list without an error.
void TOEAdministrator::FillDataSources() {
  Trace("TOEAdministrator.FillDataSources");
  names_->Clear();
  descriptions_->Clear();
  THenv& env = Environment();
  // dsDefault, or any other value, uses SQL_FETCH_FIRST, which covers user and system sources
  // alike.
  SQLUSMALLINT direction = dataSourceType_ == dsUser     ? SQL_FETCH_FIRST_USER
                           : dataSourceType_ == dsSystem ? SQL_FETCH_FIRST_SYSTEM
                                                         : SQL_FETCH_FIRST;
  constexpr SQLSMALLINT kSize = 256;
  for (;;) {
    SQLCHAR name[kSize] = {};
    SQLCHAR description[kSize] = {};
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT descriptionLength = 0;
    SQLRETURN rc = SQLDataSources(env.Handle(), direction, name, kSize, &nameLength, description,
                                  kSize, &descriptionLength);
    // Success follows the environment's InfoAsError flag: with it set, an entry that comes back
    // truncated (SQL_SUCCESS_WITH_INFO) also ends the list, and that entry is not added.
    if (!env.Error().Success(rc)) break;
    // A name or description too long for its buffer arrives cut and zero-terminated.
    names_->Add(std::string(reinterpret_cast<char*>(name),
                            strnlen(reinterpret_cast<char*>(name), kSize - 1)));
    descriptions_->Add(std::string(reinterpret_cast<char*>(description),
                                   strnlen(reinterpret_cast<char*>(description), kSize - 1)));
    // Every call after the first continues from the previous entry.
    direction = SQL_FETCH_NEXT;
  }
}

}  // namespace quorvel
