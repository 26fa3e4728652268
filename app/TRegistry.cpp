/*
 * Keeps one current key on a chosen hive: OpenKey and a change of hive close the previous key
 * first, and value reads go only to that current key. CreateKey works beside the current key, and
 * on failure it names the level that failed and any problem found with the hive's file.
 */
#include "app/TRegistry.h"

namespace selvar {

void TRegistry::SetRootKey(platform::RegistryHive hive) {
  // For the same hive, the open key stays open.
  if (hive == rootKey_) return;
  CloseKey();
  rootKey_ = hive;
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  CloseKey();
  platform::RegistryKey opened;
  const platform::RegResult result = canCreate ? platform::RegistryKey::Create(rootKey_, key, opened)
                                               : platform::RegistryKey::Open(rootKey_, key, opened);
  if (result != platform::RegResult::Success) return false;
  currentKey_ = std::move(opened);
  return true;
}

void TRegistry::CreateKey(std::string_view key) {
  platform::RegistryKey created;
  if (platform::RegistryKey::Create(rootKey_, key, created) == platform::RegResult::Success) return;
  while (key.ends_with('\\')) key.remove_suffix(1);
  const size_t slash = key.rfind('\\');
  const std::string level(slash == std::string_view::npos ? key : key.substr(slash + 1));
  // The registry layer's message, then what is wrong with the hive's file.
  const std::string problem = platform::HiveFileProblem(rootKey_);
  throw ERegistryException(Format("Failed to create key %s", {level}) + (problem.empty() ? "" : " (" + problem + ")"));
}

void TRegistry::CloseKey() { currentKey_.Close(); }

bool TRegistry::ValueExists(std::string_view name) const {
  platform::RegistryValue value;
  return currentKey_.QueryValue(name, value) == platform::RegResult::Success;
}

std::string TRegistry::ReadString(std::string_view name) const {
  platform::RegistryValue value;
  if (currentKey_.QueryValue(name, value) != platform::RegResult::Success)
    throw ERegistryException(Format("Failed to get data for '%s'", {std::string(name)}));
  if (value.type != platform::REG_SZ && value.type != platform::REG_EXPAND_SZ)
    throw ERegistryException(Format("Invalid data type for '%s'", {std::string(name)}));
  // For data of size 0, find returns npos and substr yields the empty string; otherwise the text
  // ends at the first NUL.
  return value.data.substr(0, value.data.find('\0'));
}

}  // namespace selvar
