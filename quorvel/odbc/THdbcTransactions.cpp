/*
 * Switches a connection's autocommit mode and ends its transactions: Commit and Rollback both pass
 * their completion type to EndTransaction, which refuses a closed connection.
 */
#include <quorvel/odbc/THdbc.h>

#include <sqlext.h>

#include <cstdint>

#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/THenv.h>

namespace quorvel {

void THdbc::SetAutoCommit(bool value) {
  Trace("THdbc.SetAutoCommit");
  // While disconnected, only the stored flag changes. When connected, the driver must accept the
  // mode first, so a suppressed failure keeps the old value.
  if (connected_) {
    const uintptr_t mode = value ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    CheckRetCode(SQLSetConnectAttr(handle_, SQL_ATTR_AUTOCOMMIT,
                                   reinterpret_cast<SQLPOINTER>(mode), SQL_IS_UINTEGER));
    if (!Environment().Error().Success(retCode_)) return;  // errors suppressed: unchanged
  }
  autoCommit_ = value;
}

void THdbc::Commit() {
  Trace("THdbc.Commit");
  EndTransaction(SQL_COMMIT);
}

void THdbc::Rollback() {
  Trace("THdbc.Rollback");
  EndTransaction(SQL_ROLLBACK);
}

void THdbc::EndTransaction(SQLSMALLINT completionType) {
  if (!connected_) throw EQuorvel("Cannot end a transaction: the connection is closed.");
  CheckRetCode(SQLEndTran(SQL_HANDLE_DBC, handle_, completionType));
}

}  // namespace quorvel
