#pragma once
// The statement that counts the rows of a query without fetching them.
#include <string>
#include <string_view>

namespace quorvel {

// "SELECT Count(*)" followed by the text of `sql` from its first " FROM " on, cut before
// " GROUP " and then before " ORDER " (CR LF pairs count as blanks; ",", "(" and ")" as
// blanks when looking for the words). Empty when the text has no " FROM " or holds
// " DISTINCT ", " HAVING " or " UNION ": such a query is counted by traversal.
std::string CountStatement(std::string_view sql);

}  // namespace quorvel
