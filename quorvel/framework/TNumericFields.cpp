/*
 * Converts between a number field's stored binary value and text, 64-bit integers, doubles and
 * variants. TIntegerField takes its width and range from its data type: 2 bytes for ftSmallint and
 * ftWord, 4 bytes otherwise. TLargeintField stores an 8-byte int64 and TFloatField an 8-byte
 * double. Each getter reads the record through GetData and yields 0 when that reports no data.
 * Each setter funnels into one typed setter that writes through SetData, while blank text clears
 * the field instead of storing zero. Float-to-integer paths share RoundToInteger.
 */
#include <quorvel/framework/TNumericFields.h>

#include <cmath>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/NumberText.h>
#include <quorvel/framework/Text.h>

namespace quorvel {

namespace {
// Rounds a double for an integer field; NaN and infinities have no integer form.
int64_t RoundToInteger(const TField& field, double value, void (*fail)(const TField&, double)) {
  // The bound sits just under the int64 limit, so llround only sees values whose result fits;
  // every caller here passes a lambda that throws for NaN, infinities and larger magnitudes.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) fail(field, value);
  // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
  return std::llround(value);
}
}  // namespace

// ---- 16- and 32-bit integers

TIntegerField::TIntegerField(TComponent* owner) : TField(owner, ftInteger) {}
TIntegerField::TIntegerField(TComponent* owner, TFieldType dataType) : TField(owner, dataType) {}

int TIntegerField::DataSize() const {
  // ftInteger and ftAutoInc both fall to the 4-byte case.
  return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4;
}

// Together with MaxValue this gives the bounds SetAsLargeIntValue checks, e.g. ftWord 0..65535 and
// ftSmallint -32768..32767.
int64_t TIntegerField::MinValue() const {
  switch (DataType()) {
    case ftSmallint:
      return INT16_MIN;
    case ftWord:
      return 0;
    default:
      return INT32_MIN;
  }
}

int64_t TIntegerField::MaxValue() const {
  switch (DataType()) {
    case ftSmallint:
      return INT16_MAX;
    case ftWord:
      return UINT16_MAX;
    default:
      return INT32_MAX;
  }
}

// Reads into a local of the stored width and widens it; when GetData returns false, as for a null
// value, the result is 0.
int64_t TIntegerField::GetAsLargeInt() const {
  switch (DataType()) {
    case ftSmallint: {
      int16_t v = 0;
      return GetData(&v) ? v : 0;
    }
    case ftWord: {
      uint16_t v = 0;
      return GetData(&v) ? v : 0;
    }
    default: {
      int32_t v = 0;
      return GetData(&v) ? v : 0;
    }
  }
}

std::string TIntegerField::GetAsString() const {
  // A null field yields empty text, not "0", so text readers can tell null from zero.
  return IsNull() ? std::string() : std::to_string(GetAsLargeInt());
}

double TIntegerField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

Variant TIntegerField::GetAsVariant() const { return Variant(GetAsLargeInt()); }

void TIntegerField::SetAsLargeIntValue(int64_t value) {
  // The range is checked before the narrowing casts below, e.g. 70000 into an ftWord field reports
  // "70000", "0", "65535" through RangeError.
  if (value < MinValue() || value > MaxValue())
    RangeError(std::to_string(value), std::to_string(MinValue()), std::to_string(MaxValue()));
  switch (DataType()) {
    case ftSmallint: {
      int16_t v = static_cast<int16_t>(value);
      SetData(&v);
      break;
    }
    case ftWord: {
      uint16_t v = static_cast<uint16_t>(value);
      SetData(&v);
      break;
    }
    default: {
      int32_t v = static_cast<int32_t>(value);
      SetData(&v);
    }
  }
}

void TIntegerField::SetAsStringValue(std::string_view value) {
  // Whitespace-only text clears the field; otherwise the untrimmed text goes to StrToInt64.
  if (Trim(value).empty())
    Clear();
  else
    SetAsLargeIntValue(StrToInt64(value));
}

void TIntegerField::SetAsFloatValue(double value) {
  // The value is rounded before the range check, so 65535.4 fits an ftWord field while 65535.6
  // rounds to 65536 and fails the range check.
  SetAsLargeIntValue(RoundToInteger(*this, value, [](const TField& f, double v) {
    throw EConvertError(
        Format("%s is not a valid value for field '%s'", {FloatToStr(v), f.DisplayName()}));
  }));
}

void TIntegerField::SetAsVariantValue(const Variant& value) {
  // String variants take the text path so that a blank string clears the field.
  if (value.Type() == TVarType::String)
    SetAsStringValue(value.AsString());
  else
    SetAsLargeIntValue(value.AsInteger());
}

// ---- 64-bit integers

TLargeintField::TLargeintField(TComponent* owner) : TField(owner, ftLargeint) {}

int64_t TLargeintField::GetAsLargeInt() const {
  int64_t v = 0;
  return GetData(&v) ? v : 0;
}

std::string TLargeintField::GetAsString() const {
  return IsNull() ? std::string() : std::to_string(GetAsLargeInt());
}

double TLargeintField::GetAsFloat() const { return static_cast<double>(GetAsLargeInt()); }

Variant TLargeintField::GetAsVariant() const { return Variant(GetAsLargeInt()); }

// No range check: int64 already spans the whole stored range.
void TLargeintField::SetAsLargeIntValue(int64_t value) { SetData(&value); }

void TLargeintField::SetAsStringValue(std::string_view value) {
  if (Trim(value).empty())
    Clear();
  else
    SetAsLargeIntValue(StrToInt64(value));
}

void TLargeintField::SetAsFloatValue(double value) {
  // Magnitudes at or above 9.2e18 and non-finite values raise EConvertError instead of being
  // stored.
  SetAsLargeIntValue(RoundToInteger(*this, value, [](const TField& f, double v) {
    throw EConvertError(
        Format("%s is not a valid value for field '%s'", {FloatToStr(v), f.DisplayName()}));
  }));
}

void TLargeintField::SetAsVariantValue(const Variant& value) {
  if (value.Type() == TVarType::String)
    SetAsStringValue(value.AsString());
  else
    SetAsLargeIntValue(value.AsInteger());
}

// ---- floating point

TFloatField::TFloatField(TComponent* owner) : TField(owner, ftFloat) {}
TFloatField::TFloatField(TComponent* owner, TFieldType dataType) : TField(owner, dataType) {}

double TFloatField::GetAsFloat() const {
  double v = 0;
  return GetData(&v) ? v : 0;
}

std::string TFloatField::GetAsString() const {
  return IsNull() ? std::string() : FloatToStr(GetAsFloat());
}

// A stored NaN or infinity raises EConvertError with the "integer value" message.
int64_t TFloatField::GetAsLargeInt() const {
  return RoundToInteger(*this, GetAsFloat(), [](const TField& f, double v) {
    throw EConvertError(
        Format("%s is not a valid integer value for field '%s'", {FloatToStr(v), f.DisplayName()}));
  });
}

Variant TFloatField::GetAsVariant() const { return Variant(GetAsFloat()); }

// The double is stored unchecked, NaN and infinities included.
void TFloatField::SetAsFloatValue(double value) { SetData(&value); }

// Integers beyond 2^53 in magnitude may not convert to double exactly.
void TFloatField::SetAsLargeIntValue(int64_t value) { SetAsFloatValue(static_cast<double>(value)); }

void TFloatField::SetAsStringValue(std::string_view value) {
  if (Trim(value).empty())
    Clear();
  else
    SetAsFloatValue(StrToFloat(value));
}

void TFloatField::SetAsVariantValue(const Variant& value) {
  if (value.Type() == TVarType::String)
    SetAsStringValue(value.AsString());
  else
    SetAsFloatValue(value.AsFloat());
}

}  // namespace quorvel
