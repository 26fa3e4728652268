#pragma once
// One diagnostic record of a failed ODBC call.
#include <sqltypes.h>

#include <string>

namespace quorvel {

struct TErrorRec {
  std::string SqlState;     // five characters; empty in records made up by the library
  SQLINTEGER NativeError = 0;
  std::string ErrorMsg;
};

}  // namespace quorvel
