/*
 * Holds the one settings registry object and reads string values from it, falling back to a
 * default.
 */
#include "app/RegistryHandling.h"

#include "app/TRegistry.h"

namespace selvar {

TRegistry& SettingsRegistry() {
  // The object is on the heap and never deleted, so it stays usable during static destruction.
  static TRegistry* const registry = new TRegistry;
  return *registry;
}

namespace {
// Makes the registry object at unit initialisation.
[[maybe_unused]] TRegistry& initialised = SettingsRegistry();
}  // namespace

std::string ReadRegistryString(TRegistry& registry, std::string_view keyPath, std::string_view valueName,
                               std::string_view defaultValue) {
  std::string result(defaultValue);
  // Closes whatever key an earlier operation left open before `keyPath` is opened.
  registry.CloseKey();
  try {
    if (registry.OpenKey(keyPath, false) && registry.ValueExists(valueName)) result = registry.ReadString(valueName);
  } catch (const std::exception&) {
    // Every read failure leaves the default.
  }
  return result;
}

std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName, std::string_view defaultValue) {
  return ReadRegistryString(SettingsRegistry(), keyPath, valueName, defaultValue);
}

}  // namespace selvar
