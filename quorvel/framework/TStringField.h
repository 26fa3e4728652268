#pragma once
// Character data: Size characters of text followed by a zero byte. A character takes the
// dataset's MaxCharBytes, so DataSize = Size * MaxCharBytes + 1 (Size + 1 for 8-bit text).
#include <quorvel/framework/TField.h>

namespace quorvel {

class TStringField : public TField {
 public:
  // `dataType` is ftString or ftFixedChar.
  explicit TStringField(TComponent* owner = nullptr, TFieldType dataType = ftString);
  int DataSize() const override;

 protected:
  std::string GetAsString() const override;
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  TDateTime GetAsDateTime() const override;
  bool GetAsBoolean() const override;
  Variant GetAsVariant() const override;
  // Text longer than the field holds is cut at DataSize - 1 bytes.
  void SetAsStringValue(std::string_view value) override;
  void SetAsLargeIntValue(int64_t value) override;
  void SetAsFloatValue(double value) override;
  void SetAsDateTimeValue(TDateTime value) override;
  void SetAsBooleanValue(bool value) override;
  void SetAsVariantValue(const Variant& value) override;
};

}  // namespace quorvel
