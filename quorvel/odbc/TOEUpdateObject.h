#pragma once
// The update-object hook of the query dataset: an application's object that performs a
// dataset's row operations itself (for example through statements of its own).
//
// A dataset with an UpdateObject asks it, before each insert, update or delete of a record,
// whether it takes that kind (CanApply); when it does, Apply runs with the dataset's
// fields reading the record concerned (OldValue giving its values before the edit) and the
// dataset's own row operation is skipped. A dataset and its update object point at each
// other: the dataset's SetUpdateObject calls SetDataSet on both the old and the new object
// and takes the object away from any other dataset first, so SetDataSet only records the
// dataset given.
#include <quorvel/framework/TComponent.h>
#include <quorvel/framework/TDataSetTypes.h>

namespace quorvel {

class TCustomOEDataSet;

class TOEUpdateObject : public TComponent {
 public:
  using TComponent::TComponent;

  virtual TCustomOEDataSet* GetDataSet() const = 0;
  virtual void SetDataSet(TCustomOEDataSet* dataSet) = 0;
  virtual bool CanApply(TUpdateKind kind) = 0;
  virtual void Apply(TUpdateKind kind) = 0;
};

}  // namespace quorvel
