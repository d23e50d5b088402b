#pragma once
// Where the binding reports Lua errors it caught (callbacks, maintenance). Default: stderr.

#include <functional>
#include <string_view>

namespace luabind {

void setErrorLogger(std::function<void(std::string_view)> logger);
void logError(std::string_view message);

}  // namespace luabind
