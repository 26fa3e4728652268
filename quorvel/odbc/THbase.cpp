/*
 * Base Init and Terminate only fire their events and report success; CheckRetCode sends each
 * return code to the environment's error checker.
 */
#include <quorvel/odbc/THbase.h>

#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/THenv.h>

namespace quorvel {

bool THbase::Init() {
  Trace("THbase.Init");
  if (OnInit) OnInit(this);
  return true;
}

bool THbase::Terminate() {
  Trace("THbase.Terminate");
  if (OnTerminate) OnTerminate(this);
  return true;
}

void THbase::CheckRetCode(SQLRETURN retCode) {
  // Stored first, so LastRetCode holds the failing code.
  retCode_ = retCode;
  TODBCError& error = Env().Error();
  if (!error.Success(retCode)) error.RaiseRetCode(this, retCode);
}

bool THbase::DiagHandle(SQLSMALLINT&, SQLHANDLE&) const { return false; }

THenv& THbase::Env() const { return Environment(); }

}  // namespace quorvel
