#pragma once
// The syntax of ODBC connection strings: "KEYWORD=value;..." where a value that holds ";",
// "{", "}", "=" or starts or ends with a blank is enclosed in braces, each "}" doubled.
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The value as it goes into a connection string: in braces when it needs them (above),
// otherwise as it is.
std::string ConnectStringValue(std::string_view value);

// One "KEYWORD=value" attribute line as a connection-string piece: the keyword as it is,
// the value (everything after the first "=") quoted as above. A line without "=" is kept.
std::string ConnectStringAttribute(std::string_view line);

struct TConnectAttribute {
  std::string keyword;  // without the blanks around it
  std::string value;    // braces removed, "}}" inside them read as "}"
};

// Splits a connection string into its attributes, in order. Empty pieces (";;") are skipped;
// blanks before an opening brace are ignored, an unbraced value is taken as it stands. A
// piece without "=" or a keyword, an unclosed brace or text after a closing brace raises
// EQuorvel naming the place.
std::vector<TConnectAttribute> ParseConnectString(std::string_view text);

}  // namespace quorvel
