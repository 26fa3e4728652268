#pragma once
// The query dataset of the grid and lookup component suite: adds the suite's control
// types and picture masks, and names its connection by component name.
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

 private:
  TStringList controlType_;
  TStringList pictureMasks_;
  bool validateWithMask_ = true;
};

}  // namespace quorvel
