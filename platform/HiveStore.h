#pragma once
// Reading and rewriting a hive file. Writers take an exclusive lock on the file's folder,
// read the file again, and replace it atomically (temporary file, then rename), so that
// concurrent writers do not lose each other's keys and readers never see half a file.
#include <filesystem>
#include <functional>

#include "platform/RegFile.h"
#include "platform/Registry.h"

namespace selvar::platform {

// A missing file (or a missing folder on the way) is an empty hive.
RegResult ReadHive(const std::filesystem::path& file, RegFile& hive);

// Runs `edit` on the current content and writes the result when it changed. `edit` returns
// false when it cannot make its change; the file then stays as it was.
RegResult EditHive(const std::filesystem::path& file, const std::function<bool(RegFile&)>& edit);

}  // namespace selvar::platform
