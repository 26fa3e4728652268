#pragma once
// Base of the handle classes (environment, connection, statement). Each object keeps one
// ODBC handle, allocated lazily by Init and released by Terminate, which first releases
// whatever hangs below the object.
#include <sqltypes.h>

#include <functional>
#include <vector>

#include <quorvel/framework/TComponent.h>
#include <quorvel/odbc/TErrorRec.h>

namespace quorvel {

using TNotifyEvent = std::function<void(TComponent* sender)>;

class THenv;

class THbase : public TComponent {
 public:
  explicit THbase(TComponent* owner = nullptr) : TComponent(owner) {}

  // Allocates the handle when it is first needed; the base calls OnInit.
  virtual bool Init();
  // Terminates the children, then frees the handle; the base calls OnTerminate.
  // Returns true when no handle remains.
  virtual bool Terminate();

  // Set by code, not published.
  TNotifyEvent OnInit;
  TNotifyEvent OnTerminate;

  // Return code of this object's most recent ODBC call.
  SQLRETURN LastRetCode() const { return retCode_; }
  // The return-code check that follows every ODBC call: stores `retCode` as the last return
  // code and, when the environment's success test rejects it, raises EODBC for this object
  // (or nothing while errors are suppressed).
  void CheckRetCode(SQLRETURN retCode);
  // Stores the return code without checking it (calls whose failure is not an error).
  SQLRETURN StoreRetCode(SQLRETURN retCode) { return retCode_ = retCode; }

  // --- Hooks for the error checker (override in handle classes) ---

  // The handle whose diagnostic records describe a failure of this object. Must not
  // allocate anything: when the object's own handle does not exist (its allocation failed),
  // answer the input handle of that allocation (the environment for a connection, the
  // connection for a statement). Returns false for an object without handles; the checker
  // then keeps the handle it diagnosed last.
  virtual bool DiagHandle(SQLSMALLINT& handleType, SQLHANDLE& handle) const;
  // Called when the records of an error of this object have been read, before it is raised;
  // may add records (a statement switches asynchronous execution off here and names a
  // cancellation).
  virtual void ErrorRaised(std::vector<TErrorRec>& records) { (void)records; }
  // The object to terminate when an error of this object reports a lost connection (class
  // "08"): the object itself for an environment or a connection, the connection of a
  // statement. Null: nothing to terminate.
  virtual THbase* ConnectionLossTarget() { return this; }
  // The environment whose error checker judges this object's calls (the process-wide one,
  // except for an environment object, which checks its own calls).
  virtual THenv& Env() const;

 protected:
  SQLRETURN retCode_ = 0;
};

}  // namespace quorvel
