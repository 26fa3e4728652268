#pragma once
// The library's base exception: usage errors that involve no ODBC call.
#include "framework/Exception.h"

class EQuorvel : public EDatabaseError {
 public:
  using EDatabaseError::EDatabaseError;
};
