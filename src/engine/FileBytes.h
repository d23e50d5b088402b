#pragma once
// Whole-file reads for the engine's loaders: one open, read to the end (a file that grows
// meanwhile is read to its new end), EINTR retried, the reason kept on failure.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace engine {

// Null when the file cannot be opened or read (a folder included), with the reason in `error`.
std::optional<std::vector<std::uint8_t>> readFileBytes(const std::filesystem::path& path, std::error_code& error);
std::optional<std::string> readFileText(const std::filesystem::path& path, std::error_code& error);

}  // namespace engine
