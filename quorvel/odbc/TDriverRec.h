#pragma once
// One row of a connection's driver table: parameter sizes for drivers that cannot describe
// statement parameters.
#include <cstdint>
#include <string>

namespace quorvel {

struct TDriverRec {
  std::string Key;  // DBMS name ";" driver file name, or "Default"
  int32_t CharSize = 255;
  int32_t VarCharSize = 255;
  int32_t LongVarCharSize = 2147483647;
  int32_t BinarySize = 255;
  int32_t VarBinarySize = 255;
  int32_t LongVarBinarySize = 2147483647;
  int32_t DecimalPrecision = 15;
  int32_t NumericPrecision = 15;
  int32_t TimestampSize = 19;
  int16_t DecimalScale = 15;
  int16_t NumericScale = 15;
  int16_t TimestampScale = 0;
};

}  // namespace quorvel
