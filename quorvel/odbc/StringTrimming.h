#pragma once
// Text trimmed as a statement's StringTrimming asks.
#include <string>
#include <string_view>

#include <quorvel/odbc/THstmtTypes.h>

namespace quorvel {

std::string TrimmedText(std::string_view text, TStringTrimming trimming);

}  // namespace quorvel
