#pragma once
// The ODBC environment. One per process, reached through Environment(): created on first
// use, released with errors suppressed when the program ends.
//
// Threads: each thread uses connections and statements of its own (THstmt::Cancel alone may
// be called from another thread). What they share is guarded: the environment's creation,
// its list of connections and the error checker. Its settings (SuppressErrors, pooling, the
// checker's events and options) are set before the threads start; ReleaseEnvironment and
// SetConnectionPooling run while no other thread uses a connection.
#include <sqltypes.h>

#include <atomic>
#include <memory>

#include <quorvel/odbc/TChildren.h>
#include <quorvel/odbc/TConnectionPooling.h>
#include <quorvel/odbc/THbase.h>
#include <quorvel/odbc/TODBCError.h>

namespace quorvel {

class THenv : public THbase {
 public:
  // Allocates the environment handle at once (Init); a failure is raised and nothing is
  // left allocated.
  explicit THenv(TComponent* owner = nullptr);
  ~THenv() override;

  // Allocates the handle, applies the pooling mode, declares ODBC 3.
  bool Init() override;
  // Terminates every connection; keeps the environment handle. True when no handle is
  // allocated.
  bool Terminate() override;
  // Terminate, then free the environment handle. True (no handle left).
  bool ReleaseHandle();

  TODBCError& Error() { return *error_; }
  SQLHENV Handle() const { return handle_; }
  bool Initialized() const { return initialized_; }
  // The connections whose handle is allocated.
  TChildren& Children() { return *children_; }

  TConnectionPooling ConnectionPooling() const { return connectionPooling_; }
  // A different mode releases the handle (terminating every connection) and allocates it
  // again under the new mode.
  void SetConnectionPooling(TConnectionPooling value);
  // Failed calls raise nothing: set for every thread, or for the calling thread while it runs
  // TerminateQuietly.
  bool SuppressErrors() const;
  void SetSuppressErrors(bool on) { suppressErrors_ = on; }

  // Parent window for driver dialogs: the main window, else the application window, else null.
  static void* WindowHandle();

  bool DiagHandle(SQLSMALLINT& handleType, SQLHANDLE& handle) const override;
  THenv& Env() const override { return const_cast<THenv&>(*this); }

 private:
  void ApplyConnectionPooling();

  std::unique_ptr<TODBCError> error_;
  SQLHENV handle_ = nullptr;
  bool initialized_ = false;
  std::unique_ptr<TChildren> children_;
  TConnectionPooling connectionPooling_ = cpDefault;
  std::atomic<bool> suppressErrors_{false};
};

// The process-wide environment, created on first call. A failure of that creation is
// raised (EODBC) and the next call tries again.
THenv& Environment();
// The process-wide environment if it exists, else null; never creates it.
THenv* EnvironmentIfAny();
// Releases the process-wide environment with errors suppressed (also done at program end).
void ReleaseEnvironment();

// Runs `Terminate` of `object` with errors suppressed for the calling thread only (other
// threads' failures still raise). Returns Terminate's result (false if it raised).
bool TerminateQuietly(THbase& object);

}  // namespace quorvel
