#pragma once
// Numbers as text, independent of the process locale ("." as the decimal separator).
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

// Surrounding blanks are ignored; a leading "+" is allowed.
bool TryStrToInt64(std::string_view text, int64_t& value);
bool TryStrToFloat(std::string_view text, double& value);
// Raise EConvertError "'%s' is not a valid integer value" / "... floating point value".
int64_t StrToInt64(std::string_view text);
double StrToFloat(std::string_view text);
// Up to 15 significant digits, the shortest form ("0.3", "1E+20" style as "1e+20").
std::string FloatToStr(double value);

}  // namespace quorvel
