#pragma once
// Character data: Size bytes of text followed by a zero byte (DataSize = Size + 1).
#include "framework/TField.h"

class TStringField : public TField {
 public:
  // `dataType` is ftString or ftFixedChar.
  explicit TStringField(TComponent* owner = nullptr, TFieldType dataType = ftString);
  int DataSize() const override { return Size() + 1; }

 protected:
  std::string GetAsString() const override;
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  TDateTime GetAsDateTime() const override;
  bool GetAsBoolean() const override;
  Variant GetAsVariant() const override;
  // Text longer than Size is cut at Size bytes.
  void SetAsStringValue(std::string_view value) override;
  void SetAsLargeIntValue(int64_t value) override;
  void SetAsFloatValue(double value) override;
  void SetAsDateTimeValue(TDateTime value) override;
  void SetAsBooleanValue(bool value) override;
  void SetAsVariantValue(const Variant& value) override;
};
