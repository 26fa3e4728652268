// The parameter-token scanner over any statement text. A text it accepts comes back with each
// ":name" as "?" and nothing else changed but a line end after a -- comment at its end, so
// scanning the result again finds no token and changes nothing; a text it refuses is refused
// with the token error alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <quorvel/odbc/EQuorvel.h>
#include <quorvel/odbc/ParamTokens.h>

using namespace quorvel;

namespace {
void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "param_token_fuzzer: %s\n", what);
  std::abort();
}

bool IsName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
          c == '@' || c == '_'))
      return false;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view sql(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> names;
  std::string sent;
  try {
    sent = TranslateParamTokens(sql, names);
  } catch (const EQuorvel& e) {
    Require(std::string_view(e.what()) == "Invalid parameter token in SQL statement.",
            "another error than the token error");
    return 0;
  }
  size_t nameChars = 0;
  for (const std::string& name : names) {
    Require(IsName(name), "a name that is empty or holds other characters");
    nameChars += name.size();
  }
  const size_t grown = sent.size() + nameChars - sql.size();
  Require(grown == 0 || (grown == 1 && sent.back() == '\n'), "more changed than the tokens");
  std::vector<std::string> again;
  Require(TranslateParamTokens(sent, again) == sent && again.empty(),
          "the translated text changes when translated again");
  return 0;
}
