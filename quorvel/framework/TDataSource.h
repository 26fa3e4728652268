#pragma once
// Data sources connect a dataset to data links (data-aware controls, master-detail links).
// The dataset signals data events to its sources, each source to its links.
#include <functional>
#include <vector>

#include <quorvel/framework/TComponent.h>
#include <quorvel/framework/TDataSetTypes.h>

namespace quorvel {

class TDataSet;
class TDataLink;
class TField;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  // A disabled source shows its links an inactive dataset.
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool on);
  // The dataset's state, or dsInactive without an enabled dataset.
  TDataSetState State() const;
  // Puts the dataset into edit state when it browses; in edit or insert state already,
  // nothing.
  void Edit();

  int LinkCount() const { return static_cast<int>(links_.size()); }

  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&, TField*)> OnDataChange;  // field: the changed one, or null
  std::function<void(TDataSource&)> OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, TField* field, int distance);
  void NotifyLinksActive();
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  TDataSetState lastState_ = dsInactive;
  std::vector<TDataLink*> links_;
};

// One consumer of a data source. Override the notifications you need; the defaults chain
// as DataSetScrolled -> DataSetChanged -> RecordChanged(null) and LayoutChanged ->
// DataSetChanged.
class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  // The source is enabled and its dataset open.
  bool Active() const { return active_; }
  // The dataset is in edit or insert state and the link is not read-only.
  bool Editing() const { return editing_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);

  // How many records the link shows at once (a grid: its rows). The dataset keeps at least
  // as many record buffers as its largest link asks for.
  int BufferCount() const { return bufferCount_; }
  void SetBufferCount(int count);
  // The dataset's active record within the link's window, from 0.
  int ActiveRecord() const;
  void SetActiveRecord(int index);
  // Records available in the window.
  int RecordCount() const;

  // Starts editing through the source; returns Editing().
  bool Edit();
  // Lets the link write pending changes (UpdateData), as the dataset's Post does.
  void UpdateRecord();
  // The dataset this link feeds (a detail dataset), for circular-link checks.
  virtual TDataSet* GetDetailDataSet() { return nullptr; }

 protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int distance);
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* field) { (void)field; }
  virtual void UpdateData() {}
  virtual void FocusControl(TField* field) { (void)field; }

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, TField* field, int distance);
  void UpdateState();
  void UpdateRange();

  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool readOnly_ = false;
  bool updating_ = false;
  int bufferCount_ = 1;
  int firstRecord_ = 0;
};

}  // namespace quorvel
