// selvar-pxdump [--info] [--codepage N] FILE: a Paradox table's header facts, or its rows
// as CSV on standard output.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "companytable/ParadoxDump.h"
#include "companytable/ParadoxTable.h"
#include <quorvel/framework/Exception.h>
#include "platform/CodePage.h"

using namespace quorvel;
using namespace selvar;

namespace {

// Prints the usage text to standard error; the 2 it returns is the exit status for a wrong command
// line.
int Usage() {
  std::cerr << "usage: selvar-pxdump [--info] [--codepage N] FILE\n"
               "  without --info: the rows as CSV (UTF-8, first line the field names)\n"
               "  --info: version, code page, block size, row count and fields\n"
               "  --codepage N: read the text in code page N instead of the table's own\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool info = false;
  // 0 stands for no --codepage and is passed on as it is to ParadoxTextCodePage.
  int codePage = 0;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--info") {
      info = true;
    } else if (arg == "--codepage" && i + 1 < argc) {
      codePage = std::atoi(argv[++i]);
      // atoi gives 0 for text that is not a number, so such text is refused along with code pages
      // the platform cannot convert.
      if (codePage <= 0 || !platform::CodePageSupported(codePage)) {
        std::cerr << "selvar-pxdump: unknown code page " << argv[i] << "\n";
        return 2;
      }
    } else if (arg == "-h" || arg == "--help") {
      Usage();
      return 0;
    } else if (arg.starts_with("-") || !path.empty()) {
      return Usage();
    } else {
      path = arg;
    }
  }
  if (path.empty()) return Usage();
  try {
    const ParadoxTable table = ParadoxTable::Load(path);
    const int textCodePage = ParadoxTextCodePage(table, codePage);
    if (info)
      DumpParadoxInfo(std::cout, table, textCodePage);
    else
      DumpParadoxCsv(std::cout, table, textCodePage);
    // Flushing and then testing the stream reports a failed write with exit status 1 instead of
    // ending with 0.
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "selvar-pxdump: cannot write the output\n";
      return 1;
    }
  } catch (const Exception& e) {
    std::cerr << "selvar-pxdump: " << e.Message() << "\n";
    return 1;
  }
  return 0;
}
