#include <quorvel/odbc/TTransaction.h>

#include <quorvel/odbc/EQuorvel.h>

namespace quorvel {

TTransaction::TTransaction(THdbc& connection)
    : connection_(connection), restoreAutoCommit_(connection.AutoCommit()) {
  if (connection_.inTransaction_)
    throw EQuorvel("The connection already has an open transaction; transactions do not nest.");
  connection_.Connect();
  connection_.SetAutoCommit(false);
  connection_.inTransaction_ = true;
}

TTransaction::~TTransaction() {
  if (!active_) return;
  try {
    End(false);
  } catch (...) {
    // On an open connection auto-commit stays off: switching it on would commit the work.
    // A closed one only keeps the setting for the next connect.
    if (restoreAutoCommit_ && !connection_.Connected()) connection_.SetAutoCommit(true);
  }
  connection_.inTransaction_ = false;
}

void TTransaction::Commit() { End(true); }

void TTransaction::Rollback() { End(false); }

void TTransaction::End(bool commit) {
  if (!active_) throw EQuorvel("The transaction has already ended.");
  if (commit) {
    connection_.Commit();
  } else {
    connection_.Rollback();
  }
  active_ = false;
  connection_.inTransaction_ = false;
  if (restoreAutoCommit_) {
    restoreAutoCommit_ = false;
    connection_.SetAutoCommit(true);
  }
}

}  // namespace quorvel
