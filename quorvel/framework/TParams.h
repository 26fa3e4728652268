#pragma once
// Parameters of a statement: name, direction, data type and value.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/framework/DateTimeEncoding.h>
#include <quorvel/framework/TFieldType.h>
#include <quorvel/framework/Variant.h>

namespace quorvel {

class TField;

enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  TParam() = default;
  TParam(std::string name, TFieldType dataType, TParamType paramType)
      : name_(std::move(name)), dataType_(dataType), paramType_(paramType) {}
  virtual ~TParam() = default;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType type) { dataType_ = type; }
  TParamType ParamType() const { return paramType_; }
  void SetParamType(TParamType type) { paramType_ = type; }
  // Set by every assignment of a value; cleared by the owner of the parameter as it wishes.
  bool Bound() const { return bound_; }
  void SetBound(bool on) { bound_ = on; }

  bool IsNull() const { return value_.IsNull(); }
  const Variant& Value() const { return value_; }
  // Keeps the data type; an ftUnknown parameter takes the kind of the value.
  void SetValue(const Variant& value);
  void Clear() { value_ = Variant(); }

  // The typed setters also set the data type, as their names say.
  std::string AsString() const { return value_.AsString(); }
  void SetAsString(std::string_view value);
  void SetAsMemo(std::string_view value);
  void SetAsBlob(std::string_view bytes);
  int64_t AsInteger() const { return value_.AsInteger(); }
  void SetAsInteger(int64_t value);
  void SetAsSmallInt(int value);
  void SetAsWord(int value);
  void SetAsLargeInt(int64_t value);
  double AsFloat() const { return value_.AsFloat(); }
  void SetAsFloat(double value);
  void SetAsCurrency(double value);
  TDateTime AsDateTime() const { return value_.AsDateTime(); }
  void SetAsDateTime(TDateTime value);
  void SetAsDate(TDateTime value);
  void SetAsTime(TDateTime value);
  bool AsBoolean() const { return value_.AsBoolean(); }
  void SetAsBoolean(bool value);

  // Takes the field's data type and the given value (the field's own value by default).
  void AssignField(const TField& field);
  void AssignFieldValue(const TField& field, const Variant& value);
  // Name, types, value and Bound of another parameter.
  void Assign(const TParam& source);

  // Bytes of the value in its native form: text and memo length + 1 (zero byte), bytes
  // and blobs their length, fixed-size kinds the size of their field encoding; 0 for null.
  int GetDataSize() const;

 private:
  std::string name_;
  TFieldType dataType_ = ftUnknown;
  TParamType paramType_ = ptUnknown;
  Variant value_;
  bool bound_ = false;
};

class TParams {
 public:
  TParams() = default;
  virtual ~TParams() = default;
  TParams(const TParams&) = delete;
  TParams& operator=(const TParams&) = delete;

  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EListError "List index out of bounds (%d)" for a bad index.
  TParam& Items(int index) const;
  TParam& operator[](int index) const { return Items(index); }
  TParam& CreateParam(TFieldType dataType, std::string name, TParamType paramType);
  // Takes ownership of a parameter made elsewhere (a descendant's parameter class).
  TParam& AddParam(std::unique_ptr<TParam> param);
  void Delete(int index);
  void Remove(const TParam* param);
  virtual void Clear();
  // Names compare with the ASCII letters folded; the first match wins.
  TParam* FindParam(std::string_view name) const;
  TParam& ParamByName(std::string_view name) const;  // raises "Parameter '%s' not found"
  int IndexOf(const TParam* param) const;
  // Copies the values (and data types) of the same-named parameters of `source`.
  void AssignValues(const TParams& source);
  // Replaces the whole collection with copies of `source`'s parameters.
  void Assign(const TParams& source);

 private:
  std::vector<std::unique_ptr<TParam>> items_;
};

}  // namespace quorvel
