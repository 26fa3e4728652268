#pragma once
// TwwTable: a read-only dataset over a desktop table file, opened by its path. Paradox
// tables (".db") are read by ParadoxTable; dBASE, FoxPro and ASCII text tables are refused.
//
// Field values come as the table's code page converted to UTF-8 (a table naming no code
// page is read in DefaultCodePage). Stored trailing blanks are kept. A string field of Size
// characters holds Size characters of UTF-8 (MaxCharBytes 4); FieldText gives the whole
// text of any column and RawText the bytes as stored.
#include <memory>
#include <string>
#include <string_view>

#include <quorvel/framework/TDataSet.h>

namespace selvar {
using namespace quorvel;

class ParadoxTable;

class TwwTable : public TDataSet {
 public:
  explicit TwwTable(TComponent* owner = nullptr);
  ~TwwTable() override;

  // Empty: the table name is the file's path. Otherwise a directory the table name is
  // taken relative to. Changing either while open raises "Cannot perform this operation on
  // an open dataset".
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(std::string name);
  const std::string& TableName() const { return tableName_; }
  void SetTableName(std::string name);

  int DefaultCodePage() const { return defaultCodePage_; }
  void SetDefaultCodePage(int codePage);
  // The code page the open table's text is read in.
  int CodePage() const { return codePage_; }
  // The open table; raises "Cannot perform this operation on a closed dataset".
  const ParadoxTable& Table() const;

  // The current record's value of a column, found by name: as UTF-8 text however long
  // (ParadoxValueText), and as stored (an alpha value up to its first zero byte, other
  // kinds their record bytes). Empty when there is no current record.
  std::string FieldText(std::string_view name) const;
  std::string RawText(std::string_view name) const;

  // Text comes as UTF-8: up to four bytes a character.
  int MaxCharBytes() const override { return 4; }
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override;
  void InternalInitFieldDefs() override;
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const void* bookmark) override;
  bool GetCanModify() override { return false; }
  int GetRecordCount() override;
  int GetRecNo() override;

 private:
  std::string TablePath() const;
  // The row of the record in the buffer fields read from now; -1 when there is none.
  int64_t CurrentRow() const;
  size_t ColumnOf(std::string_view name) const;

  std::string databaseName_;
  std::string tableName_;
  int defaultCodePage_;
  int codePage_ = 0;
  std::unique_ptr<ParadoxTable> table_;
  int64_t cursor_ = -1;  // row index; -1 before the first, RowCount() after the last
};

}  // namespace selvar
