/*
 * Turns field definitions into field objects and keeps the list of definitions. NewField maps each
 * type code to its field class. CreateField copies the definition's name, size and required flag
 * onto the new field, and does not join it to a dataset. TFieldDefs owns its definitions through
 * unique_ptr. Update hands refreshing to the dataset.
 */
#include <quorvel/framework/TFieldDefs.h>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/TBlobFields.h>
#include <quorvel/framework/TBooleanField.h>
#include <quorvel/framework/TBytesFields.h>
#include <quorvel/framework/TDataSet.h>
#include <quorvel/framework/TDateTimeFields.h>
#include <quorvel/framework/TNumericFields.h>
#include <quorvel/framework/TStringField.h>
#include <quorvel/framework/Text.h>

namespace quorvel {

namespace {
// Character and fixed-character types share TStringField, which is told its exact type. The
// remaining blob kinds go to TBlobField. Every other type, such as ftCursor, ftADT or
// ftWideString, gives null.
TField* NewField(TComponent* owner, TFieldType type) {
  switch (type) {
    case ftString:
    case ftFixedChar:
      return new TStringField(owner, type);
    case ftSmallint:
      return new TSmallintField(owner);
    case ftInteger:
      return new TIntegerField(owner);
    case ftWord:
      return new TWordField(owner);
    case ftAutoInc:
      return new TAutoIncField(owner);
    case ftLargeint:
      return new TLargeintField(owner);
    case ftBoolean:
      return new TBooleanField(owner);
    case ftFloat:
      return new TFloatField(owner);
    case ftCurrency:
      return new TCurrencyField(owner);
    case ftBCD:
      return new TBCDField(owner);
    case ftDate:
      return new TDateField(owner);
    case ftTime:
      return new TTimeField(owner);
    case ftDateTime:
      return new TDateTimeField(owner);
    case ftBytes:
      return new TBytesField(owner);
    case ftVarBytes:
      return new TVarBytesField(owner);
    case ftMemo:
      return new TMemoField(owner);
    case ftGraphic:
      return new TGraphicField(owner);
    default:
      return IsBlobType(type) ? new TBlobField(owner, type) : nullptr;
  }
}
}  // namespace

TField* TFieldDef::CreateField(TComponent* owner) const {
  // ftUnknown is checked first, so it yields null instead of the unsupported-type error.
  if (dataType_ == ftUnknown) return nullptr;
  TField* field = NewField(owner, dataType_);
  if (!field)
    throw EDatabaseError(
        Format("Field '%s' is of an unsupported type %s", {name_, FieldTypeName(dataType_)}));
  field->SetFieldName(name_);
  field->SetSize(size_);
  field->SetRequired(required_);
  return field;
}

TFieldDef& TFieldDefs::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError(Format("List index out of bounds (%d)", {std::to_string(index)}));
  return *defs_[index];
}

TFieldDef& TFieldDefs::Add(std::string name, TFieldType type, int size, bool required) {
  TFieldDef& def = AddFieldDef();
  def.SetName(std::move(name));
  def.SetDataType(type);
  def.SetSize(size);
  def.SetRequired(required);
  return def;
}

TFieldDef& TFieldDefs::AddFieldDef() {
  defs_.push_back(std::make_unique<TFieldDef>());
  // The number is taken after push_back, so the first definition gets FieldNo 1 and the third gets
  // 3.
  defs_.back()->SetFieldNo(Count());
  return *defs_.back();
}

int TFieldDefs::IndexOf(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameText(defs_[i]->Name(), name)) return i;
  return -1;
}

TFieldDef* TFieldDefs::Find(std::string_view name) const {
  int i = IndexOf(name);
  // Unlike a lookup that returns null, this raises when the name is absent.
  if (i < 0) throw EDatabaseError(Format("Field '%s' not found", {std::string(name)}));
  return defs_[i].get();
}

void TFieldDefs::Update() { dataSet_->InitFieldDefs(); }

}  // namespace quorvel
