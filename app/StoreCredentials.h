#pragma once
// Writing the database credentials, the one place that writes registry values: UserName and
// the scrambled Password (upper-case hexadecimal text) into SOFTWARE\Norvent\SQL of
// HKEY_LOCAL_MACHINE, creating the key when it is missing.
#include <string_view>

namespace selvar {

// Longest password the stored form holds, in bytes.
inline constexpr size_t kMaxPasswordBytes = 255;

// Text in code page 1250. Raises Exception with a message for the administrator: an empty
// user name, a password longer than kMaxPasswordBytes, a hive file that cannot be written.
void StoreCredentials(std::string_view userName, std::string_view password);

}  // namespace selvar
