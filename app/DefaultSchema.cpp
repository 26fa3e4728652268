/*
 * Chooses a schema query by the DBMS name the driver reports for the statement's connection, then
 * returns the text of its first row. Other servers, or a result with no row, give an empty name.
 */
#include "app/DefaultSchema.h"

#include <sqlext.h>

#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

namespace selvar {

std::string DefaultSchema(quorvel::THstmt& query) {
  const std::string dbms = query.hDbc()->GetInfoString(SQL_DBMS_NAME);
  const char* sql = dbms == "Microsoft SQL Server" ? "SELECT SCHEMA_NAME()"
                    : dbms == "PostgreSQL"          ? "SELECT current_schema()"
                                                    : nullptr;
  if (!sql) return "";
  query.Close();
  query.SetSQL(sql);
  query.Execute();
  const std::string schema = query.FetchNext() ? query.ColString(1) : "";
  query.Close();
  return schema;
}

}  // namespace selvar
