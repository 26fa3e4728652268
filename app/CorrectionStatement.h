#pragma once
// The statement that moves a column's values stored one hundred years too late back by
// 36525 days: UPDATE T SET C = C - 36525 WHERE C > '2010/01/01' AND C < '2110/01/01', its
// forms for servers that refuse the minus, and the count of the values that statement moves.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/TableName.h"

namespace selvar {

// The name as it goes into SQL text: enclosed in the driver's identifier quote character, an
// embedded quote doubled, because catalog names are exact (case, reserved words). With no
// quote character known (empty or " "), "\"" is used.
std::string SqlName(std::string_view name, std::string_view quote);

// The table as SQL names it: "schema"."table", or "table" without a schema.
std::string TableSql(const TTableName& table, std::string_view quote);

std::string ProbeStatement(const TTableName& table, std::string_view quote);

// How the statement moves a value back by 36525 days.
enum class TCorrectionForm {
  Minus,    // C - 36525: SQL Server takes it for datetime and smalldatetime only
  Escape,   // {fn TIMESTAMPADD(SQL_TSI_DAY, -36525, C)}: ODBC's escape, which the driver translates
  DateAdd,  // DATEADD(day, -36525, C): SQL Server's own function, for every date type
};

// The forms to send, in order, until one is accepted: the minus; then, where the server
// refuses it (date, datetime2, datetimeoffset on SQL Server 2008 and later), DATEADD when
// `dbmsName` (SQL_DBMS_NAME) names Microsoft SQL Server, whatever the driver, else the escape
// when `timeDateFunctions` (SQL_TIMEDATE_FUNCTIONS) holds SQL_FN_TD_TIMESTAMPADD.
std::vector<TCorrectionForm> CorrectionForms(std::string_view dbmsName, uint32_t timeDateFunctions);

// "the escape form {fn TIMESTAMPADD}", "the DATEADD form", "the minus form", for messages.
const char* CorrectionFormName(TCorrectionForm form);

std::string CorrectionStatement(const TTableName& table, std::string_view column, std::string_view quote,
                                TCorrectionForm form = TCorrectionForm::Minus);
// The value that the statement of `form` gives C: C - 36525, or the escape or DATEADD form.
std::string MovedValue(std::string_view column, std::string_view quote, TCorrectionForm form);
// C > '2010/01/01' AND C < '2110/01/01'
std::string InRangeCondition(std::string_view column, std::string_view quote);
// SELECT COUNT(*) FROM T WHERE C > '2010/01/01' AND C < '2110/01/01'
std::string RangeCountStatement(const TTableName& table, std::string_view column,
                                std::string_view quote);
// The same counts for several columns of a table in one statement, one result column each:
// SELECT COUNT(CASE WHEN C1 > '2010/01/01' AND C1 < '2110/01/01' THEN 1 END), ... FROM T
std::string RangeCountsStatement(const TTableName& table, const std::vector<std::string>& columns,
                                 std::string_view quote);

// The date columns of one table.
struct TTableColumns {
  TTableName Table;
  std::vector<std::string> Columns;
};

// The same counts for the date columns of several tables in one statement, a row per table
// that starts with the table's place in `tables` (from 0), its counts in column order after
// it, NULL where a table has fewer columns than the widest:
// SELECT 0, COUNT(CASE WHEN ... THEN 1 END), ..., NULL FROM T1 UNION ALL SELECT 1, ... FROM T2
std::string RangeCountsStatement(const std::vector<TTableColumns>& tables, std::string_view quote);

}  // namespace selvar
