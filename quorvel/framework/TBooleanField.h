#pragma once
// Boolean: 16-bit, 0 False, anything else True. Text "True"/"False" (also "T", "F", "Y",
// "N", "Yes", "No", in any case); empty text clears.
#include <quorvel/framework/TField.h>

namespace quorvel {

class TBooleanField : public TField {
 public:
  explicit TBooleanField(TComponent* owner = nullptr);
  int DataSize() const override { return 2; }

 protected:
  std::string GetAsString() const override;
  bool GetAsBoolean() const override;
  Variant GetAsVariant() const override;
  void SetAsStringValue(std::string_view value) override;
  void SetAsBooleanValue(bool value) override;
  void SetAsVariantValue(const Variant& value) override;
};

}  // namespace quorvel
