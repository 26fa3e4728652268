/*
 * Judges ODBC return codes and turns failures into EODBC exceptions that carry the diagnostic
 * records of a handle. RaiseRetCode picks the handle to read: the source's own diagnostic handle,
 * which is then also stored, or else the stored one. It gathers that handle's records through
 * BuildErrorList, hands them to the source, and lets OnError decide whether to throw. The stored
 * handle type and handle are shared state guarded by mutex_; infoAsError_ and env_ are read
 * without the lock.
 */
#include <quorvel/odbc/TODBCError.h>

#include <sql.h>

#include <climits>
#include <cstring>
#include <string>

#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/THbase.h>
#include <quorvel/odbc/THenv.h>

namespace quorvel {

namespace {
TErrorRec MadeUp(std::string text) { return TErrorRec{std::string(), 0, std::move(text)}; }

// Keeps the text up to the first zero byte, or all `size` bytes when there is none, so an
// unterminated buffer is never read past its end.
std::string BufferText(const SQLCHAR* buffer, size_t size) {
  const char* s = reinterpret_cast<const char*>(buffer);
  return std::string(s, strnlen(s, size));
}
}  // namespace

bool TODBCError::Success(SQLRETURN retCode) const {
  Trace("TODBCError.Success");
  // With InfoAsError set, SQL_SUCCESS_WITH_INFO counts as a failure.
  if (infoAsError_) return retCode == SQL_SUCCESS;
  return retCode == SQL_SUCCESS || retCode == SQL_SUCCESS_WITH_INFO;
}

void TODBCError::RaiseRetCode(THbase* source, SQLRETURN retCode) {
  Trace("TODBCError.RaiseRetCode");
  // The owning environment is asked directly: during the creation of the process-wide
  // environment there is no other one to ask, and none must be created.
  THenv* env = env_ ? env_ : EnvironmentIfAny();
  // Suppression returns before any diagnostic call, so no records are read and nothing is raised
  // or reported to the source.
  if (env && env->SuppressErrors()) return;

  SQLSMALLINT type = 0;
  SQLHANDLE handle = nullptr;
  // A handle supplied by the source is stored first, so a later one-argument BuildErrorList reads
  // the same handle.
  if (source && source->DiagHandle(type, handle)) {
    SetDiagHandle(type, handle);
  } else {
    type = HandleType();
    handle = Handle();
  }
  std::vector<TErrorRec> records = BuildErrorList(type, handle, retCode);
  if (source) source->ErrorRaised(records);
  EODBC e(source, retCode, std::move(records));

  bool raise = true;
  // Without a handler the error is always thrown; a handler returning false stops the throw.
  if (OnError) raise = OnError(source, e);
  if (raise) throw e;
  // Declined: the error was never raised, so no handler finishes with it.
  e.Disarm();
}

SQLSMALLINT TODBCError::HandleType() const {
  std::lock_guard lock(mutex_);
  return handleType_;
}

SQLHANDLE TODBCError::Handle() const {
  std::lock_guard lock(mutex_);
  return handle_;
}

void TODBCError::SetDiagHandle(SQLSMALLINT handleType, SQLHANDLE handle) {
  std::lock_guard lock(mutex_);
  handleType_ = handleType;
  handle_ = handle;
}

std::vector<TErrorRec> TODBCError::BuildErrorList(SQLRETURN retCode) {
  std::lock_guard lock(mutex_);
  return BuildErrorList(handleType_, handle_, retCode);
}

std::vector<TErrorRec> TODBCError::BuildErrorList(SQLSMALLINT handleType, SQLHANDLE handle,
                                                  SQLRETURN retCode) const {
  Trace("TODBCError.BuildErrorList");
  std::vector<TErrorRec> list;
  if (retCode == SQL_ERROR || retCode == SQL_SUCCESS_WITH_INFO) {
    SQLRETURN rc = SQL_NO_DATA;
    // Records are numbered from 1. Success honours InfoAsError here too, so with it set a
    // truncated record (SQL_SUCCESS_WITH_INFO) ends the loop with rc not SQL_NO_DATA.
    for (SQLSMALLINT number = 1; number < SHRT_MAX; ++number) {
      SQLCHAR state[256] = {0};
      SQLCHAR message[256] = {0};
      SQLINTEGER native = 0;
      SQLSMALLINT length = 0;
      rc = SQLGetDiagRec(handleType, handle, number, state, &native, message, sizeof message,
                         &length);
      if (!Success(rc)) break;
      // The message length passed excludes the last byte, so at most 255 characters are kept.
      list.push_back(TErrorRec{BufferText(state, sizeof state), native,
                               BufferText(message, sizeof message - 1)});
      rc = SQL_NO_DATA;  // a driver that never stops ends here regularly
    }
    // Example: two records and then SQL_NO_DATA give a list of two. A first call that fails gives
    // an empty list, and the made-up record is added. A loop that ends on any code other than
    // SQL_NO_DATA also adds the made-up record after the real ones.
    if (list.empty() || rc != SQL_NO_DATA) list.push_back(MadeUp("Unable to Retrieve ODBC Error"));
  } else if (retCode == SQL_INVALID_HANDLE) {
    list.push_back(MadeUp("Invalid ODBC Handle"));
  } else if (retCode == SQL_NO_DATA) {
    list.push_back(MadeUp("No Data Found"));
  } else {
    list.push_back(MadeUp("ODBC Return Code " + std::to_string(retCode)));
  }
  return list;
}

}  // namespace quorvel
