#pragma once
// Field definitions: what a dataset's data offers (name, type, size, column number). A
// dataset fills them in InternalInitFieldDefs; default fields are made from them, and
// persistent fields are checked against them when the dataset opens.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/framework/TFieldType.h>

namespace quorvel {

class TComponent;
class TDataSet;
class TField;

class TFieldDef {
 public:
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType type) { dataType_ = type; }
  // Characters of a string, bytes of a bytes column, 0 otherwise.
  int Size() const { return size_; }
  void SetSize(int size) { size_ = size; }
  // Column number from 1; Add gives the position in the list.
  int FieldNo() const { return fieldNo_; }
  void SetFieldNo(int n) { fieldNo_ = n; }
  int Precision() const { return precision_; }
  void SetPrecision(int precision) { precision_ = precision; }
  bool Required() const { return required_; }
  void SetRequired(bool on) { required_ = on; }

  // A new field of the class for this type, named, sized and numbered after the definition
  // (not joined to a dataset). Null for ftUnknown; raises "Field '%s' is of an unsupported
  // type %s" for kinds that have no field class.
  TField* CreateField(TComponent* owner) const;

 private:
  std::string name_;
  TFieldType dataType_ = ftUnknown;
  int size_ = 0;
  int fieldNo_ = 0;
  int precision_ = 0;
  bool required_ = false;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet* dataSet) : dataSet_(dataSet) {}

  int Count() const { return static_cast<int>(defs_.size()); }
  // Raises EListError "List index out of bounds (%d)" for a bad index.
  TFieldDef& Items(int index) const;
  TFieldDef& operator[](int index) const { return Items(index); }
  TFieldDef& Add(std::string name, TFieldType type, int size = 0, bool required = false);
  TFieldDef& AddFieldDef();
  void Clear() { defs_.clear(); }
  int IndexOf(std::string_view name) const;      // ASCII letters folded; -1 when absent
  TFieldDef* Find(std::string_view name) const;  // raises "Field '%s' not found"
  // Refreshes the definitions from the dataset's data; a closed dataset opens its cursor
  // for this (InternalInitFieldDefs) and closes it again (InternalClose).
  void Update();

 private:
  TDataSet* dataSet_;
  std::vector<std::unique_ptr<TFieldDef>> defs_;
};

}  // namespace quorvel
