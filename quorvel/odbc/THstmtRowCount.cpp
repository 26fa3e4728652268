// THstmt: counting the rows of a query.
#include <sql.h>
#include <sqlext.h>

#include <quorvel/framework/Trace.h>
#include <quorvel/framework/Exception.h>
#include <quorvel/odbc/CountStatement.h>
#include <quorvel/odbc/ParamTokens.h>
#include <quorvel/odbc/THdbc.h>
#include <quorvel/odbc/THstmt.h>

namespace quorvel {

namespace {
// Only the number of tokens matters; the names are discarded.
size_t TokenCount(const std::string& sql) {
  std::vector<std::string> names;
  TranslateParamTokens(sql, names);
  return names.size();
}
}  // namespace

// Tries in order: the driver's cursor row count, DoRowCount, a counting statement, then fetching
// every row again. A negative result from the first two falls through.
int32_t THstmt::RowCount() {
  Trace("THstmt.RowCount");
  Init();
  if (rowCountMethod_ == rcFunction) {
    SQLLEN count = -1;
    SQLRETURN rc = StoreRetCode(SQLGetDiagField(SQL_HANDLE_STMT, handle_, 0,
                                                SQL_DIAG_CURSOR_ROW_COUNT, &count, 0, nullptr));
    if (Ok(rc) && count >= 0) return static_cast<int32_t>(count);
  }
  if (rowCountMethod_ == rcCustom) {
    int32_t count = DoRowCount();
    if (count >= 0) return count;
  }

  THstmt temp;
  temp.SetHdbc(hdbc_);
  temp.SetMaxRows(MaxRows());
  // Only rcTraverse skips the counting statement.
  if (rowCountMethod_ != rcTraverse) {
    std::string counting = CountStatement(sql_);
    // Tokens before FROM or in a cut ORDER BY would shift the parameter numbers: such a
    // query is traversed instead.
    if (!counting.empty() && TokenCount(counting) == TokenCount(sql_)) {
      temp.SetSQL(counting);
      temp.Prepare();
      BindParamsTo(temp);
      try {
        temp.Execute();
        return temp.FetchNext() ? temp.ColInteger(1) : 0;
      } catch (const EDatabaseError&) {
        // A database error ends the counting attempt, and the same temporary statement is reused
        // for the traversal below.
        temp.Terminate();
      }
    }
  }
  temp.SetSQL(sql_);
  temp.Prepare();
  BindParamsTo(temp);
  temp.Execute();
  int32_t count = 0;
  while (temp.FetchNext()) ++count;
  return count;
}

}  // namespace quorvel
