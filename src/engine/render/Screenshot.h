#pragma once
// The screen as drawn so far, written as a PNG file.
#include <string>

namespace engine::render {
// False, with the reason in `error`, when the file cannot be written.
bool WriteScreenshot(const std::string& path, std::string& error);
}  // namespace engine::render
