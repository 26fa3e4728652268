#pragma once
// Blob fields: DataSize 0; the value is read and written through the dataset's
// CreateBlobStream. IsNull asks GetFieldData with no buffer.
#include <quorvel/framework/TField.h>

namespace quorvel {

class TBlobField : public TField {
 public:
  // `dataType` is one of the blob kinds (ftBlob, ftGraphic, ftFmtMemo, ftParadoxOle, ...).
  explicit TBlobField(TComponent* owner = nullptr, TFieldType dataType = ftBlob);
  int DataSize() const override { return 0; }

 protected:
  std::string GetAsString() const override;                // the whole value
  Variant GetAsVariant() const override;                   // bytes (a memo: a string)
  void SetAsStringValue(std::string_view value) override;  // replaces the value
  void SetAsVariantValue(const Variant& value) override;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(TComponent* owner = nullptr) : TBlobField(owner, ftMemo) {}
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(TComponent* owner = nullptr) : TBlobField(owner, ftGraphic) {}
};

}  // namespace quorvel
