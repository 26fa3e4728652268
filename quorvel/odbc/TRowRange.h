#pragma once
// Range-for over the rows of a statement's result, fetched a row set at a time:
//   for (const quorvel::TRow& row : stmt.Rows()) total += row.Get<int64_t>(1);
#include <sqltypes.h>

#include <cstddef>
#include <iterator>
#include <string_view>

namespace quorvel {

class THstmt;

// One fetched row: checked typed reads of its columns (THstmt::Get).
class TRow {
 public:
  template <class T>
  T Get(int column) const;
  template <class T>
  T Get(std::string_view column) const;
  // The row's place in the current row set, from 1.
  int Number() const { return row_; }

 private:
  friend class TRowIterator;
  THstmt* stmt_ = nullptr;
  int row_ = 0;  // 0 past the last row
};

class TRowIterator {
 public:
  using iterator_concept = std::input_iterator_tag;
  using difference_type = std::ptrdiff_t;
  using value_type = TRow;

  TRowIterator() = default;
  explicit TRowIterator(THstmt& stmt);
  const TRow& operator*() const { return row_; }
  const TRow* operator->() const { return &row_; }
  TRowIterator& operator++() {
    if (++row_.row_ > fetched_) NextRowSet();
    return *this;
  }
  void operator++(int) { ++*this; }
  bool operator==(std::default_sentinel_t) const { return row_.row_ == 0; }

 private:
  void NextRowSet();
  TRow row_;
  int fetched_ = 0;
};

// The rows of one result. While it lives the driver fetches its row sets; afterwards the
// statement fetches RowSetSize rows again.
class TRowRange {
 public:
  TRowRange(THstmt& stmt, SQLULEN rowSetSize);
  ~TRowRange();
  TRowRange(const TRowRange&) = delete;
  TRowRange& operator=(const TRowRange&) = delete;

  TRowIterator begin() { return TRowIterator(*stmt_); }
  std::default_sentinel_t end() const { return {}; }

 private:
  THstmt* stmt_;
  bool restore_ = false;  // the driver's row-array size was changed
};

}  // namespace quorvel
