#pragma once
// The stored form of the database password: the bytes run through a keyed stream scrambler,
// written as hexadecimal text, one pair per byte.
#include <cstdint>
#include <string>
#include <string_view>

namespace selvar {

inline constexpr uint16_t kPasswordStartKey = 41627;
inline constexpr uint16_t kPasswordMultiplier = 38519;
inline constexpr uint16_t kPasswordAddend = 30517;

// Scrambled bytes to plain bytes: each byte XOR the high byte of the state, and the state
// advances with the scrambled byte (k := (k + b) * multiplier + addend, modulo 65536).
std::string Decrypt(std::string_view data, uint16_t key);

// Hexadecimal text (either case) to bytes, then Decrypt. The text holds length / 2 pairs
// rounded half to even, so an odd length either drops its last character (5 -> 2 pairs) or
// takes it as a pair of its own (3 -> 2 pairs). A pair that is not hexadecimal raises
// EConvertError "'$<pair>' is not a valid integer value".
std::string DecryptFromHex(std::string_view hex, uint16_t key);

// The inverse of Decrypt: plain bytes to scrambled bytes.
std::string Encrypt(std::string_view plain, uint16_t key);
// Encrypt, as upper-case hexadecimal text.
std::string EncryptToHex(std::string_view plain, uint16_t key);

}  // namespace selvar
