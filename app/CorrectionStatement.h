#pragma once
// The statement that moves a column's values stored one hundred years too late back by
// 36525 days: UPDATE T SET C = C - 36525 WHERE C > '2010/01/01' AND C < '2110/01/01'.
#include <string>
#include <string_view>

namespace selvar {

// True for a regular identifier: letters, digits, "_", "@", "#", "$", not starting with a
// digit. Such names go into the SQL text as they are.
bool IsRegularIdentifier(std::string_view name);

// The name as it goes into SQL text: a regular identifier unchanged; any other name enclosed
// in the driver's identifier quote character, an embedded quote doubled. With no quote
// character known (empty or " "), "\"" is used.
std::string SqlName(std::string_view name, std::string_view quote);

std::string ProbeStatement(std::string_view table, std::string_view quote);
std::string CorrectionStatement(std::string_view table, std::string_view column,
                                std::string_view quote);

}  // namespace selvar
