/*
 * Implements the Variant conversions and comparison. Each As... method switches on the stored tag
 * and reads the one payload field that tag uses: int_ for Integer and Boolean, float_ for Float
 * and DateTime, text_ for String and Bytes, elements_ for Array. Tags without the requested form
 * raise EConvertError through CannotConvert. Text is parsed with the number and date helpers, so
 * parse errors come from them.
 */
#include <quorvel/framework/Variant.h>

#include <charconv>
#include <cmath>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/NumberText.h>
#include <quorvel/framework/Text.h>

namespace quorvel {

namespace {
// The tag is named through TypeName, so a Float variant is reported as "Double".
[[noreturn]] void CannotConvert(const Variant& v, const char* target) {
  throw EConvertError(
      Format("Could not convert variant of type (%s) into type (%s)", {v.TypeName(), target}));
}
}  // namespace

// The date-time number lives in float_, which is why the numeric conversions treat DateTime like
// Float.
Variant Variant::FromDateTime(TDateTime value) {
  Variant v;
  v.type_ = TVarType::DateTime;
  v.float_ = value;
  return v;
}

Variant Variant::FromBytes(std::string bytes) {
  Variant v;
  v.type_ = TVarType::Bytes;
  v.text_ = std::move(bytes);
  return v;
}

Variant Variant::ArrayOf(std::vector<Variant> elements) {
  Variant v;
  v.type_ = TVarType::Array;
  v.elements_ = std::move(elements);
  return v;
}

std::string Variant::TypeName() const {
  switch (type_) {
    case TVarType::Null:
      return "Null";
    case TVarType::Integer:
      return "Integer";
    case TVarType::Float:
      return "Double";
    case TVarType::String:
      return "String";
    case TVarType::DateTime:
      return "Date";
    case TVarType::Boolean:
      return "Boolean";
    case TVarType::Bytes:
      return "Bytes";
    case TVarType::Array:
      return "Array";
  }
  return "Unknown";
}

int64_t Variant::AsInteger() const {
  switch (type_) {
    case TVarType::Integer:
    case TVarType::Boolean:
      return int_;
    case TVarType::Float:
    case TVarType::DateTime:
      // Values beyond about ±9.2e18 would not fit int64_t for llround, so they are refused, as are
      // NaN and infinities. Halves round away from zero, so 2.5 gives 3.
      if (!std::isfinite(float_) || std::fabs(float_) > 9.2e18) CannotConvert(*this, "Integer");
      return std::llround(float_);
    case TVarType::String:
      return StrToInt64(text_);
    default:
      CannotConvert(*this, "Integer");
  }
}

double Variant::AsFloat() const {
  switch (type_) {
    case TVarType::Integer:
    case TVarType::Boolean:
      return static_cast<double>(int_);
    case TVarType::Float:
    case TVarType::DateTime:
      return float_;
    case TVarType::String:
      return StrToFloat(text_);
    default:
      CannotConvert(*this, "Double");
  }
}

std::string Variant::AsString() const {
  switch (type_) {
    case TVarType::Null:
      return {};
    case TVarType::Integer:
      return std::to_string(int_);
    case TVarType::Float:
      return FloatToStr(float_);
    case TVarType::String:
    case TVarType::Bytes:
      return text_;
    case TVarType::DateTime:
      return DateTimeToStr(float_);
    case TVarType::Boolean:
      return int_ ? "True" : "False";
    case TVarType::Array:
      break;
  }
  // Array falls out of the switch to this error.
  CannotConvert(*this, "String");
}

TDateTime Variant::AsDateTime() const {
  switch (type_) {
    case TVarType::Integer:
      return static_cast<double>(int_);
    case TVarType::Float:
    case TVarType::DateTime:
      return float_;
    case TVarType::String:
      return StrToDateTime(text_);
    default:
      CannotConvert(*this, "Date");
  }
}

bool Variant::AsBoolean() const {
  switch (type_) {
    case TVarType::Integer:
    case TVarType::Boolean:
      return int_ != 0;
    case TVarType::Float:
      return float_ != 0;
    case TVarType::String: {
      // Surrounding blanks are trimmed first, so " true " is true and " 0.5 " is true as a nonzero
      // number; the error message quotes the untrimmed text.
      std::string t = Trim(text_);
      if (SameText(t, "True")) return true;
      if (SameText(t, "False")) return false;
      double number;
      if (TryStrToFloat(t, number)) return number != 0;
      throw EConvertError(Format("'%s' is not a valid boolean value", {text_}));
    }
    default:
      CannotConvert(*this, "Boolean");
  }
}

const std::string& Variant::AsBytes() const {
  // A String is accepted too, and its text is returned unchanged as bytes.
  if (type_ != TVarType::Bytes && type_ != TVarType::String) CannotConvert(*this, "Bytes");
  return text_;
}

const Variant& Variant::operator[](int index) const {
  // A non-array variant has no elements, so any index on it is out of bounds.
  if (index < 0 || index >= Count())
    throw EListError(Format("List index out of bounds (%d)", {std::to_string(index)}));
  return elements_[index];
}

bool Variant::operator==(const Variant& other) const {
  // Different tags never compare equal, so Integer 1 differs from Float 1.0 and from Boolean true.
  if (type_ != other.type_) return false;
  switch (type_) {
    case TVarType::Null:
      return true;
    case TVarType::Integer:
    case TVarType::Boolean:
      return int_ == other.int_;
    case TVarType::Float:
    case TVarType::DateTime:
      return float_ == other.float_;
    case TVarType::String:
    case TVarType::Bytes:
      return text_ == other.text_;
    case TVarType::Array:
      return elements_ == other.elements_;
  }
  return false;
}

}  // namespace quorvel
