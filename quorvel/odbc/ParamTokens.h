#pragma once
// Named parameter tokens (":name") in statement text.
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Returns `sql` with every ":name" replaced by "?" and appends each name to `names` in order
// of appearance (a repeated name is listed again). A name is a run of digits, "@", ASCII
// letters and "_". Quoted strings and identifiers ('...', "..."), comments (-- and /* */) and
// casts (::) are copied unchanged; a text that ends inside a -- comment gets a line end. Any
// other colon with no name after it raises EQuorvel "Invalid parameter token in SQL statement.".
std::string TranslateParamTokens(std::string_view sql, std::vector<std::string>& names);

}  // namespace quorvel
