#pragma once
// The columns of a stored procedure, in the order of the last procedure-column query. Owns
// its records.
#include <memory>
#include <vector>

#include <quorvel/odbc/TCatalogColumn.h>

namespace quorvel {

class TCatalogColumns {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // 0-based; an index out of range raises EListError.
  TCatalogColumn& Items(int index) const;
  void Clear() { items_.clear(); }
  TCatalogColumn& Add();

 private:
  std::vector<std::unique_ptr<TCatalogColumn>> items_;
};

}  // namespace quorvel
