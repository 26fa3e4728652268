#pragma once
// The statement that moves a column's values stored one hundred years too late back by
// 36525 days: UPDATE T SET C = C - 36525 WHERE C > '2010/01/01' AND C < '2110/01/01', and the
// count of the values that statement moves.
#include <string>
#include <string_view>
#include <vector>

namespace selvar {

// The name as it goes into SQL text: enclosed in the driver's identifier quote character, an
// embedded quote doubled, because catalog names are exact (case, reserved words). With no
// quote character known (empty or " "), "\"" is used.
std::string SqlName(std::string_view name, std::string_view quote);

std::string ProbeStatement(std::string_view table, std::string_view quote);
std::string CorrectionStatement(std::string_view table, std::string_view column,
                                std::string_view quote);
// SELECT COUNT(*) FROM T WHERE C > '2010/01/01' AND C < '2110/01/01'
std::string RangeCountStatement(std::string_view table, std::string_view column,
                                std::string_view quote);
// The same counts for several columns of a table in one statement, one result column each:
// SELECT COUNT(CASE WHEN C1 > '2010/01/01' AND C1 < '2110/01/01' THEN 1 END), ... FROM T
std::string RangeCountsStatement(std::string_view table, const std::vector<std::string>& columns,
                                 std::string_view quote);

}  // namespace selvar
