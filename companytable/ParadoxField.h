#pragma once
// A column of a Paradox table as its header describes it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace selvar {

// Field type codes of the header's field descriptors.
namespace pxtype {
constexpr uint8_t Alpha = 0x01;
constexpr uint8_t Date = 0x02;
constexpr uint8_t Short = 0x03;
constexpr uint8_t Long = 0x04;
constexpr uint8_t Money = 0x05;
constexpr uint8_t Number = 0x06;
constexpr uint8_t Logical = 0x09;
constexpr uint8_t Memo = 0x0C;
constexpr uint8_t Binary = 0x0D;
constexpr uint8_t FmtMemo = 0x0E;
constexpr uint8_t Ole = 0x0F;
constexpr uint8_t Graphic = 0x10;
constexpr uint8_t Time = 0x14;
constexpr uint8_t Timestamp = 0x15;
constexpr uint8_t AutoInc = 0x16;
constexpr uint8_t Bcd = 0x17;
constexpr uint8_t Bytes = 0x18;
}  // namespace pxtype

struct ParadoxField {
  std::string name;    // raw bytes in the table's code page
  uint8_t type = 0;    // pxtype code
  uint8_t size = 0;    // the descriptor's size byte (decimal places for BCD)
  size_t width = 0;    // bytes the field takes in each record
  size_t offset = 0;   // from the start of the record
};

// The letter Paradox shows for a type ('A', 'N', '$', ...); '?' for a code it does not know.
char ParadoxTypeLetter(uint8_t type);

// The type code for a letter; 0 when the letter names no type.
uint8_t ParadoxTypeFromLetter(char letter);

// Bytes a field of this type and descriptor size occupies in a record. Unknown types are
// taken to be as wide as their size byte.
size_t ParadoxFieldWidth(uint8_t type, uint8_t size);

// "A30", "N", "#2": the type letter, with the size where it is not implied by the type.
std::string ParadoxTypeText(uint8_t type, uint8_t size);

}  // namespace selvar
