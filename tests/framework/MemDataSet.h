#pragma once
// An in-memory dataset over a vector of rows: the framework's tests drive the framework
// through it, and it shows a descendant's side of the buffer contract.
//
// Record buffer: one slot per column (the field's native encoding, then a null-flag byte;
// a memo or blob slot holds a pointer to a string owned by the buffer), then the record
// info (4-byte row id as bookmark, bookmark flag), then the calculated-fields area.
#include <memory>
#include <string>
#include <vector>

#include <quorvel/framework/TDataSet.h>

namespace quorvel {

class MemDataSet : public TDataSet {
 public:
  struct Column {
    std::string name;
    TFieldType type;
    int size = 0;
  };

  explicit MemDataSet(TComponent* owner = nullptr) : TDataSet(owner) {}
  ~MemDataSet() override;

  // The table's shape and data, set while closed (rows may also be added while closed).
  void SetColumns(std::vector<Column> columns);
  void AddRow(std::vector<Variant> values);
  int RowCount() const { return static_cast<int>(rows_.size()); }
  const std::vector<Variant>& Row(int index) const { return rows_.at(index).values; }
  void SetReadOnly(bool on) { readOnly_ = on; }
  // Counters for tests: how often the descendant was asked to open and to fetch.
  int OpenCount() const { return openCount_; }
  int FetchCount() const { return fetchCount_; }
  // Makes GetRecord fail with an exception once `n` more fetches have run (-1: never).
  void FailFetchAfter(int n) { failAfter_ = n; }
  void SetFailPost(bool on) { failPost_ = on; }

  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  void SetRecNo(int value) override;
  void SetFiltered(bool on) override;

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return cursorOpen_; }
  void InternalInitFieldDefs() override;
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode) override;
  int GetRecordSize() override { return dataSize_; }
  void InternalInitRecord(TRecordBuffer buffer) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  void GetBookmarkData(TRecordBuffer buffer, void* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const void* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void InternalFirst() override { cursor_ = -1; }
  void InternalLast() override { cursor_ = static_cast<int>(rows_.size()); }
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const void* bookmark) override;
  void InternalPost() override;
  void InternalDelete() override;
  bool GetCanModify() override { return !readOnly_; }
  int GetRecordCount() override;
  int GetRecNo() override;

 private:
  struct StoredRow {
    int id;
    std::vector<Variant> values;
  };
  class BlobStream;

  int SlotSize(const Column& column) const;
  bool IsBlob(int column) const;
  // Slots need not be aligned: the pointer is copied in and out.
  std::string* BlobOf(TRecordBuffer buffer, int column) const;
  void SetBlobOf(TRecordBuffer buffer, int column, std::string* value) const;
  void RowToBuffer(const StoredRow& row, TRecordBuffer buffer) const;
  std::vector<Variant> BufferToValues(TRecordBuffer buffer) const;
  int IndexOfId(int id) const;
  int RowIdOf(TRecordBuffer buffer) const;

  std::vector<Column> columns_;
  std::vector<StoredRow> rows_;
  int nextId_ = 1;
  int cursor_ = -1;  // row index; -1 before the first, rows_.size() after the last
  bool cursorOpen_ = false;
  bool readOnly_ = false;
  bool failPost_ = false;
  int failAfter_ = -1;
  int openCount_ = 0;
  int fetchCount_ = 0;
  // Layout, fixed at open.
  std::vector<int> offsets_;
  int dataSize_ = 0;
  int infoOffset_ = 0;
  int calcOffset_ = 0;
  int bufferSize_ = 0;
};

}  // namespace quorvel
