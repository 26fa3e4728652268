/*
 * Describes field types through one table holding each type code, its display letter and its fixed
 * width, searched linearly by the lookups here. Width 0 in the table means the descriptor's size
 * byte gives the width, as for alpha and memo-like types.
 */
#include "companytable/ParadoxField.h"

namespace selvar {

namespace {

struct TypeInfo {
  uint8_t code;
  char letter;
  uint8_t fixedWidth;  // 0: the width is the size byte
};

// BCD has a fixed width of 17 bytes while its size byte holds the decimal places.
constexpr TypeInfo kTypes[] = {
    {pxtype::Alpha, 'A', 0},     {pxtype::Date, 'D', 4},      {pxtype::Short, 'S', 2},
    {pxtype::Long, 'I', 4},      {pxtype::Money, '$', 8},     {pxtype::Number, 'N', 8},
    {pxtype::Logical, 'L', 1},   {pxtype::Memo, 'M', 0},      {pxtype::Binary, 'B', 0},
    {pxtype::FmtMemo, 'F', 0},   {pxtype::Ole, 'O', 0},       {pxtype::Graphic, 'G', 0},
    {pxtype::Time, 'T', 4},      {pxtype::Timestamp, '@', 8}, {pxtype::AutoInc, '+', 4},
    {pxtype::Bcd, '#', 17},      {pxtype::Bytes, 'Y', 0},
};

const TypeInfo* Find(uint8_t type) {
  for (const TypeInfo& t : kTypes)
    if (t.code == type) return &t;
  return nullptr;
}

}  // namespace

char ParadoxTypeLetter(uint8_t type) {
  const TypeInfo* t = Find(type);
  return t ? t->letter : '?';
}

uint8_t ParadoxTypeFromLetter(char letter) {
  // Only ASCII lowercase is raised, so 'n' finds Number.
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 32);
  for (const TypeInfo& t : kTypes)
    if (t.letter == letter) return t.code;
  return 0;
}

size_t ParadoxFieldWidth(uint8_t type, uint8_t size) {
  const TypeInfo* t = Find(type);
  // An alpha field of size 30 takes 30 bytes; a Long takes 4 whatever its size byte holds.
  return (t && t->fixedWidth) ? t->fixedWidth : size;
}

std::string ParadoxTypeText(uint8_t type, uint8_t size) {
  const TypeInfo* t = Find(type);
  if (!t) return "?" + std::to_string(type) + ":" + std::to_string(size);
  std::string text(1, t->letter);
  // Alpha size 30 gives "A30" and Number gives "N"; BCD shows its decimal places, as in "#2",
  // although its width is fixed.
  if (t->fixedWidth == 0 || type == pxtype::Bcd) text += std::to_string(size);
  return text;
}

}  // namespace selvar
