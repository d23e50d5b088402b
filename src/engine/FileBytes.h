#pragma once
// Whole-file reads for the engine's loaders: one open, read to the end (a file that grows
// meanwhile is read to its new end), EINTR retried, the reason kept on failure.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace engine {

// Paths that begin with "jar:" name entries of the application package (as the Android shell
// hands them out); the host that can read its package installs the reader. It is called from
// loader threads too, so it must be safe to call concurrently.
using PackageFileReader = std::function<std::optional<std::string>(const std::string& jarPath)>;
void setPackageFileReader(PackageFileReader reader);  // an empty one removes it
bool isPackagePath(std::string_view path);

// Null when the file cannot be opened or read (a folder included), with the reason in `error`.
// A "jar:" path is read through the package reader: a missing entry, or no reader, is ENOENT.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path, std::error_code& error);
std::optional<std::string> readFileText(const std::filesystem::path& path, std::error_code& error);

}  // namespace engine
