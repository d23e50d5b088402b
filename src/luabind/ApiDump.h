#pragma once
// Writes the export description: lua-language-server annotations (one comment-only .lua file per
// global class, enumeration or namespace, "globals.lua" for global functions) and "api.md".

#include <string>

namespace luabind {

class State;

// Throws luabind::Error when the folder or a file cannot be written.
void writeApiDump(const State& state, const std::string& dir);

}  // namespace luabind
