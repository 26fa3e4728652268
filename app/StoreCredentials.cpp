/*
 * Checks the user name and the password's length, then creates or opens the credentials key under
 * HKEY_LOCAL_MACHINE and writes the two string values, with the password scrambled to hexadecimal
 * by EncryptToHex. A failure at any step becomes one Exception that names the hive's file.
 */
#include "app/StoreCredentials.h"

#include <string>

#include "app/PasswordScrambler.h"
#include <quorvel/framework/Exception.h>
#include "platform/Registry.h"

namespace selvar {
using namespace quorvel;

void StoreCredentials(std::string_view userName, std::string_view password) {
  using platform::RegistryHive;
  if (userName.empty()) throw Exception("The user name is empty.");
  if (password.size() > kMaxPasswordBytes)
    throw Exception(Format("The password is longer than %d bytes.", {std::to_string(kMaxPasswordBytes)}));
  const std::string file = platform::HiveFile(RegistryHive::LocalMachine).string();
  platform::RegistryKey key;
  // The && chain stops at the first failing call, so a key that cannot be created skips both
  // writes.
  bool ok = platform::RegistryKey::Create(RegistryHive::LocalMachine, "SOFTWARE\\Norvent\\SQL", key) ==
            platform::RegResult::Success;
  // The appended '\0' stores the terminating NUL as part of the REG_SZ data.
  ok = ok && key.SetValue("UserName", {platform::REG_SZ, std::string(userName) + '\0'}) == platform::RegResult::Success;
  ok = ok && key.SetValue("Password", {platform::REG_SZ, EncryptToHex(password, kPasswordStartKey) + '\0'}) ==
                 platform::RegResult::Success;
  if (!ok) throw Exception("Cannot write the registry file " + file + ".");
}

}  // namespace selvar
