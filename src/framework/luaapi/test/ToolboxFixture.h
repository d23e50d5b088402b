#pragma once
// Test helper: the camera test engine with everything the client exports to Lua, a capture of
// the errors callbacks raise, and a clean toolbox (fields, hooks) before and after.
#include <string>
#include <vector>

#include "framework/camera/test/CameraFixture.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/luaapi/FunctionUtilHooks.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/test_support/LuaChunks.h"
#include "luabind/Log.h"
#include "luabind/State.h"

namespace vastmoor::testing {

class ToolboxTest : public CameraTest, protected LuaChunks {
 protected:
  ToolboxTest() : LuaChunks(lua) {
    FunctionUtil::ResetForTests();
    FunctionUtilHooks::reset();
    luabind::setErrorLogger([this](std::string_view m) { luaErrors.emplace_back(m); });
    OpenLuaApi(lua);
    run("function near(a, b, eps) return math.abs(a - b) <= (eps or 1e-4) end");
  }
  ~ToolboxTest() override {
    luabind::setErrorLogger(nullptr);
    FunctionUtilHooks::reset();
    FunctionUtil::ResetForTests();
  }
  bool check(const std::string& condition) { return eval<bool>("return " + condition); }

  std::vector<std::string> luaErrors;
  luabind::State lua;
};

}  // namespace vastmoor::testing
