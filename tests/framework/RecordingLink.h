/*
 * Logs each data-link callback as a short string appended to events, in the order they arrive, so
 * a test can compare the whole sequence with an expected list.
 */
#pragma once
// A data link that writes down every notification it receives.
#include <string>
#include <vector>

#include <quorvel/framework/TDataSource.h>
#include <quorvel/framework/TField.h>

namespace quorvel {

class RecordingLink : public TDataLink {
 public:
  // Active and editing entries record the state read when the callback runs. A record change
  // without a field logs "-".
  std::vector<std::string> events;

 protected:
  void ActiveChanged() override { events.push_back(Active() ? "active" : "inactive"); }
  void EditingChanged() override { events.push_back(Editing() ? "editing" : "not editing"); }
  void CheckBrowseMode() override { events.push_back("check browse"); }
  void DataSetChanged() override { events.push_back("changed"); }
  void DataSetScrolled(int distance) override {
    events.push_back("scrolled " + std::to_string(distance));
  }
  void LayoutChanged() override { events.push_back("layout"); }
  void RecordChanged(TField* field) override {
    events.push_back("record " + (field ? field->FieldName() : std::string("-")));
  }
  void UpdateData() override { events.push_back("update data"); }
};

}  // namespace quorvel
