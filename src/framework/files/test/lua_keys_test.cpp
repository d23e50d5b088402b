/*
 * Checks where the Lua file keys come from: built-in defaults, environment variables over them,
 * and setters over both. LuaKeys holds process-wide state, so each test keeps an EnvGuard for its
 * whole body to undo what it changed. A value put in with setenv is checked after reload(), which
 * reads the environment again.
 */
#include "framework/files/LuaKeys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace vastmoor {
namespace {

struct EnvGuard {
  EnvGuard() { clear(); }
  ~EnvGuard() {
    clear();
    // Runs after clear(), so the values this test loaded or set are dropped and the next test
    // starts from the defaults.
    LuaKeys::reload();
  }
  static void clear() {
    unsetenv(LuaKeys::kKeyVariable);
    unsetenv(LuaKeys::kXXTeaSignVariable);
    unsetenv(LuaKeys::kXXTeaKeyVariable);
  }
};

// Guards the shared defaults the packer and the client must agree on.
TEST(LuaKeys, DefaultsWhenEnvironmentIsUnset) {
  EnvGuard env;
  setenv(LuaKeys::kKeyVariable, "", 1);
  LuaKeys::reload();
  EXPECT_EQ(LuaKeys::key(), toBytes("Vm7!qR2#tK9pX"));
  EXPECT_EQ(LuaKeys::kLen(), 13);
  EXPECT_EQ(LuaKeys::xxteaSign(), toBytes("quorin"));
  EXPECT_EQ(LuaKeys::xxteaKey(), toBytes("517_tolmar-846"));
}

// Guards the overrides: environment first, setters over it, reload back to the environment.
TEST(LuaKeys, EnvironmentAndSettersOverride) {
  EnvGuard env;
  setenv(LuaKeys::kKeyVariable, "another-key", 1);
  setenv(LuaKeys::kXXTeaSignVariable, "SIG", 1);
  setenv(LuaKeys::kXXTeaKeyVariable, "k2", 1);
  LuaKeys::reload();
  EXPECT_EQ(LuaKeys::key(), toBytes("another-key"));
  EXPECT_EQ(LuaKeys::kLen(), 11);
  EXPECT_EQ(LuaKeys::xxteaSign(), toBytes("SIG"));
  EXPECT_EQ(LuaKeys::xxteaKey(), toBytes("k2"));

  LuaKeys::setKey(toBytes("x"));
  LuaKeys::setXXTeaSign({});
  LuaKeys::setXXTeaKey(toBytes("k3"));
  EXPECT_EQ(LuaKeys::key(), toBytes("x"));
  EXPECT_TRUE(LuaKeys::xxteaSign().empty());
  EXPECT_EQ(LuaKeys::xxteaKey(), toBytes("k3"));
  // An empty key is refused before it replaces anything, so x stays in force.
  EXPECT_THROW(LuaKeys::setKey({}), std::invalid_argument);
  EXPECT_EQ(LuaKeys::key(), toBytes("x"));

  LuaKeys::reload();
  EXPECT_EQ(LuaKeys::key(), toBytes("another-key"));
}

}  // namespace
}  // namespace vastmoor
