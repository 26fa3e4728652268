/*
 * Converts binary field values to and from strings. A fixed field stores exactly Size bytes. A
 * varying field stores a 2-byte length and then up to Size bytes. Both directions go through a
 * zero-filled scratch buffer handed to GetData or SetData.
 */
#include <quorvel/framework/TBytesFields.h>

#include <cstring>
#include <vector>

namespace quorvel {

TBytesField::TBytesField(TComponent* owner) : TField(owner, ftBytes) { SetSize(16); }
TBytesField::TBytesField(TComponent* owner, TFieldType dataType) : TField(owner, dataType) {
  SetSize(16);
}

// A varying field of Size 16 takes 18 bytes: two for the length, then the data.
int TBytesField::DataSize() const { return DataType() == ftVarBytes ? Size() + 2 : Size(); }

std::string TBytesField::GetAsString() const {
  std::vector<char> buffer(DataSize() + 1, 0);
  // When GetData reports no data, the result is an empty string.
  if (!GetData(buffer.data())) return {};
  if (DataType() != ftVarBytes) return std::string(buffer.data(), Size());
  uint16_t length;
  std::memcpy(&length, buffer.data(), 2);
  // The stored length is capped at Size, so a larger length never reads past the data.
  return std::string(buffer.data() + 2, std::min<int>(length, Size()));
}

Variant TBytesField::GetAsVariant() const { return Variant::FromBytes(GetAsString()); }

void TBytesField::SetAsStringValue(std::string_view value) {
  std::vector<char> buffer(DataSize() + 1, 0);
  const size_t n = std::min<size_t>(value.size(), Size());
  if (DataType() == ftVarBytes) {
    uint16_t length = static_cast<uint16_t>(n);
    std::memcpy(buffer.data(), &length, 2);
    std::memcpy(buffer.data() + 2, value.data(), n);
  } else {
    std::memcpy(buffer.data(), value.data(), n);
  }
  SetData(buffer.data());
}

void TBytesField::SetAsVariantValue(const Variant& value) { SetAsStringValue(value.AsString()); }

}  // namespace quorvel
