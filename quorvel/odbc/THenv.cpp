#include <quorvel/odbc/THenv.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <mutex>

#include <quorvel/framework/Application.h>
#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/EQuorvel.h>

namespace quorvel {

namespace {
std::atomic<THenv*> globalEnv{nullptr};
std::mutex globalEnvMutex;  // held while the environment is created or released
thread_local bool creatingEnv = false;
// TerminateQuietly calls under way on this thread.
thread_local int quietTerminations = 0;

// Releases the process-wide environment when the program ends.
struct TEnvironmentReleaser {
  ~TEnvironmentReleaser() { ReleaseEnvironment(); }
};

SQLUINTEGER PoolingValue(TConnectionPooling mode) {
  switch (mode) {
    case cpOff: return SQL_CP_OFF;
    case cpOnePerDriver: return SQL_CP_ONE_PER_DRIVER;
    case cpOnePerEnv: return SQL_CP_ONE_PER_HENV;
    case cpDefault: break;
  }
  return SQL_CP_DEFAULT;
}
}  // namespace

THenv::THenv(TComponent* owner)
    : THbase(owner),
      error_(std::make_unique<TODBCError>(this)),
      children_(std::make_unique<TChildren>()) {
  Trace("THenv.Create");
  Init();
}

THenv::~THenv() {
  Trace("THenv.Destroy");
  // A destructor cannot report: whatever fails while the handles go stays silent.
  suppressErrors_ = true;
  try {
    ReleaseHandle();
  } catch (...) {
  }
}

bool THenv::Init() {
  Trace("THenv.Init");
  if (initialized_) return true;
  if (connectionPooling_ != cpDefault) ApplyConnectionPooling();
  SQLHENV handle = SQL_NULL_HENV;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handle);
  handle_ = handle;
  CheckRetCode(rc);
  if (!Error().Success(rc) || !handle_) {  // suppressed: nothing was allocated
    handle_ = SQL_NULL_HENV;
    return false;
  }
  rc = SQLSetEnvAttr(handle_, SQL_ATTR_ODBC_VERSION,
                     reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(SQL_OV_ODBC3)), 0);
  try {
    CheckRetCode(rc);
  } catch (...) {
    // The records have been read; the half-made environment goes.
    SQLFreeHandle(SQL_HANDLE_ENV, handle_);
    handle_ = SQL_NULL_HENV;
    throw;
  }
  initialized_ = true;
  THbase::Init();
  return true;
}

// Process-level attribute: written only when it can be read and differs. (unixODBC refuses
// the read on a null handle, so there the attribute is left alone.)
void THenv::ApplyConnectionPooling() {
  Trace("THenv.ApplyConnectionPooling");
  SQLUINTEGER current = 0;
  StoreRetCode(SQLGetEnvAttr(SQL_NULL_HENV, SQL_ATTR_CONNECTION_POOLING, &current, 0, nullptr));
  const SQLUINTEGER wanted = PoolingValue(connectionPooling_);
  if (Error().Success(retCode_) && current != wanted)
    CheckRetCode(SQLSetEnvAttr(SQL_NULL_HENV, SQL_ATTR_CONNECTION_POOLING,
                               reinterpret_cast<SQLPOINTER>(static_cast<uintptr_t>(wanted)), 0));
}

bool THenv::Terminate() {
  Trace("THenv.Terminate");
  THbase::Terminate();
  children_->TerminateAll();
  return !initialized_;
}

bool THenv::ReleaseHandle() {
  Trace("THenv.ReleaseHandle");
  if (initialized_) {
    Terminate();
    CheckRetCode(SQLFreeHandle(SQL_HANDLE_ENV, handle_));
    handle_ = SQL_NULL_HENV;
    initialized_ = false;
  }
  return !initialized_;
}

void THenv::SetConnectionPooling(TConnectionPooling value) {
  Trace("THenv.SetConnectionPooling");
  if (value == connectionPooling_) return;
  ReleaseHandle();
  connectionPooling_ = value;
  Init();
}

bool THenv::SuppressErrors() const { return suppressErrors_ || quietTerminations > 0; }

void* THenv::WindowHandle() {
  Trace("THenv.WindowHandle");
  if (void* main = Application().MainWindowHandle()) return main;
  return Application().ApplicationHandle();
}

bool THenv::DiagHandle(SQLSMALLINT& handleType, SQLHANDLE& handle) const {
  handleType = SQL_HANDLE_ENV;
  handle = handle_;
  return true;
}

THenv& Environment() {
  if (THenv* env = globalEnv.load()) return *env;
  Trace("Environment");
  static TEnvironmentReleaser releaser;
  // The environment's own errors are judged by its own checker; nothing on that path comes
  // back here. Should anything still do so, it gets an error instead of a second environment.
  if (creatingEnv) throw EQuorvel("The ODBC environment is being created.");
  std::lock_guard lock(globalEnvMutex);
  if (THenv* env = globalEnv.load()) return *env;  // another thread made it meanwhile
  creatingEnv = true;
  try {
    globalEnv = new THenv(nullptr);
  } catch (...) {
    creatingEnv = false;
    throw;
  }
  creatingEnv = false;
  return *globalEnv.load();
}

THenv* EnvironmentIfAny() { return globalEnv.load(); }

void ReleaseEnvironment() {
  std::lock_guard lock(globalEnvMutex);
  THenv* env = globalEnv.load();
  if (!env) return;
  Trace("ReleaseEnvironment");
  env->SetSuppressErrors(true);
  delete env;  // still reachable meanwhile: its connections unregister from it
  globalEnv = nullptr;
}

bool TerminateQuietly(THbase& object) {
  Trace("TerminateQuietly");
  ++quietTerminations;
  bool result = false;
  try {
    result = object.Terminate();
  } catch (...) {
  }
  --quietTerminations;
  return result;
}

}  // namespace quorvel
