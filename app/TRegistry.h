#pragma once
// The registry accessor: a root hive and at most one open key. Key paths go from the hive's
// root; a leading backslash is allowed. Names and text are 8-bit, code page 1250.
#include <string>
#include <string_view>

#include <quorvel/framework/Exception.h>
#include "platform/Registry.h"

namespace selvar {
using namespace quorvel;

class ERegistryException : public Exception {
 public:
  using Exception::Exception;
};

class TRegistry {
 public:
  // HKEY_CURRENT_USER, no key open.
  TRegistry() = default;

  platform::RegistryHive RootKey() const { return rootKey_; }
  // Closes the open key when the hive changes.
  void SetRootKey(platform::RegistryHive hive);

  // Closes the open key, then opens `key` (creating it first when `canCreate`). False when
  // that fails; no key is open then.
  bool OpenKey(std::string_view key, bool canCreate);
  // Creates `key` and every missing level above it; the open key stays as it is. Raises
  // ERegistryException "Failed to create key %s", naming the key's own level.
  void CreateKey(std::string_view key);
  void CloseKey();
  bool HasCurrentKey() const { return currentKey_.IsOpen(); }
  // Path of the open key from the root, without leading backslash.
  const std::string& CurrentPath() const { return currentKey_.Path(); }

  // Values of the open key; false or raised ERegistryException when no key is open.
  bool ValueExists(std::string_view name) const;
  // A string or expandable string value, not expanded: empty for data of size 0, else the
  // bytes up to the first NUL. Raises ERegistryException for a missing value or another type.
  std::string ReadString(std::string_view name) const;

 private:
  platform::RegistryHive rootKey_ = platform::RegistryHive::CurrentUser;
  platform::RegistryKey currentKey_;
};

}  // namespace selvar
