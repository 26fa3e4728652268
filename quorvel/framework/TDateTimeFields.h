#pragma once
// Date and time fields (see DateTimeEncoding.h):
//   TDateField      32-bit TTimeStamp.Date; a written time of day is dropped
//   TTimeField      32-bit TTimeStamp.Time; a written date is dropped (reads on 1899-12-30)
//   TDateTimeField  double, milliseconds since the start of year 1
// Text in the forms of DateTimeToStr; empty text clears.
#include <quorvel/framework/TField.h>

namespace quorvel {

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TComponent* owner = nullptr);
  int DataSize() const override;

 protected:
  TDateTimeField(TComponent* owner, TFieldType dataType);
  std::string GetAsString() const override;
  double GetAsFloat() const override;
  TDateTime GetAsDateTime() const override;
  Variant GetAsVariant() const override;
  void SetAsStringValue(std::string_view value) override;
  void SetAsFloatValue(double value) override;
  void SetAsDateTimeValue(TDateTime value) override;
  void SetAsVariantValue(const Variant& value) override;
};

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(TComponent* owner = nullptr) : TDateTimeField(owner, ftDate) {}
};

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(TComponent* owner = nullptr) : TDateTimeField(owner, ftTime) {}
};

}  // namespace quorvel
