/*
 * Names the field types and sorts them into groups that share a native encoding. FieldTypeName
 * indexes a name table by type code. FieldTypesCompatible maps both types to one representative
 * code and compares the results.
 */
#include <quorvel/framework/TFieldType.h>

namespace quorvel {

namespace {
// Names in type-code order. The array length ties this table to the number of codes.
const char* const kNames[kFieldTypeCount] = {
    "Unknown",    "String",     "SmallInt", "Integer",     "Word",      "Boolean",
    "Float",      "Currency",   "BCD",      "Date",        "Time",      "DateTime",
    "Bytes",      "VarBytes",   "AutoInc",  "Blob",        "Memo",      "Graphic",
    "FmtMemo",    "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor",    "FixedChar",
    "WideString", "Largeint",   "ADT",      "Array",       "Reference", "DataSet"};

// Types that share a native encoding map to one representative.
TFieldType EncodingOf(TFieldType type) {
  switch (type) {
    case ftFixedChar:
      return ftString;
    case ftCurrency:
      return ftFloat;
    case ftAutoInc:
      return ftInteger;
    default:
      // Every blob kind maps to ftBlob, so any two blob kinds count as compatible.
      return IsBlobType(type) ? ftBlob : type;
  }
}
}  // namespace

std::string FieldTypeName(TFieldType type) {
  // TFieldType is unsigned, so only the upper bound needs a check. A code of 30 or more reads as
  // "Unknown".
  return type < kFieldTypeCount ? kNames[type] : "Unknown";
}

bool IsBlobType(TFieldType type) {
  switch (type) {
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
      return true;
    default:
      return false;
  }
}

bool FieldTypesCompatible(TFieldType field, TFieldType data) {
  // For example, an ftCurrency field over ftFloat data maps to ftFloat on both sides and is
  // accepted.
  return EncodingOf(field) == EncodingOf(data);
}

}  // namespace quorvel
