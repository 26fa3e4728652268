#include <quorvel/odbc/TRowRange.h>

#include <sql.h>
#include <sqlext.h>

#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/THstmt.h>

namespace quorvel {

TRowIterator::TRowIterator(THstmt& stmt) {
  row_.stmt_ = &stmt;
  NextRowSet();
}

void TRowIterator::NextRowSet() {
  fetched_ = row_.stmt_->FetchNext() ? row_.stmt_->NumRowsFetched() : 0;
  row_.row_ = fetched_ > 0 ? 1 : 0;
}

TRowRange::TRowRange(THstmt& stmt, SQLULEN rowSetSize) : stmt_(&stmt) {
  THstmt& s = stmt;
  if (!s.executed_) s.Execute();
  if (s.bound_ || rowSetSize <= s.rowSetSize_) return;
  // The driver fetches row sets while the statement keeps its RowSetSize; BindCols sizes the
  // buffers by the driver's row-array size.
  auto setArraySize = [&s](SQLULEN rows) {
    return s.Ok(s.StoreRetCode(SQLSetStmtAttr(s.handle_, SQL_ATTR_ROW_ARRAY_SIZE,
                                              reinterpret_cast<SQLPOINTER>(rows), 0)));
  };
  if (!setArraySize(rowSetSize)) return;
  restore_ = true;
  s.BindCols();
  bool hasLong = false;
  for (const TColumnRec& c : s.cols_) hasLong = hasLong || c.isLong;
  // Long values of a row set are read by positioning on the row; without it, one row a time.
  if (hasLong && !(s.cursorCaps_ & SQL_CA1_POS_POSITION)) {
    s.ReleaseColumns();
    setArraySize(s.rowSetSize_);
    restore_ = false;
    s.BindCols();
  }
}

TRowRange::~TRowRange() {
  if (!restore_ || !stmt_->initialized_) return;
  stmt_->StoreRetCode(SQLSetStmtAttr(stmt_->handle_, SQL_ATTR_ROW_ARRAY_SIZE,
                                     reinterpret_cast<SQLPOINTER>(SQLULEN(stmt_->rowSetSize_)), 0));
}

TRowRange THstmt::Rows(SQLUINTEGER rowSetSize) {
  Trace("THstmt.Rows");
  return TRowRange(*this, rowSetSize);
}

}  // namespace quorvel
