/*
 * Connects one dataset to any number of data links. The dataset's events are passed on to the
 * links only while the source is enabled, and the source reports dsInactive while it is detached
 * or disabled. Each attach or detach of a link makes the dataset recompute its ring size from
 * every link's BufferCount. Each link views a window of bufferCount_ ring records starting at
 * firstRecord_; it reads the dataset's activeRecord_ and recordCount_ directly and shifts the
 * window by the distance of deDataSetScroll. The source loops over a copy of its link list and
 * skips links removed during the loop.
 */
#include <quorvel/framework/TDataSource.h>

#include <algorithm>

#include <quorvel/framework/TDataSet.h>

namespace quorvel {

// ---- TDataSource

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // Back-pointers are cleared before the list is moved out. This way UpdateState sees no source
  // and turns each link inactive, and a link's destructor does not call RemoveLink on this source.
  SetDataSet(nullptr);
  for (TDataLink* link : links_) link->dataSource_ = nullptr;
  auto links = std::move(links_);
  for (TDataLink* link : links) link->UpdateState();
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet_) dataSet_->RemoveDataSource(this);
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->AddDataSource(this);
  NotifyLinksActive();
}

void TDataSource::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  NotifyLinksActive();
}

TDataSetState TDataSource::State() const {
  return dataSet_ && enabled_ ? dataSet_->State() : dsInactive;
}

void TDataSource::Edit() {
  if (State() == dsBrowse) dataSet_->Edit();
}

void TDataSource::NotifyLinksActive() {
  TDataSetState state = State();
  // OnStateChange fires only when the reported state differs from the last one reported.
  if (state != lastState_) {
    lastState_ = state;
    if (OnStateChange) OnStateChange(*this);
  }
  auto links = links_;
  for (TDataLink* link : links)
    if (std::find(links_.begin(), links_.end(), link) != links_.end()) link->UpdateState();
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int distance) {
  // A disabled source passes on no events. deUpdateState only refreshes the links' active and
  // editing flags.
  if (!enabled_) return;
  if (event == deUpdateState) {
    NotifyLinksActive();
    return;
  }
  switch (event) {
    case deFieldChange:
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
      // The field is passed to OnDataChange only for deFieldChange.
      if (OnDataChange) OnDataChange(*this, event == deFieldChange ? field : nullptr);
      break;
    case deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
  // A link may detach itself while it is told.
  auto links = links_;
  for (TDataLink* link : links)
    if (std::find(links_.begin(), links_.end(), link) != links_.end())
      link->DataEvent(event, field, distance);
}

void TDataSource::AddLink(TDataLink* link) {
  links_.push_back(link);
  if (dataSet_) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* link) {
  auto it = std::find(links_.begin(), links_.end(), link);
  if (it != links_.end()) links_.erase(it);
  if (dataSet_) dataSet_->UpdateBufferCount();
}

// ---- TDataLink

TDataLink::~TDataLink() {
  if (dataSource_) dataSource_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_) dataSource_->RemoveLink(this);
  dataSource_ = source;
  if (dataSource_) dataSource_->AddLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool on) {
  if (on == readOnly_) return;
  readOnly_ = on;
  UpdateState();
}

void TDataLink::SetBufferCount(int count) {
  // Counts below 1 become 1. The dataset resizes its ring before the link recomputes its window.
  count = std::max(count, 1);
  if (count == bufferCount_) return;
  bufferCount_ = count;
  if (TDataSet* ds = DataSet()) ds->UpdateBufferCount();
  UpdateRange();
}

int TDataLink::ActiveRecord() const {
  TDataSet* ds = DataSet();
  // The index is relative to the window: with activeRecord_ 5 and firstRecord_ 3, this returns 2.
  return active_ && ds ? ds->activeRecord_ - firstRecord_ : 0;
}

void TDataLink::SetActiveRecord(int index) {
  TDataSet* ds = DataSet();
  // Indexes outside the ring's records are ignored, and no event is sent.
  if (active_ && ds && index >= 0 && firstRecord_ + index < ds->recordCount_)
    ds->activeRecord_ = firstRecord_ + index;
}

int TDataLink::RecordCount() const {
  TDataSet* ds = DataSet();
  if (!active_ || !ds) return 0;
  return std::clamp(ds->recordCount_ - firstRecord_, 0, bufferCount_);
}

bool TDataLink::Edit() {
  if (!readOnly_ && dataSource_) dataSource_->Edit();
  // editing_ is true only if the dataset actually entered edit or insert state and this link was
  // told.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // updating_ keeps field and record change events from calling RecordChanged while UpdateData
  // writes into the fields; it is reset even if UpdateData throws.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataSetScrolled(int distance) {
  (void)distance;
  DataSetChanged();
}

void TDataLink::UpdateState() {
  bool active = dataSource_ && dataSource_->State() != dsInactive;
  if (active != active_) {
    active_ = active;
    // A link becoming active starts its window at 0 before fitting it to the active record.
    firstRecord_ = 0;
    if (active) UpdateRange();
    ActiveChanged();
  }
  TDataSetState state = dataSource_ ? dataSource_->State() : dsInactive;
  bool editing = active_ && !readOnly_ && (state == dsEdit || state == dsInsert);
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::UpdateRange() {
  TDataSet* ds = DataSet();
  if (!active_ || !ds) {
    firstRecord_ = 0;
    return;
  }
  // The window is moved just enough to hold the active record, then pulled back so it does not end
  // past the ring's records, and never below 0. With bufferCount_ 3, firstRecord_ 0, activeRecord_
  // 5 and recordCount_ 8, firstRecord_ becomes 3.
  int first = firstRecord_;
  const int active = ds->activeRecord_;
  if (active < first) first = active;
  if (active >= first + bufferCount_) first = active - bufferCount_ + 1;
  if (first + bufferCount_ > ds->recordCount_) first = ds->recordCount_ - bufferCount_;
  firstRecord_ = std::max(first, 0);
}

void TDataLink::DataEvent(TDataEvent event, TField* field, int distance) {
  switch (event) {
    case deFieldChange:
      if (!updating_ && active_) RecordChanged(field);
      break;
    case deRecordChange:
      if (!updating_ && active_) RecordChanged(nullptr);
      break;
    case deDataSetScroll:
      if (!active_) break;
      // The dataset's shift moves the window with the records it showed, before it is refitted to
      // the active record.
      firstRecord_ += distance;
      UpdateRange();
      DataSetScrolled(distance);
      break;
    case deDataSetChange:
      if (!active_) break;
      UpdateRange();
      DataSetChanged();
      break;
    case deLayoutChange:
      if (!active_) break;
      UpdateRange();
      LayoutChanged();
      break;
    case deUpdateRecord:
      if (active_) UpdateRecord();
      break;
    case deCheckBrowseMode:
      if (active_) CheckBrowseMode();
      break;
    case deFocusControl:
      if (active_) FocusControl(field);
      break;
    default:
      break;
  }
}

}  // namespace quorvel
