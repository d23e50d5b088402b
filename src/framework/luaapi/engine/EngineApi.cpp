#include "framework/luaapi/LuaApi.h"
#include "luabind/State.h"

namespace vastmoor {

// The Engine and UI tables; their classes are registered by the files beside this one.
void OpenEngineLuaApi(luabind::State& /*state*/) {}

}  // namespace vastmoor
