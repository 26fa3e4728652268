#pragma once
// A query dataset whose statement text is kept as a string list: every change of the list
// gives the whole text to SetSQL.
#include <quorvel/framework/TStrings.h>
#include <quorvel/odbc/TCustomOEDataSet.h>

namespace quorvel {

class TCustomOEQuery : public TCustomOEDataSet {
 public:
  explicit TCustomOEQuery(TComponent* owner = nullptr);
  ~TCustomOEQuery() override;

  TStrings& SQL() { return sqlLines_; }
  // Assigns a copy of the lines.
  void SetSQL(const TStrings& lines) { sqlLines_.Assign(lines); }
  using TCustomOEDataSet::SetSQL;

 private:
  TStringList sqlLines_;
};

}  // namespace quorvel
