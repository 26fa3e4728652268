#pragma once
// UTF-16LE <-> UTF-8 for byte strings, tolerant of bad input.
#include <string>
#include <string_view>

namespace selvar::platform {

// Little-endian UTF-16 bytes to UTF-8. An unpaired surrogate or a trailing odd byte becomes
// U+FFFD. NUL units are kept.
std::string Utf16leToUtf8(std::string_view bytes);

// UTF-8 to little-endian UTF-16 bytes. An invalid sequence becomes U+FFFD.
std::string Utf8ToUtf16le(std::string_view text);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values above
// U+10FFFF).
bool IsValidUtf8(std::string_view bytes);

}  // namespace selvar::platform
