#include <quorvel/odbc/TRowRange.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

#include <quorvel/framework/Trace.h>
#include <quorvel/odbc/THstmt.h>

namespace quorvel {

namespace {
constexpr size_t kMaxRowSetBytes = 64u << 20;
}  // namespace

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
  size_t rowBytes = 0;
  for (const TColumnRec& c : s.cols_) {
    hasLong = hasLong || c.isLong;
    rowBytes += c.elemSize + sizeof(SQLLEN);
  }
  // Long values of a row set are read by positioning on the row; without it, one row at a
  // time. Wide rows get fewer rows per set, so that the buffers stay within kMaxRowSetBytes.
  SQLULEN rows = hasLong && !(s.cursorCaps_ & SQL_CA1_POS_POSITION)
                     ? s.rowSetSize_
                     : std::min<SQLULEN>(rowSetSize, std::max<size_t>(kMaxRowSetBytes / std::max<size_t>(rowBytes, 1), 1));
  if (rows < rowSetSize) {
    s.ReleaseColumns();
    setArraySize(std::max<SQLULEN>(rows, s.rowSetSize_));
    s.BindCols();
  }
}

TRowRange::~TRowRange() {
  // A row set fetched row by row keeps the driver at one row until its columns are released.
  if (!restore_ || !stmt_->initialized_ || stmt_->rowByRow_) return;
  stmt_->StoreRetCode(SQLSetStmtAttr(stmt_->handle_, SQL_ATTR_ROW_ARRAY_SIZE,
                                     reinterpret_cast<SQLPOINTER>(SQLULEN(stmt_->rowSetSize_)), 0));
}

TRowRange THstmt::Rows(SQLUINTEGER rowSetSize) {
  Trace("THstmt.Rows");
  return TRowRange(*this, rowSetSize);
}

}  // namespace quorvel
