#pragma once
// Number fields and their encodings in a record buffer:
//   TSmallintField  16-bit signed        TWordField      16-bit unsigned
//   TIntegerField   32-bit signed        TAutoIncField   32-bit signed
//   TLargeintField  64-bit signed
//   TFloatField, TCurrencyField, TBCDField: 64-bit IEEE double
// Writing a number outside the field's range raises the range error; empty text clears.
#include <quorvel/framework/TField.h>

namespace quorvel {

class TIntegerField : public TField {
 public:
  explicit TIntegerField(TComponent* owner = nullptr);
  int DataSize() const override;

 protected:
  TIntegerField(TComponent* owner, TFieldType dataType);
  std::string GetAsString() const override;
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Variant GetAsVariant() const override;
  void SetAsStringValue(std::string_view value) override;
  void SetAsLargeIntValue(int64_t value) override;
  void SetAsFloatValue(double value) override;  // rounded to the nearest integer
  void SetAsVariantValue(const Variant& value) override;

 private:
  int64_t MinValue() const;
  int64_t MaxValue() const;
};

class TSmallintField : public TIntegerField {
 public:
  explicit TSmallintField(TComponent* owner = nullptr) : TIntegerField(owner, ftSmallint) {}
};

class TWordField : public TIntegerField {
 public:
  explicit TWordField(TComponent* owner = nullptr) : TIntegerField(owner, ftWord) {}
};

class TAutoIncField : public TIntegerField {
 public:
  explicit TAutoIncField(TComponent* owner = nullptr) : TIntegerField(owner, ftAutoInc) {}
};

class TLargeintField : public TField {
 public:
  explicit TLargeintField(TComponent* owner = nullptr);
  int DataSize() const override { return 8; }

 protected:
  std::string GetAsString() const override;
  int64_t GetAsLargeInt() const override;
  double GetAsFloat() const override;
  Variant GetAsVariant() const override;
  void SetAsStringValue(std::string_view value) override;
  void SetAsLargeIntValue(int64_t value) override;
  void SetAsFloatValue(double value) override;
  void SetAsVariantValue(const Variant& value) override;
};

class TFloatField : public TField {
 public:
  explicit TFloatField(TComponent* owner = nullptr);
  int DataSize() const override { return 8; }

 protected:
  TFloatField(TComponent* owner, TFieldType dataType);
  std::string GetAsString() const override;  // up to 15 significant digits, "." as separator
  int64_t GetAsLargeInt() const override;    // rounded
  double GetAsFloat() const override;
  Variant GetAsVariant() const override;
  void SetAsStringValue(std::string_view value) override;
  void SetAsLargeIntValue(int64_t value) override;
  void SetAsFloatValue(double value) override;
  void SetAsVariantValue(const Variant& value) override;
};

class TCurrencyField : public TFloatField {
 public:
  explicit TCurrencyField(TComponent* owner = nullptr) : TFloatField(owner, ftCurrency) {}
};

// Decimal numbers travel as a double as well.
class TBCDField : public TFloatField {
 public:
  explicit TBCDField(TComponent* owner = nullptr) : TFloatField(owner, ftBCD) {}
};

}  // namespace quorvel
