#pragma once
// The master link of a query dataset: when the master dataset opens or moves to another
// record, the detail dataset refreshes its parameters from it.
#include <quorvel/framework/TDataSource.h>

namespace quorvel {

class TCustomOEDataSet;

class TOEDataLink : public TDataLink {
 public:
  explicit TOEDataLink(TCustomOEDataSet& dataSet) : dataSet_(dataSet) {}
  TDataSet* GetDetailDataSet() override;

 protected:
  void ActiveChanged() override;
  void RecordChanged(TField* field) override;
  void CheckBrowseMode() override;

 private:
  TCustomOEDataSet& dataSet_;
};

}  // namespace quorvel
