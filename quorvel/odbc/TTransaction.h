#pragma once
// A transaction on one connection for the life of the object. Construction opens the
// connection when it is closed and switches auto-commit off; the end (Commit, Rollback or
// destruction) switches it back on when it was on before. Work not committed is rolled back,
// also when an exception leaves the scope. Transactions do not nest: a connection has one, and
// a second TTransaction on it raises EQuorvel (there are no savepoints) instead of sharing it.
#include <quorvel/odbc/THdbc.h>

namespace quorvel {

class TTransaction {
 public:
  // Raises EQuorvel when the connection already has a TTransaction open.
  explicit TTransaction(THdbc& connection);
  // Rolls back unless the transaction has ended; errors of that rollback are dropped.
  ~TTransaction();
  TTransaction(const TTransaction&) = delete;
  TTransaction& operator=(const TTransaction&) = delete;

  // Both raise EQuorvel once the transaction has ended. A failed Commit leaves it open.
  void Commit();
  void Rollback();
  bool Active() const { return active_; }

 private:
  void End(bool commit);

  THdbc& connection_;
  bool restoreAutoCommit_;
  bool active_ = true;
};

}  // namespace quorvel
