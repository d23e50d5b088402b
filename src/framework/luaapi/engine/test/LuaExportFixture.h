#pragma once
// Test helper: an engine and a Lua state with the Engine and UI tables open.
#include <string>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/test_support/LuaChunks.h"
#include "luabind/State.h"

namespace vastmoor::testing {

class LuaExportTest : public ::testing::Test, protected LuaChunks {
 protected:
  LuaExportTest() : LuaChunks(lua) {
    engine::Application::reset();
    engine::Input::resetCurrent();
    OpenEngineLuaApi(lua);
  }
  ~LuaExportTest() override {
    engine::Application::reset();
    engine::Input::resetCurrent();
  }

  engine::Engine engine;
  luabind::State lua;
};

}  // namespace vastmoor::testing
