/*
 * Reads and writes a blob field's whole value through a stream from its dataset, after checking
 * that the field has a dataset and that the dataset is active. The Variant forms go through the
 * string forms.
 */
#include <quorvel/framework/TBlobFields.h>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/TDataSet.h>

namespace quorvel {

TBlobField::TBlobField(TComponent* owner, TFieldType dataType) : TField(owner, dataType) {}

std::string TBlobField::GetAsString() const {
  if (!DataSet()) throw EDatabaseError(Format("Field '%s' has no dataset", {DisplayName()}));
  DataSet()->CheckActive();
  // CreateBlobStream takes a non-const field. A null stream reads as empty text.
  auto stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  return stream ? stream->ReadAll() : std::string();
}

Variant TBlobField::GetAsVariant() const {
  std::string bytes = GetAsString();
  // Memo data becomes a text Variant, and the other kinds a byte Variant.
  return DataType() == ftMemo ? Variant(std::move(bytes)) : Variant::FromBytes(std::move(bytes));
}

void TBlobField::SetAsStringValue(std::string_view value) {
  if (!DataSet()) throw EDatabaseError(Format("Field '%s' has no dataset", {DisplayName()}));
  DataSet()->CheckActive();
  CheckWritable();
  auto stream = DataSet()->CreateBlobStream(this, bmWrite);
  if (!stream) AccessError("Blob");
  stream->WriteAll(std::string(value));
}

void TBlobField::SetAsVariantValue(const Variant& value) { SetAsStringValue(value.AsString()); }

}  // namespace quorvel
