#pragma once
// Values of an ODBC connection string: one that holds ";", "{", "}", "=" or starts or ends
// with a blank is enclosed in braces, each "}" doubled; any other value goes as it is.
#include <string>
#include <string_view>

namespace quorvel {

std::string ConnectStringValue(std::string_view value);

// One "KEYWORD=value" attribute line as a connection-string piece: the keyword as it is,
// the value (everything after the first "=") quoted as above. A line without "=" is kept.
std::string ConnectStringAttribute(std::string_view line);

}  // namespace quorvel
