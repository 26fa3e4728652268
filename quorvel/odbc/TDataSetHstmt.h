#pragma once
// The statement options of a query dataset, published as one nested property (hStmt).
// Each property forwards to the same-named option of the dataset's statement; the options
// that change the cursor terminate the statement first, and the row-set size and the skip
// flags keep the dataset's Cached mode in line.
#include <sqltypes.h>

#include <cstdint>

#include <quorvel/odbc/THstmtTypes.h>
#include <quorvel/odbc/TTarget.h>

namespace quorvel {

class TCustomOEDataSet;
class THstmt;

class TDataSetHstmt {
 public:
  // Applies the defaults to the statement.
  TDataSetHstmt(TCustomOEDataSet& dataSet, THstmt& statement);
  TDataSetHstmt(const TDataSetHstmt&) = delete;
  TDataSetHstmt& operator=(const TDataSetHstmt&) = delete;

  SQLUINTEGER ConcurrencyType() const;
  void SetConcurrencyType(SQLUINTEGER value);
  SQLUINTEGER CursorType() const;
  void SetCursorType(SQLUINTEGER value);
  SQLUINTEGER RowSetSize() const;
  // Above 1 turns Cached on.
  void SetRowSetSize(SQLUINTEGER value);
  bool SkipByPosition() const;
  // Clearing it turns Cached off.
  void SetSkipByPosition(bool value);
  bool SkipByCursor() const;
  void SetSkipByCursor(bool value);
  bool BindBookmarks() const;
  void SetBindBookmarks(bool value);
  int32_t BlobSize() const;
  void SetBlobSize(int32_t value);
  bool BlobDeferral() const;
  void SetBlobDeferral(bool value);
  TBlobPlacement BlobPlacement() const;
  void SetBlobPlacement(TBlobPlacement value);
  bool ExecAsync() const;
  void SetExecAsync(bool value);
  TEmptyToNull EmptyStringToNull() const;
  void SetEmptyStringToNull(TEmptyToNull value);
  TStringTrimming StringTrimming() const;
  void SetStringTrimming(TStringTrimming value);
  bool BindByName() const;
  void SetBindByName(bool value);
  TRowCountMethod RowCountMethod() const;
  void SetRowCountMethod(TRowCountMethod value);
  TNoRowsAffected NoRowsAffected() const;
  void SetNoRowsAffected(TNoRowsAffected value);

  // The update target (stored as the "Target" property).
  TTarget& Target() { return target_; }
  const TTarget& Target() const { return target_; }

 private:
  void TerminateStatement();

  TCustomOEDataSet& dataSet_;
  THstmt& stmt_;
  TTarget target_;
};

}  // namespace quorvel
