/*
 * Scrambles and unscrambles the stored password as a byte stream. Each byte is XORed with the high
 * byte of a 16-bit state, and the state then advances with the scrambled byte. Encrypt and Decrypt
 * therefore feed Advance the same byte, so each undoes the other.
 */
#include "app/PasswordScrambler.h"

#include <quorvel/framework/Exception.h>

namespace selvar {
using namespace quorvel;

namespace {

uint16_t Advance(uint16_t k, unsigned char scrambled) {
  // The sum and the product are taken in 32 bits, and the cast back to 16 bits keeps them modulo
  // 65536.
  return static_cast<uint16_t>((uint32_t{k} + scrambled) * kPasswordMultiplier + kPasswordAddend);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Decrypt(std::string_view data, uint16_t key) {
  std::string result(data);
  uint16_t k = key;
  for (size_t p = 0; p < data.size(); ++p) {
    const auto b = static_cast<unsigned char>(data[p]);
    result[p] = static_cast<char>(b ^ (k >> 8));
    k = Advance(k, b);
  }
  return result;
}

std::string DecryptFromHex(std::string_view hex, uint16_t key) {
  const size_t length = hex.size();
  size_t pairs = length / 2;
  // For example, 7 characters give 3 pairs, which is odd, so 4 pairs are read and the last one is
  // the single character at position 6.
  if (length % 2 == 1 && pairs % 2 == 1) ++pairs;  // length / 2 rounded half to even
  std::string data;
  for (size_t i = 0; i < pairs; ++i) {
    const std::string_view pair = hex.substr(2 * i, 2);
    int value = 0;
    // A pair of one character counts as a single hex digit, giving 0 to 15.
    for (char c : pair) {
      const int digit = HexDigit(c);
      if (digit < 0) throw EConvertError(Format("'%s' is not a valid integer value", {"$" + std::string(pair)}));
      value = value * 16 + digit;
    }
    data += static_cast<char>(value);
  }
  return Decrypt(data, key);
}

std::string Encrypt(std::string_view plain, uint16_t key) {
  std::string result(plain);
  uint16_t k = key;
  for (size_t p = 0; p < plain.size(); ++p) {
    const auto scrambled = static_cast<unsigned char>(static_cast<unsigned char>(plain[p]) ^ (k >> 8));
    result[p] = static_cast<char>(scrambled);
    k = Advance(k, scrambled);
  }
  return result;
}

std::string EncryptToHex(std::string_view plain, uint16_t key) {
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (char c : Encrypt(plain, key)) {
    hex += digits[static_cast<unsigned char>(c) >> 4];
    hex += digits[static_cast<unsigned char>(c) & 0xF];
  }
  return hex;
}

}  // namespace selvar
