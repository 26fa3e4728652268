/*
 * Publishes a dataset's statement options by forwarding each one to its THstmt and reading each
 * back from it, adding only the side effects the dataset needs. The constructor applies the
 * defaults through the same setters, so their side effects run too. Options that shape the cursor
 * terminate the statement before the change, while the row-set size and the skip flags also move
 * the dataset's Cached mode.
 */
#include <quorvel/odbc/TDataSetHstmt.h>

#include <quorvel/odbc/TCustomOEDataSet.h>
#include <quorvel/odbc/THstmt.h>

namespace quorvel {

TDataSetHstmt::TDataSetHstmt(TCustomOEDataSet& dataSet, THstmt& statement)
    : dataSet_(dataSet), stmt_(statement) {
  // Clearing both skip flags first turns Cached off if it was on, whatever the dataset had set.
  SetSkipByPosition(false);
  SetSkipByCursor(false);
  SetBindBookmarks(false);
  SetConcurrencyType(1);
  SetCursorType(1);
  SetBlobSize(32768);
  SetBlobDeferral(false);
  SetBlobPlacement(bpDetect);
  SetExecAsync(false);
  SetEmptyStringToNull(enNever);
  SetStringTrimming(stTrimTrailing);
  SetBindByName(false);
  SetRowCountMethod(rcFunction);
  SetNoRowsAffected(nrByUpdate);
}

// Called by the concurrency, cursor-type, row-set and bookmark setters before the option changes.
void TDataSetHstmt::TerminateStatement() { stmt_.Terminate(); }

SQLUINTEGER TDataSetHstmt::ConcurrencyType() const { return stmt_.ConcurrencyType(); }
void TDataSetHstmt::SetConcurrencyType(SQLUINTEGER value) {
  TerminateStatement();
  stmt_.SetConcurrencyType(value);
}

SQLUINTEGER TDataSetHstmt::CursorType() const { return stmt_.CursorType(); }
void TDataSetHstmt::SetCursorType(SQLUINTEGER value) {
  TerminateStatement();
  stmt_.SetCursorType(value);
}

SQLUINTEGER TDataSetHstmt::RowSetSize() const { return stmt_.RowSetSize(); }
void TDataSetHstmt::SetRowSetSize(SQLUINTEGER value) {
  TerminateStatement();
  stmt_.SetRowSetSize(value);
  // The value read back decides, not the argument: 10 turns Cached on, while 1 leaves Cached as it
  // was rather than turning it off.
  if (stmt_.RowSetSize() > 1) dataSet_.SetCached(true);
}

bool TDataSetHstmt::SkipByPosition() const { return stmt_.SkipByPosition(); }
void TDataSetHstmt::SetSkipByPosition(bool value) {
  stmt_.SetSkipByPosition(value);
  // Setting the flag leaves Cached alone; only a cleared flag on a cached dataset switches it off.
  if (!stmt_.SkipByPosition() && dataSet_.Cached()) dataSet_.SetCached(false);
}

bool TDataSetHstmt::SkipByCursor() const { return stmt_.SkipByCursor(); }
void TDataSetHstmt::SetSkipByCursor(bool value) {
  stmt_.SetSkipByCursor(value);
  if (!stmt_.SkipByCursor() && dataSet_.Cached()) dataSet_.SetCached(false);
}

bool TDataSetHstmt::BindBookmarks() const { return stmt_.BindBookmarks(); }
void TDataSetHstmt::SetBindBookmarks(bool value) {
  TerminateStatement();
  stmt_.SetBindBookmarks(value);
}

int32_t TDataSetHstmt::BlobSize() const { return stmt_.BlobSize(); }
// The rest pass straight through, neither terminating the statement nor touching Cached.
void TDataSetHstmt::SetBlobSize(int32_t value) { stmt_.SetBlobSize(value); }
bool TDataSetHstmt::BlobDeferral() const { return stmt_.BlobDeferral(); }
void TDataSetHstmt::SetBlobDeferral(bool value) { stmt_.SetBlobDeferral(value); }
TBlobPlacement TDataSetHstmt::BlobPlacement() const { return stmt_.BlobPlacement(); }
void TDataSetHstmt::SetBlobPlacement(TBlobPlacement value) { stmt_.SetBlobPlacement(value); }
bool TDataSetHstmt::ExecAsync() const { return stmt_.ExecAsync(); }
void TDataSetHstmt::SetExecAsync(bool value) { stmt_.SetExecAsync(value); }
TEmptyToNull TDataSetHstmt::EmptyStringToNull() const { return stmt_.EmptyStringToNull(); }
void TDataSetHstmt::SetEmptyStringToNull(TEmptyToNull value) { stmt_.SetEmptyStringToNull(value); }
TStringTrimming TDataSetHstmt::StringTrimming() const { return stmt_.StringTrimming(); }
void TDataSetHstmt::SetStringTrimming(TStringTrimming value) { stmt_.SetStringTrimming(value); }
bool TDataSetHstmt::BindByName() const { return stmt_.BindByName(); }
void TDataSetHstmt::SetBindByName(bool value) { stmt_.SetBindByName(value); }
TRowCountMethod TDataSetHstmt::RowCountMethod() const { return stmt_.RowCountMethod(); }
void TDataSetHstmt::SetRowCountMethod(TRowCountMethod value) { stmt_.SetRowCountMethod(value); }
TNoRowsAffected TDataSetHstmt::NoRowsAffected() const { return stmt_.NoRowsAffected(); }
void TDataSetHstmt::SetNoRowsAffected(TNoRowsAffected value) { stmt_.SetNoRowsAffected(value); }

}  // namespace quorvel
