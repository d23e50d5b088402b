#pragma once
// File helpers of the packer steps.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/assets/BundleError.h"

namespace engine::packfiles {

Bytes read(const std::filesystem::path& p);
void write(const std::filesystem::path& p, const Bytes& b);
// Every regular file below dir, relative, with "/" separators, sorted.
std::vector<std::string> list(const std::filesystem::path& dir);
// A relative path that stays inside its folder.
bool safeRelative(const std::string& p);
// Refuses a missing source, an output inside the source, an output that cannot be made.
void checkFolders(const std::filesystem::path& src, const std::filesystem::path& dst);

}  // namespace engine::packfiles
