/*
 * Stores text as a fixed-size, zero-terminated buffer in the record, sized from Size and the
 * dataset's MaxCharBytes. Every other type converts through that text: getters parse the stored
 * text, and setters format a value and store it as text.
 */
#include <quorvel/framework/TStringField.h>

#include <cstring>
#include <vector>

#include <quorvel/framework/NumberText.h>
#include <quorvel/framework/TDataSet.h>
#include <quorvel/framework/Text.h>

namespace quorvel {

TStringField::TStringField(TComponent* owner, TFieldType dataType) : TField(owner, dataType) {
  // Default Size 20 gives a DataSize of 21 with 1-byte characters.
  SetSize(20);
}

int TStringField::DataSize() const {
  // Without a dataset each character counts 1 byte; Size 20 with MaxCharBytes 3 gives 61.
  return Size() * (DataSet() ? DataSet()->MaxCharBytes() : 1) + 1;
}

std::string TStringField::GetAsString() const {
  std::vector<char> buffer(DataSize(), 0);
  if (!GetData(buffer.data())) return {};
  // strnlen is capped at size - 1, so a buffer without a zero byte still yields at most DataSize -
  // 1 characters.
  return std::string(buffer.data(), strnlen(buffer.data(), buffer.size() - 1));
}

int64_t TStringField::GetAsLargeInt() const {
  std::string text = GetAsString();
  return text.empty() ? 0 : StrToInt64(text);
}

double TStringField::GetAsFloat() const {
  std::string text = GetAsString();
  return text.empty() ? 0 : StrToFloat(text);
}

TDateTime TStringField::GetAsDateTime() const {
  std::string text = GetAsString();
  return text.empty() ? 0 : StrToDateTime(text);
}

bool TStringField::GetAsBoolean() const {
  // Only the first letter decides: "yes" and " true" give true, "no" gives false; other text, such
  // as "1", is handed to Variant's conversion.
  std::string text = UpperCase(Trim(GetAsString()));
  if (text.empty()) return false;
  if (text[0] == 'T' || text[0] == 'Y') return true;
  if (text[0] == 'F' || text[0] == 'N') return false;
  return Variant(text).AsBoolean();  // raises for text that is no Boolean
}

Variant TStringField::GetAsVariant() const { return Variant(GetAsString()); }

void TStringField::SetAsStringValue(std::string_view value) {
  std::vector<char> buffer(DataSize(), 0);
  // The buffer is zero-filled, so the copy stays terminated; with Size 5 and 1-byte characters,
  // "abcdefgh" is stored as "abcde". Empty text stores an empty string, not null.
  std::memcpy(buffer.data(), value.data(), std::min<size_t>(value.size(), buffer.size() - 1));
  SetData(buffer.data());
}

void TStringField::SetAsLargeIntValue(int64_t value) { SetAsStringValue(std::to_string(value)); }
void TStringField::SetAsFloatValue(double value) { SetAsStringValue(FloatToStr(value)); }
void TStringField::SetAsDateTimeValue(TDateTime value) { SetAsStringValue(DateTimeToStr(value)); }
void TStringField::SetAsBooleanValue(bool value) { SetAsStringValue(value ? "True" : "False"); }
void TStringField::SetAsVariantValue(const Variant& value) { SetAsStringValue(value.AsString()); }

}  // namespace quorvel
