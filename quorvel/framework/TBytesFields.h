#pragma once
// Binary data of a fixed size: TBytesField holds Size bytes; TVarBytesField a 16-bit
// length followed by up to Size bytes (DataSize = Size + 2). AsString gives the bytes.
#include <quorvel/framework/TField.h>

namespace quorvel {

class TBytesField : public TField {
 public:
  explicit TBytesField(TComponent* owner = nullptr);
  int DataSize() const override;

 protected:
  TBytesField(TComponent* owner, TFieldType dataType);
  std::string GetAsString() const override;
  Variant GetAsVariant() const override;
  // Shorter values are padded with zero bytes (fixed) or keep their length (varying);
  // longer ones are cut at Size.
  void SetAsStringValue(std::string_view value) override;
  void SetAsVariantValue(const Variant& value) override;
};

class TVarBytesField : public TBytesField {
 public:
  explicit TVarBytesField(TComponent* owner = nullptr) : TBytesField(owner, ftVarBytes) {}
};

}  // namespace quorvel
