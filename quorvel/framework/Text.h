#pragma once
// Byte-string helpers with the system's comparison rule: only ASCII a..z are folded.
#include <string>
#include <string_view>

namespace quorvel {

std::string UpperCase(std::string_view s);
std::string LowerCase(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
std::string Trim(std::string_view s);       // blanks and control characters, both ends
std::string TrimRight(std::string_view s);
std::string TrimLeft(std::string_view s);

}  // namespace quorvel
