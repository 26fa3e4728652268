#pragma once
// Language drivers of Paradox tables: the sort-order name stored at the end of the header
// and the code page it implies.
#include <cstdint>
#include <string_view>

namespace selvar {

// Code page assumed for the text of a table that does not say which one it uses (Paradox 3
// tables, and tables whose code-page word is zero under a driver this list does not know):
// the DOS code page of the Central European systems this tool serves.
constexpr int kDefaultTableCodePage = 852;

// The code page of a language driver, found by name without regard to case; 0 when the
// name is unknown or the driver's character set has no code page number.
int LanguageDriverCodePage(std::string_view name);

struct LanguageDriver {
  const char* name;
  uint8_t sortOrder;  // the header byte at 0x29; 0 where the driver's value is not known
};

// A driver for writing a table in this code page ("ansislov" for 1250, "slovene" for 852, ...);
// "ascii" for a code page without a driver of its own.
LanguageDriver LanguageDriverForCodePage(int codePage);

}  // namespace selvar
