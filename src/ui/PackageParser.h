#pragma once
// Checks a UI package description completely, so that building from it cannot meet a bad
// node later. Throws PackageError naming the package and the problem.
#include <string>

#include <nlohmann/json.hpp>

namespace ui {

// Returns the parsed, checked description; `fallbackName` names the package in errors that
// come before its own name is known.
nlohmann::json ParsePackageDescription(std::string_view text, const std::string& fallbackName);

}  // namespace ui
