#pragma once
// The library's base exception: usage errors that involve no ODBC call.
#include <quorvel/framework/Exception.h>

namespace quorvel {

class EQuorvel : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};

}  // namespace quorvel
