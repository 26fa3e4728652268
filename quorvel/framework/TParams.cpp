/*
 * Holds statement parameters and a list that owns them. A TParam carries a name, direction, data
 * type, Variant value and Bound flag. Every value assignment ends in SetValue, which infers the
 * data type only while it is still ftUnknown and then marks the parameter bound. The typed setters
 * set the data type first, so inference never overrides them. TParams owns its parameters through
 * unique_ptr in insertion order, finds them by case-folded name with the first match winning, and
 * either deep-copies another list or copies values onto same-named entries.
 */
#include <quorvel/framework/TParams.h>

#include <algorithm>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/TField.h>
#include <quorvel/framework/Text.h>

namespace quorvel {

void TParam::SetValue(const Variant& value) {
  // Inference happens only once: SetValue(Variant(42)) on an unknown parameter gives ftInteger,
  // and a later string value keeps ftInteger. Variant kinds not listed, such as null, leave
  // ftUnknown.
  if (dataType_ == ftUnknown) {
    switch (value.Type()) {
      case TVarType::Integer:
        dataType_ = ftInteger;
        break;
      case TVarType::Float:
        dataType_ = ftFloat;
        break;
      case TVarType::String:
        dataType_ = ftString;
        break;
      case TVarType::DateTime:
        dataType_ = ftDateTime;
        break;
      case TVarType::Boolean:
        dataType_ = ftBoolean;
        break;
      case TVarType::Bytes:
        dataType_ = ftBlob;
        break;
      default:
        break;
    }
  }
  value_ = value;
  bound_ = true;
}

void TParam::SetAsString(std::string_view value) {
  // The type is set before SetValue so that SetValue's inference is skipped; the same order holds
  // for each typed setter below.
  dataType_ = ftString;
  SetValue(Variant(value));
}

void TParam::SetAsMemo(std::string_view value) {
  dataType_ = ftMemo;
  SetValue(Variant(value));
}

void TParam::SetAsBlob(std::string_view bytes) {
  dataType_ = ftBlob;
  SetValue(Variant::FromBytes(std::string(bytes)));
}

void TParam::SetAsInteger(int64_t value) {
  dataType_ = ftInteger;
  SetValue(Variant(value));
}

void TParam::SetAsSmallInt(int value) {
  dataType_ = ftSmallint;
  SetValue(Variant(value));
}

void TParam::SetAsWord(int value) {
  dataType_ = ftWord;
  SetValue(Variant(value));
}

void TParam::SetAsLargeInt(int64_t value) {
  dataType_ = ftLargeint;
  SetValue(Variant(value));
}

void TParam::SetAsFloat(double value) {
  dataType_ = ftFloat;
  SetValue(Variant(value));
}

void TParam::SetAsCurrency(double value) {
  dataType_ = ftCurrency;
  SetValue(Variant(value));
}

void TParam::SetAsDateTime(TDateTime value) {
  dataType_ = ftDateTime;
  SetValue(Variant::FromDateTime(value));
}

void TParam::SetAsDate(TDateTime value) {
  dataType_ = ftDate;
  SetValue(Variant::FromDateTime(value));
}

void TParam::SetAsTime(TDateTime value) {
  dataType_ = ftTime;
  SetValue(Variant::FromDateTime(value));
}

void TParam::SetAsBoolean(bool value) {
  dataType_ = ftBoolean;
  SetValue(Variant(value));
}

void TParam::AssignField(const TField& field) { AssignFieldValue(field, field.Value()); }

void TParam::AssignFieldValue(const TField& field, const Variant& value) {
  // The field's data type replaces the parameter's before the value goes in, so no inference takes
  // place.
  dataType_ = field.DataType();
  SetValue(value);
}

void TParam::Assign(const TParam& source) {
  // Copies the name too; TParams::Assign relies on this to rebuild each entry.
  name_ = source.name_;
  dataType_ = source.dataType_;
  paramType_ = source.paramType_;
  value_ = source.value_;
  bound_ = source.bound_;
}

int TParam::GetDataSize() const {
  // A null value has size 0 whatever the data type.
  if (value_.IsNull()) return 0;
  switch (dataType_) {
    case ftString:
    case ftFixedChar:
    case ftMemo:
      // One extra byte for the terminating zero: "abc" gives 4.
      return static_cast<int>(value_.AsString().size()) + 1;
    case ftBoolean:
    case ftSmallint:
    case ftWord:
      return 2;
    case ftInteger:
    case ftAutoInc:
    case ftDate:
    case ftTime:
      return 4;
    case ftLargeint:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDateTime:
      return 8;
    default:
      // Blobs and other untyped kinds report the length of their string form, e.g. 10 bytes give
      // 10; arrays give 0.
      return value_.IsArray() ? 0 : static_cast<int>(value_.AsString().size());
  }
}

TParam& TParams::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError(Format("List index out of bounds (%d)", {std::to_string(index)}));
  return *items_[index];
}

TParam& TParams::CreateParam(TFieldType dataType, std::string name, TParamType paramType) {
  return AddParam(std::make_unique<TParam>(std::move(name), dataType, paramType));
}

TParam& TParams::AddParam(std::unique_ptr<TParam> param) {
  items_.push_back(std::move(param));
  return *items_.back();
}

void TParams::Delete(int index) {
  // Called only for its bounds check, which throws EListError before erase can see a bad index.
  Items(index);
  items_.erase(items_.begin() + index);
}

// An unknown or null pointer finds no entry and nothing happens; a found entry is destroyed with
// its unique_ptr.
void TParams::Remove(const TParam* param) {
  int i = IndexOf(param);
  if (i >= 0) items_.erase(items_.begin() + i);
}

// Destroys every owned parameter; references from Items or ParamByName no longer refer to live
// objects.
void TParams::Clear() { items_.clear(); }

TParam* TParams::FindParam(std::string_view name) const {
  // With duplicate names, later entries are never found by name.
  for (const auto& p : items_)
    if (SameText(p->Name(), name)) return p.get();
  return nullptr;
}

TParam& TParams::ParamByName(std::string_view name) const {
  TParam* p = FindParam(name);
  if (!p) throw EDatabaseError(Format("Parameter '%s' not found", {std::string(name)}));
  return *p;
}

int TParams::IndexOf(const TParam* param) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].get() == param) return i;
  return -1;
}

void TParams::AssignValues(const TParams& source) {
  // Source entries without a matching name are skipped, and entries here with no match in source
  // keep their values.
  for (const auto& s : source.items_) {
    if (TParam* p = FindParam(s->Name())) {
      p->SetDataType(s->DataType());
      p->SetValue(s->Value());
      p->SetBound(s->Bound());
    }
  }
}

void TParams::Assign(const TParams& source) {
  // Without this guard, Clear would destroy the source's own items before they were copied.
  if (&source == this) return;
  Clear();
  for (const auto& s : source.items_) {
    // Each copy is a plain TParam, so a descendant parameter class in source is not carried over.
    auto copy = std::make_unique<TParam>();
    copy->Assign(*s);
    AddParam(std::move(copy));
  }
}

}  // namespace quorvel
