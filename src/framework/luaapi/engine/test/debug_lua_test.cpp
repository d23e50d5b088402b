#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;

struct DebugLua : LuaExportTest {
  DebugLua() { OpenDiagLuaApi(lua); }
};

// Guards against a raising __tostring jumping over the C++ frames of a log function.
TEST_F(DebugLua, RaisingToStringBecomesALuaError) {
  run("bad = setmetatable({}, {__tostring = function() error('boom') end})");
  for (const char* call : {"Engine.Debug.Log(bad)", "Engine.Debug.LogError(bad)", "Engine.Debug.Assert(false, bad)",
                           "Engine.Debug.LogException(bad)", "GameDebug.Log(bad)", "GameDebug.LogWarning(bad)"})
    EXPECT_THAT(errorOf(call), HasSubstr("boom")) << call;
  EXPECT_EQ(eval<std::string>("return tostring(1)"), "1");  // the state stays usable
}

}  // namespace
}  // namespace vastmoor::testing
