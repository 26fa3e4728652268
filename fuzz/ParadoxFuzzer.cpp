// Feeds arbitrary bytes to the Paradox table reader as a table file; a table it accepts is
// dumped whole, every value of every row decoded.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

#include "companytable/ParadoxDump.h"
#include "companytable/ParadoxTable.h"
#include <quorvel/framework/Exception.h>

using namespace quorvel;
using namespace selvar;

namespace {

class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NullBuffer buffer;
  std::ostream out(&buffer);
  try {
    const ParadoxTable table =
        ParadoxTable::Parse(std::string(reinterpret_cast<const char*>(data), size), "fuzz.db");
    const int codePage = ParadoxTextCodePage(table);
    DumpParadoxInfo(out, table, codePage);
    DumpParadoxCsv(out, table, codePage);
  } catch (const EDatabaseError&) {
  }
  return 0;
}
