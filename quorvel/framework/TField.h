#pragma once
// A field: one typed value of the current record of a dataset.
//
// Values travel between a field and its dataset as raw bytes in the field's native
// encoding, DataSize() bytes, through TDataSet::GetFieldData / SetFieldData (see the typed
// field classes for the encodings). A field is a component: persistent fields are created
// in code by the dataset's owner before the dataset opens and joined to it with
// SetDataSet; default fields are made by the dataset from its field definitions.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <quorvel/framework/DateTimeEncoding.h>
#include <quorvel/framework/TComponent.h>
#include <quorvel/framework/TFieldType.h>
#include <quorvel/framework/Variant.h>

namespace quorvel {

class TDataSet;

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

class TField : public TComponent {
 public:
  TField(TComponent* owner, TFieldType dataType);
  ~TField() override;

  TDataSet* DataSet() const { return dataSet_; }
  // Joins the field to a dataset (removing it from its former one). Raises "Cannot perform
  // this operation on an open dataset" when either dataset is open.
  void SetDataSet(TDataSet* dataSet);

  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(std::string name);
  const std::string& DisplayLabel() const { return displayLabel_; }
  void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }
  // The label, or the field name when there is none.
  const std::string& DisplayName() const;

  TFieldType DataType() const { return dataType_; }
  // Characters of a string field, bytes of a bytes field, 0 for fixed-size kinds.
  int Size() const { return size_; }
  void SetSize(int size);
  // Bytes of the field's value in a record buffer (a string field: Size + 1).
  virtual int DataSize() const = 0;
  // Column number in the dataset's field definitions (from 1); 0 for computed fields.
  int FieldNo() const { return fieldNo_; }
  // Position in the dataset's Fields, -1 without a dataset.
  int Index() const;
  // Offset of a calculated or lookup field in the calculated-fields area.
  int Offset() const { return offset_; }

  TFieldKind FieldKind() const { return fieldKind_; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return fieldKind_ == fkCalculated; }
  bool Lookup() const { return fieldKind_ == fkLookup; }
  bool Required() const { return required_; }
  void SetRequired(bool on) { required_ = on; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on) { readOnly_ = on; }

  // A lookup field takes, for the values of its KeyFields (fields of its own dataset, names
  // separated by ";"), the LookupResultField of the LookupDataSet record whose
  // LookupKeyFields hold those values; null when there is none or that dataset is closed.
  TDataSet* LookupDataSet() const;
  void SetLookupDataSet(TDataSet* dataSet);
  const std::string& KeyFields() const { return keyFields_; }
  void SetKeyFields(std::string names) { keyFields_ = std::move(names); }
  const std::string& LookupKeyFields() const { return lookupKeyFields_; }
  void SetLookupKeyFields(std::string names) { lookupKeyFields_ = std::move(names); }
  const std::string& LookupResultField() const { return lookupResultField_; }
  void SetLookupResultField(std::string name) { lookupResultField_ = std::move(name); }

  // Values. Reading a field of a closed dataset raises "Cannot perform this operation on a
  // closed dataset"; a null value reads as "", 0, False. A conversion the field does not
  // offer raises "Cannot access field '%s' as type %s"; text that does not parse raises
  // EConvertError; a number out of the field's range raises
  // "%s is not a valid value for field '%s'. The allowed range is %s to %s".
  bool IsNull() const;
  std::string AsString() const { return GetAsString(); }
  void SetAsString(std::string_view value) { SetAsStringValue(value); }
  int AsInteger() const;
  void SetAsInteger(int value) { SetAsLargeIntValue(value); }
  int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(int64_t value) { SetAsLargeIntValue(value); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double value) { SetAsFloatValue(value); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime value) { SetAsDateTimeValue(value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
  // The value as a variant of the field's kind (null when null); SetValue with null clears.
  Variant Value() const;
  void SetValue(const Variant& value);
  // The value before the current edit, read in the dataset's old-value state.
  Variant OldValue() const;
  void Clear() { SetData(nullptr); }

  // Raw access in the native encoding; `buffer` holds DataSize() bytes. GetData returns
  // false for null (a null buffer only asks that); SetData with null sets null.
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);

  // Runs OnValidate for a value about to be written (null for null). Datasets call it from
  // SetFieldData before storing a data field; while it runs the field reads that value.
  void Validate(const void* buffer);
  // Asks the data-aware controls of the field to take the focus.
  void FocusControl();

  std::function<void(TField&)> OnValidate;  // raise to refuse the value
  std::function<void(TField&)> OnChange;    // after a value was written

 protected:
  // Overridden by the typed fields; the defaults raise the access error.
  virtual std::string GetAsString() const;
  virtual int64_t GetAsLargeInt() const;
  virtual double GetAsFloat() const;
  virtual TDateTime GetAsDateTime() const;
  virtual bool GetAsBoolean() const;
  virtual Variant GetAsVariant() const = 0;
  virtual void SetAsStringValue(std::string_view value);
  virtual void SetAsLargeIntValue(int64_t value);
  virtual void SetAsFloatValue(double value);
  virtual void SetAsDateTimeValue(TDateTime value);
  virtual void SetAsBooleanValue(bool value);
  virtual void SetAsVariantValue(const Variant& value) = 0;

  [[noreturn]] void AccessError(const char* typeName) const;
  [[noreturn]] void RangeError(const std::string& value, const std::string& low,
                               const std::string& high) const;
  // A write is allowed here: raises "Field '%s' cannot be modified" for a read-only data
  // field while the dataset edits.
  void CheckWritable() const;

 private:
  friend class TDataSet;
  void Change();

  TDataSet* dataSet_ = nullptr;
  std::string fieldName_;
  std::string displayLabel_;
  TFieldType dataType_;
  int size_ = 0;
  int fieldNo_ = 0;
  int offset_ = 0;
  TFieldKind fieldKind_ = fkData;
  bool required_ = false;
  bool readOnly_ = false;
  TComponentRef<TDataSet> lookupDataSet_;
  std::string keyFields_;
  std::string lookupKeyFields_;
  std::string lookupResultField_;
  // While Validate runs: the value under test.
  const void* validating_ = nullptr;
  bool inValidate_ = false;
};

}  // namespace quorvel
