#pragma once
// The settings unit: the process's one registry object and the read-with-default.
#include <string>
#include <string_view>

namespace selvar {

class TRegistry;

// Created when the unit initialises, before any window, and never freed. It starts in
// HKEY_CURRENT_USER; the first credentials read switches it to HKEY_LOCAL_MACHINE for good.
TRegistry& SettingsRegistry();

// One string value of the registry's current hive, or `defaultValue` when the key or the
// value is missing or anything goes wrong. An existing empty value gives the empty text. The
// key stays open until the next operation on the registry.
std::string ReadRegistryString(TRegistry& registry, std::string_view keyPath, std::string_view valueName,
                               std::string_view defaultValue);
// The same on SettingsRegistry().
std::string ReadRegistryString(std::string_view keyPath, std::string_view valueName, std::string_view defaultValue);

}  // namespace selvar
