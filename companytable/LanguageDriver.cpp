/*
 * Maps language driver names to code pages and back through one table searched from the top.
 * Because the search stops at the first match, the table's order decides which driver is written
 * for a code page.
 */
#include "companytable/LanguageDriver.h"

#include <quorvel/framework/Text.h>

#include "platform/CodePage.h"

namespace selvar {
using namespace quorvel;

namespace {

struct Entry {
  const char* name;
  int codePage;
  uint8_t sortOrder;
};

// Preferred driver of a code page first; "ascii" serves both 437 and 850.
constexpr Entry kDrivers[] = {
    {"ascii", 437, 0x00},     {"intl", 437, 0xB7},      {"nordan40", 865, 0xE6},
    {"DBWINUS0", 1252, 0x4C}, {"ANSIINTL", 1252, 0x62}, {"ANSII850", 1252, 0x11},
    {"china", 936, 0x03},     {"ansislov", 1250, 0x00}, {"anczech", 1250, 0x00},
    {"anpolish", 1250, 0x00}, {"anhundc", 1250, 0x00},  {"slovene", 852, 0x00},
    {"czech", 852, 0x00},     {"polish", 852, 0x00},    {"hun852dc", 852, 0x00},
    {"DB852CZ0", 852, 0x00},  {"db852po0", 852, 0x00},  {"db852sl0", 852, 0x00},
    {"BLROM800", platform::kHpRoman8, 0x14},
};

}  // namespace

int LanguageDriverCodePage(std::string_view name) {
  // The match ignores case, so "ansiintl" finds the "ANSIINTL" entry and gives 1252.
  for (const Entry& e : kDrivers)
    if (SameText(name, e.name)) return e.codePage;
  return 0;
}

LanguageDriver LanguageDriverForCodePage(int codePage) {
  for (const Entry& e : kDrivers)
    if (e.codePage == codePage) return {e.name, e.sortOrder};
  // A code page with no entry, 0 included, falls back to "ascii" with sort order 0.
  return {"ascii", 0x00};
}

}  // namespace selvar
