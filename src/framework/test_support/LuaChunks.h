#pragma once
// Test helper: runs chunks (named "=test") on a fixture's Lua state and reports what they
// return or raise. A fixture derives from it and hands it its state.
#include <string>

#include <gtest/gtest.h>

#include "luabind/State.h"

namespace vastmoor::testing {

class LuaChunks {
 public:
  // The state may be a member the fixture constructs after this base: it is only kept here.
  explicit LuaChunks(luabind::State& state) : state_(state) {}

  void run(const std::string& code) { state_.run(code, "=test"); }
  template <class T>
  T eval(const std::string& code) {
    auto v = state_.eval<T>(code, "=test");
    EXPECT_TRUE(v.has_value()) << code;
    return v.value_or(T{});
  }
  // The message of the Lua error the code raises, or "<no error>".
  std::string errorOf(const std::string& code) {
    try {
      state_.run(code, "=test");
    } catch (const luabind::Error& e) {
      return e.what();
    }
    return "<no error>";
  }

 private:
  luabind::State& state_;
};

}  // namespace vastmoor::testing
