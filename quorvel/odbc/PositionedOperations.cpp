/*
 * Maps a driver name, compared in lower case, to positioned operations to avoid: all four bits for
 * SQLite, refresh for psqlODBC, otherwise none.
 */
#include <quorvel/odbc/PositionedOperations.h>

#include <sqlext.h>

#include <string>

#include <quorvel/framework/Text.h>

namespace quorvel {

SQLUINTEGER UnsoundPositionedOperations(std::string_view driverName) {
  const std::string name = LowerCase(driverName);
  if (name.find("sqlite") != std::string::npos)
    return SQL_CA1_POS_UPDATE | SQL_CA1_POS_DELETE | SQL_CA1_POS_REFRESH | SQL_CA1_BULK_ADD;
  if (name.starts_with("psqlodbc")) return SQL_CA1_POS_REFRESH;
  return 0;
}

}  // namespace quorvel
