#pragma once
// The error checker: one per environment. Judges return codes, reads diagnostic records and
// raises EODBC.
#include <sqltypes.h>

#include <functional>
#include <mutex>
#include <vector>

#include <quorvel/odbc/EODBC.h>
#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/TErrorRec.h>

namespace quorvel {

class THbase;
class THenv;

// Asked before an EODBC is raised; returning false suppresses it.
using TODBCErrorEvent = std::function<bool(THbase* sender, EODBC& e)>;
// Called after a connection-class error has been handled; sender may be null when the
// failing object is gone.
using TConnectionLossEvent = std::function<void(THbase* sender)>;

class TODBCError {
 public:
  // `env` is the environment that owns this checker (its SuppressErrors flag is consulted).
  explicit TODBCError(THenv* env = nullptr) : env_(env) {}

  // SQL_SUCCESS and SQL_SUCCESS_WITH_INFO pass (only SQL_SUCCESS with InfoAsError).
  bool Success(SQLRETURN retCode) const;
  // Raises EODBC for a failed call of `source`, unless errors are suppressed or OnError
  // declines.
  void RaiseRetCode(THbase* source, SQLRETURN retCode);
  // The records of HandleType/Handle for `retCode`; never empty.
  std::vector<TErrorRec> BuildErrorList(SQLRETURN retCode);
  // The records of the given handle for `retCode`; never empty.
  std::vector<TErrorRec> BuildErrorList(SQLSMALLINT handleType, SQLHANDLE handle,
                                        SQLRETURN retCode) const;

  SQLSMALLINT HandleType() const;
  SQLHANDLE Handle() const;
  // Chooses the handle that BuildErrorList reads.
  void SetDiagHandle(SQLSMALLINT handleType, SQLHANDLE handle);

  bool InfoAsError() const { return infoAsError_; }
  void SetInfoAsError(bool on) { infoAsError_ = on; }
  bool TerminateOnConnectionLoss() const { return terminateOnConnectionLoss_; }
  void SetTerminateOnConnectionLoss(bool on) { terminateOnConnectionLoss_ = on; }

  TODBCErrorEvent OnError;
  TConnectionLossEvent OnConnectionLoss;

 private:
  // Guards the diagnosed handle, which the threads' failures share.
  mutable std::mutex mutex_;
  SQLSMALLINT handleType_ = 0;
  SQLHANDLE handle_ = nullptr;
  bool infoAsError_ = false;
  bool terminateOnConnectionLoss_ = true;
  THenv* env_;
};

}  // namespace quorvel
