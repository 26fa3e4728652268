#pragma once
// Positioned operations that a driver offers but gets wrong.
#include <sqltypes.h>

#include <string_view>

namespace quorvel {

// The positioned operations (SQL_CA1_POS_UPDATE, SQL_CA1_POS_DELETE, SQL_CA1_POS_REFRESH,
// SQL_CA1_BULK_ADD) that the driver named by SQLGetInfo(SQL_DRIVER_NAME) reports in its cursor
// attributes but that lose data or give wrong results; row operations generate statements
// instead. No driver attribute tells these apart, so they are known by name:
// - SQLite ODBC ("sqlite3odbc.so", any name holding "sqlite"): all four. Its SQLSetPos and
//   SQLBulkOperations write long and binary columns empty and ignore SQL_COLUMN_IGNORE, its
//   refresh gives back the cursor's snapshot, an operation on a row deleted elsewhere reports
//   success, and it cannot position beyond the first row of a row set.
// - psqlODBC ("psqlodbc..."): refresh, which fills the buffers with the next row's values.
SQLUINTEGER UnsoundPositionedOperations(std::string_view driverName);

}  // namespace quorvel
