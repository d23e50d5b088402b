#pragma once
// Test helper: an engine and a Lua state with the Engine and UI tables open.
#include <string>

#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "framework/luaapi/LuaApi.h"
#include "luabind/State.h"

namespace vastmoor::testing {

class LuaExportTest : public ::testing::Test {
 protected:
  LuaExportTest() {
    engine::Application::reset();
    engine::Input::resetCurrent();
    OpenEngineLuaApi(lua);
  }
  ~LuaExportTest() override {
    engine::Application::reset();
    engine::Input::resetCurrent();
  }

  void run(const std::string& code) { lua.run(code, "=test"); }
  template <class T>
  T eval(const std::string& code) {
    auto v = lua.eval<T>(code, "=test");
    EXPECT_TRUE(v.has_value()) << code;
    return v.value_or(T{});
  }
  // The message of the Lua error the code raises.
  std::string errorOf(const std::string& code) {
    try {
      lua.run(code, "=test");
    } catch (const luabind::Error& e) {
      return e.what();
    }
    return "<no error>";
  }

  engine::Engine engine;
  luabind::State lua;
};

}  // namespace vastmoor::testing
