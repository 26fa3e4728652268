#pragma once
// The query dataset of the grid and lookup component suite: adds the suite's control
// types and picture masks, and names its connection by component name.
//
// Before a post, with ValidateWithMask, every field that has a picture mask (syntax in
// <quorvel/odbc/PictureMask.h>), is not read-only and is not null is checked: a text that fits is
// stored as the mask converts it ("&&" makes "ab" "AB"); one that does not fit focuses
// the field's control, runs OnInvalidValue and raises "Invalid value for field " + the
// field's display name, and the post does not happen. A malformed mask raises "Invalid
// picture mask for field " + display name + ": " + what is wrong with it.
#include <functional>
#include <string>

#include <quorvel/framework/TStrings.h>
#include <quorvel/odbc/TOEQuery.h>

namespace quorvel {

class TwwOEDataSet : public TOEQuery {
 public:
  explicit TwwOEDataSet(TComponent* owner = nullptr);
  ~TwwOEDataSet() override;

  TStrings& ControlType() { return controlType_; }
  void SetControlType(const TStrings& value) { controlType_.Assign(value); }
  // Lines "field name" TAB "mask".
  TStrings& PictureMasks() { return pictureMasks_; }
  void SetPictureMasks(const TStrings& value) { pictureMasks_.Assign(value); }
  bool ValidateWithMask() const { return validateWithMask_; }
  void SetValidateWithMask(bool value) { validateWithMask_ = value; }
  // The Name of the statement's connection; writing looks the name up among the owner's
  // components and takes it when it is a connection.
  std::string DatabaseName() const;
  void SetDatabaseName(const std::string& value);

  std::function<void(TDataSet& dataSet, TField& field)> OnInvalidValue;

 protected:
  void DoBeforePost() override;

 private:
  // The mask of a field from PictureMasks (the second tab-separated part of the first
  // line whose first part names the field, ignoring case); empty when none.
  std::string MaskOf(const TField& field) const;

  TStringList controlType_;
  TStringList pictureMasks_;
  bool validateWithMask_ = true;
};

}  // namespace quorvel
