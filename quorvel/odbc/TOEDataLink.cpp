/*
 * Forwards master dataset events to its detail dataset. The master opening, or a whole-record
 * change, refreshes the detail's parameters while both are active.
 */
#include <quorvel/odbc/TOEDataLink.h>

#include <quorvel/odbc/TCustomOEDataSet.h>

namespace quorvel {

TDataSet* TOEDataLink::GetDetailDataSet() { return &dataSet_; }

void TOEDataLink::ActiveChanged() {
  if (Active() && dataSet_.Active()) dataSet_.RefreshParams();
}

void TOEDataLink::RecordChanged(TField* field) {
  // A single field's change (non-null field) does not refresh.
  if (!field && Active() && dataSet_.Active()) dataSet_.RefreshParams();
}

void TOEDataLink::CheckBrowseMode() {
  if (dataSet_.Active()) dataSet_.CheckBrowseMode();
}

}  // namespace quorvel
