#pragma once
// Conversion between 8-bit Windows/DOS code pages and UTF-8 (the system's text encoding).
#include <string>
#include <string_view>

namespace selvar::platform {

// HP Roman-8 has no Windows or DOS code page number; it goes by IBM's number for it.
constexpr int kHpRoman8 = 1051;

// Converts bytes in the given code page (1250, 1252, 852, 437, kHpRoman8, ..., 65001 for UTF-8) to
// UTF-8. Bytes that the code page does not define become U+FFFD. Never throws for bad input;
// an unknown code page throws std::invalid_argument.
std::string ToUtf8(std::string_view bytes, int codePage);

// Converts UTF-8 text to the code page. Characters it cannot represent become '?'; invalid
// UTF-8 sequences too. An unknown code page throws std::invalid_argument.
std::string FromUtf8(std::string_view text, int codePage);

// True when iconv knows the code page on this system.
bool CodePageSupported(int codePage);

// The character set of the process's locale as iconv names it (nl_langinfo(CODESET) after
// setlocale); "UTF-8" for the plain C locale, whose narrow API passes bytes through.
std::string LocaleCodeset();

// UTF-8 text in the locale's character set: the encoding that drivers expect of text passed
// through unixODBC's narrow API. Characters the set lacks become '?'.
std::string Utf8ToLocale(std::string_view text);

}  // namespace selvar::platform
