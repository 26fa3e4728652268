/*
 * Implements the base field, which reads and writes its value as raw bytes through its dataset.
 * GetData and SetData check the dataset first, then call GetFieldData and SetFieldData. The typed
 * accessors fall back to an access error unless a subclass overrides them. Validate briefly
 * redirects GetData to a value that has not been written yet, so an OnValidate handler can read
 * it. Structural setters (name, size, kind, lookup dataset) need a closed dataset.
 */
#include <quorvel/framework/TField.h>

#include <cstring>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/TDataSet.h>

namespace quorvel {

TField::TField(TComponent* owner, TFieldType dataType) : TComponent(owner), dataType_(dataType) {}

TField::~TField() {
  // Tells the dataset so that it stops holding this field.
  if (dataSet_) dataSet_->FieldDestroyed(this);
}

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Both datasets are checked before either is changed, so a raise leaves the field where it was.
  // This method does not assign dataSet_ itself.
  if (dataSet_) dataSet_->CheckInactive();
  if (dataSet) dataSet->CheckInactive();
  if (dataSet_) dataSet_->DetachField(this);
  if (dataSet) dataSet->AttachField(this);
}

void TField::SetFieldName(std::string name) {
  if (dataSet_) dataSet_->CheckInactive();
  fieldName_ = std::move(name);
}

const std::string& TField::DisplayName() const {
  return displayLabel_.empty() ? fieldName_ : displayLabel_;
}

void TField::SetSize(int size) {
  if (dataSet_) dataSet_->CheckInactive();
  // A negative size is stored as 0.
  size_ = size < 0 ? 0 : size;
}

// A linear search of the dataset's field list, which TField reads as a friend.
int TField::Index() const { return dataSet_ ? dataSet_->fields_.IndexOf(this) : -1; }

void TField::SetFieldKind(TFieldKind kind) {
  if (dataSet_) dataSet_->CheckInactive();
  fieldKind_ = kind;
}

TDataSet* TField::LookupDataSet() const { return lookupDataSet_.Get(); }

void TField::SetLookupDataSet(TDataSet* dataSet) {
  if (dataSet_) dataSet_->CheckInactive();
  lookupDataSet_.Reset(dataSet);
}

// GetData with a null buffer only reports whether a value exists.
bool TField::IsNull() const { return !GetData(nullptr); }

int TField::AsInteger() const {
  // The value is read as 64 bits and then range-checked. For example, 3000000000 is above
  // INT32_MAX and raises "3000000000 is not a valid integer value".
  int64_t v = GetAsLargeInt();
  if (v < INT32_MIN || v > INT32_MAX)
    throw EConvertError(Format("%s is not a valid integer value", {std::to_string(v)}));
  return static_cast<int>(v);
}

Variant TField::Value() const { return IsNull() ? Variant() : GetAsVariant(); }

void TField::SetValue(const Variant& value) {
  if (value.IsNull())
    Clear();
  else
    SetAsVariantValue(value);
}

Variant TField::OldValue() const {
  if (!dataSet_) throw EDatabaseError(Format("Field '%s' has no dataset", {DisplayName()}));
  // Reads under the dataset's old-value state. Both paths restore the saved state, so a raise does
  // not leave the dataset in dsOldValue.
  TDataSetState saved = dataSet_->SetTempState(dsOldValue);
  try {
    Variant v = Value();
    dataSet_->RestoreState(saved);
    return v;
  } catch (...) {
    dataSet_->RestoreState(saved);
    throw;
  }
}

bool TField::GetData(void* buffer) const {
  if (!dataSet_) throw EDatabaseError(Format("Field '%s' has no dataset", {DisplayName()}));
  // While Validate runs, the field reads the value under test without asking the dataset. A null
  // value under test reads as null.
  if (inValidate_) {
    if (validating_ && buffer) std::memcpy(buffer, validating_, DataSize());
    return validating_ != nullptr;
  }
  dataSet_->CheckActive();
  // The const_cast is there because GetFieldData takes a non-const field.
  return dataSet_->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
  if (!dataSet_) throw EDatabaseError(Format("Field '%s' has no dataset", {DisplayName()}));
  // The order is: a dataset is present, it is open, and the field is writable. Only then does the
  // dataset store the bytes.
  dataSet_->CheckActive();
  CheckWritable();
  dataSet_->SetFieldData(this, buffer);
}

void TField::Validate(const void* buffer) {
  if (!OnValidate) return;
  // The previous state is saved so that a nested Validate restores its caller's value under test.
  // A raise from OnValidate also restores it and passes on.
  const void* savedValue = validating_;
  bool savedFlag = inValidate_;
  validating_ = buffer;
  inValidate_ = true;
  try {
    OnValidate(*this);
  } catch (...) {
    validating_ = savedValue;
    inValidate_ = savedFlag;
    throw;
  }
  validating_ = savedValue;
  inValidate_ = savedFlag;
}

void TField::FocusControl() {
  // Does nothing unless the dataset is open.
  if (dataSet_ && dataSet_->Active()) dataSet_->DataEvent(deFocusControl, this);
}

void TField::Change() {
  if (OnChange) OnChange(*this);
}

void TField::CheckWritable() const {
  // Only read-only data fields are refused, and only in edit or insert state. Calculated and
  // lookup fields, and every other state, pass.
  if (readOnly_ && fieldKind_ == fkData && dataSet_ &&
      (dataSet_->State() == dsEdit || dataSet_->State() == dsInsert))
    throw EDatabaseError(Format("Field '%s' cannot be modified", {DisplayName()}));
}

void TField::AccessError(const char* typeName) const {
  throw EDatabaseError(Format("Cannot access field '%s' as type %s", {DisplayName(), typeName}));
}

void TField::RangeError(const std::string& value, const std::string& low,
                        const std::string& high) const {
  throw EDatabaseError(
      Format("%s is not a valid value for field '%s'. The allowed range is %s to %s",
             {value, DisplayName(), low, high}));
}

// AccessError never returns, so these defaults need no return value.
std::string TField::GetAsString() const { AccessError("String"); }
int64_t TField::GetAsLargeInt() const { AccessError("Integer"); }
double TField::GetAsFloat() const { AccessError("Float"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsStringValue(std::string_view) { AccessError("String"); }
void TField::SetAsLargeIntValue(int64_t) { AccessError("Integer"); }
void TField::SetAsFloatValue(double) { AccessError("Float"); }
void TField::SetAsDateTimeValue(TDateTime) { AccessError("DateTime"); }
void TField::SetAsBooleanValue(bool) { AccessError("Boolean"); }

}  // namespace quorvel
