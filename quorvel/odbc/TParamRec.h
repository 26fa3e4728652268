#pragma once
// One bound statement parameter.
#include <sqltypes.h>

#include <cstdint>
#include <memory>

namespace quorvel {

struct TParamRec {
  SQLPOINTER buffer = nullptr;           // the caller's value; not owned; null means NULL
  std::unique_ptr<char[]> copy;          // the value when a typed bind copied it into `buffer`
  std::unique_ptr<SQLLEN[]> indicator;   // arraySize elements
  SQLSMALLINT cType = 0;
  SQLSMALLINT sqlType = 0;
  SQLUSMALLINT number = 0;               // 1-based
  int32_t arraySize = 1;                 // rows in the bound array; at least 1
  SQLULEN columnSize = 0;
  SQLSMALLINT decimalDigits = 0;
  SQLSMALLINT nullable = 2;              // SQL_NULLABLE_UNKNOWN until described
};

}  // namespace quorvel
