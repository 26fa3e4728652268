// Hive files are untrusted bytes: parsing, lookups and edits must hold for any input.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/RegFile.h"

using namespace selvar;

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Norvent\\SQL";
  RegFile file(bytes);
  file.KeyExists(key);
  for (const char* name : {"UserName", "Password", ""}) file.FindValue(key, name);

  if (!file.Editable()) {
    Check(!file.CreateKey(key + "\\New") && file.Bytes() == bytes);
    return 0;
  }
  // A new key only adds bytes at the end; a set value reads back as set.
  RegFile edited(bytes);
  Check(edited.CreateKey(key + "\\New"));
  Check(edited.Bytes().compare(0, bytes.size(), bytes) == 0);
  Check(edited.KeyExists(key + "\\New"));
  const RegistryValue password{REG_SZ, std::string("0A1B2C\0", 7)};
  Check(edited.SetValue(key, "Password", password));
  const RegistryValue* read = edited.FindValue(key, "password");
  Check(read && read->type == REG_SZ && read->data == password.data);
  Check(RegFile(edited.Bytes()).FindValue(key, "Password") != nullptr);
  return 0;
}
