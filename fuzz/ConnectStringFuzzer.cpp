// Connection-string values and the splitter. Any bytes quoted by ConnectStringValue (or as an
// attribute line by ConnectStringAttribute) read back by ParseConnectString as the same value,
// alone and between other attributes. Any text the splitter accepts, written out again from
// its attributes, splits into the same attributes; what it refuses raises EQuorvel.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/odbc/ConnectStringValue.h>
#include <quorvel/odbc/EQuorvel.h>

using namespace quorvel;

namespace {
void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "connect_string_fuzzer: %s\n", what);
  std::abort();
}

bool Same(const std::vector<TConnectAttribute>& a, const std::vector<TConnectAttribute>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].keyword != b[i].keyword || a[i].value != b[i].value) return false;
  return true;
}

void CheckValue(std::string_view value) {
  const std::string quoted = ConnectStringValue(value);
  const auto alone = ParseConnectString("PWD=" + quoted);
  Require(alone.size() == 1 && alone[0].keyword == "PWD" && alone[0].value == value,
          "a quoted value does not read back alone");
  const auto among = ParseConnectString("DSN=x; PWD =" + quoted + ";UID=u;");
  Require(among.size() == 3 && among[1].keyword == "PWD" && among[1].value == value &&
              among[2].value == "u",
          "a quoted value does not read back between other attributes");
  const auto line = ParseConnectString(ConnectStringAttribute("DATABASE=" + std::string(value)));
  Require(line.size() == 1 && line[0].value == value, "an attribute line does not read back");
}

void CheckText(std::string_view text) {
  std::vector<TConnectAttribute> attributes;
  try {
    attributes = ParseConnectString(text);
  } catch (const EQuorvel&) {
    return;
  }
  std::string written;
  for (const TConnectAttribute& a : attributes)
    written += a.keyword + "=" + ConnectStringValue(a.value) + ";";
  Require(Same(ParseConnectString(written), attributes),
          "a split text written out again splits otherwise");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckValue(bytes);
  CheckText(bytes);
  return 0;
}
