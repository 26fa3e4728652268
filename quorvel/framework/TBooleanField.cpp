/*
 * Stores a boolean as a 16-bit integer through GetData and SetData, and maps text and Variants
 * onto it.
 */
#include <quorvel/framework/TBooleanField.h>

#include <quorvel/framework/Exception.h>
#include <quorvel/framework/Text.h>

namespace quorvel {

TBooleanField::TBooleanField(TComponent* owner) : TField(owner, ftBoolean) {}

bool TBooleanField::GetAsBoolean() const {
  int16_t v = 0;
  // When GetData yields no value, the result is False.
  return GetData(&v) && v != 0;
}

std::string TBooleanField::GetAsString() const {
  // A null field shows as empty text, not as False.
  if (IsNull()) return {};
  return GetAsBoolean() ? "True" : "False";
}

Variant TBooleanField::GetAsVariant() const { return Variant(GetAsBoolean()); }

void TBooleanField::SetAsBooleanValue(bool value) {
  int16_t v = value ? 1 : 0;
  SetData(&v);
}

void TBooleanField::SetAsStringValue(std::string_view value) {
  // Blanks and case are dropped before matching. The error message still quotes the text as given.
  std::string text = UpperCase(Trim(value));
  if (text.empty()) {
    Clear();
  } else if (text == "T" || text == "TRUE" || text == "Y" || text == "YES") {
    SetAsBooleanValue(true);
  } else if (text == "F" || text == "FALSE" || text == "N" || text == "NO") {
    SetAsBooleanValue(false);
  } else {
    throw EConvertError(Format("'%s' is not a valid boolean value", {std::string(value)}));
  }
}

void TBooleanField::SetAsVariantValue(const Variant& value) {
  // String Variants go through the text rules, so "No" sets False. Other types use AsBoolean.
  if (value.Type() == TVarType::String)
    SetAsStringValue(value.AsString());
  else
    SetAsBooleanValue(value.AsBoolean());
}

}  // namespace quorvel
