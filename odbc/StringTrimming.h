#pragma once
// Text trimmed as a statement's StringTrimming asks.
#include <string>
#include <string_view>

#include "odbc/THstmtTypes.h"

std::string TrimmedText(std::string_view text, TStringTrimming trimming);
