#pragma once
// The kinds of field a dataset can hold. The codes are fixed: 0 to 29 in this order.
#include <string>

namespace quorvel {

enum TFieldType : unsigned char {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet
};

inline constexpr int kFieldTypeCount = ftDataSet + 1;

// The type's name as error messages show it: the enumerator without "ft" ("String",
// "SmallInt", "DateTime").
std::string FieldTypeName(TFieldType type);

// Blob kinds: their values travel through blob streams, not through field buffers.
bool IsBlobType(TFieldType type);

// True when a field of type `field` may be bound to data of type `data`: both hold their
// values in the same native encoding (the same type, or character/fixed character, float/
// currency, integer/auto-increment, or two blob kinds).
bool FieldTypesCompatible(TFieldType field, TFieldType data);

}  // namespace quorvel
