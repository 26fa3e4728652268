#pragma once
// A small tagged value: null, integer, float, string, date-time, Boolean, bytes, or an
// array of values (several key values of Locate, several results of Lookup).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/framework/DateTimeEncoding.h>

namespace quorvel {

enum class TVarType : unsigned char {
  Null,
  Integer,
  Float,
  String,
  DateTime,
  Boolean,
  Bytes,
  Array
};

class Variant {
 public:
  Variant() = default;  // null
  Variant(int value) : type_(TVarType::Integer), int_(value) {}
  Variant(int64_t value) : type_(TVarType::Integer), int_(value) {}
  Variant(double value) : type_(TVarType::Float), float_(value) {}
  Variant(bool value) : type_(TVarType::Boolean), int_(value ? 1 : 0) {}
  Variant(const char* value) : type_(TVarType::String), text_(value) {}
  Variant(std::string value) : type_(TVarType::String), text_(std::move(value)) {}
  Variant(std::string_view value) : type_(TVarType::String), text_(value) {}

  static Variant FromDateTime(TDateTime value);
  static Variant FromBytes(std::string bytes);
  static Variant ArrayOf(std::vector<Variant> elements);

  TVarType Type() const { return type_; }
  bool IsNull() const { return type_ == TVarType::Null; }
  bool IsArray() const { return type_ == TVarType::Array; }
  // The type's name in conversion errors ("Null", "Integer", "String", ...).
  std::string TypeName() const;

  // Conversions raise EConvertError when the value has no such form:
  // "Could not convert variant of type (%s) into type (%s)", or for text that does not
  // parse "'%s' is not a valid integer value" (float, Boolean, date and time likewise).
  int64_t AsInteger() const;     // a float is rounded to the nearest integer
  double AsFloat() const;        // a date-time gives its TDateTime number
  std::string AsString() const;  // null gives "", a Boolean "True" or "False"
  TDateTime AsDateTime() const;
  bool AsBoolean() const;              // numbers: not zero; text: "True"/"False" in any case
  const std::string& AsBytes() const;  // bytes or string content

  int Count() const { return static_cast<int>(elements_.size()); }
  const Variant& operator[](int index) const;  // array elements
  const std::vector<Variant>& Elements() const { return elements_; }

  // Same type and same value (arrays element by element).
  bool operator==(const Variant& other) const;

 private:
  TVarType type_ = TVarType::Null;
  int64_t int_ = 0;
  double float_ = 0;
  std::string text_;
  std::vector<Variant> elements_;
};

}  // namespace quorvel
