/*
 * Drives the LuaFileManager singleton against small bundles written to disk by the fixture.
 * LoadLogin brings in the file map from lua/all.ab, LoadAll then fetches the other bundles the map
 * names, and GetFileBytes hands out one module's text from its bundle. Loading finishes through
 * callbacks, so the tests step the engine until a flag or counter changes. The last parts check
 * the map parser on its own and a Lua searcher built on GetFileBytes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/Resources.h"
#include "framework/assets/test/BundleFixture.h"
#include "framework/files/LuaFileManager.h"
#include "framework/lua/LuaInterface.h"
#include "framework/test_support/LogCapture.h"

using engine::AssetType;
using ::testing::HasSubstr;
using vastmoor::LuaFileManager;
using vastmoor::testing::BundleAsset;
using vastmoor::testing::BundleFixture;
using vastmoor::testing::LogCapture;

namespace {

const std::string kPrefix = "Assets/Game/Src/LuaTxt/";

// Paths here use slashes while modules are asked for with dots: a/b becomes
// Assets/Game/Src/LuaTxt/a/b.lua.txt, the asset behind module a.b.
BundleAsset source(const std::string& path, const std::string& text) {
  return {kPrefix + path + ".lua.txt", AssetType::TextAsset, text};
}
BundleAsset fileMap(const std::string& json) { return {kPrefix + "LuaFileMap.txt", AssetType::TextAsset, json}; }

// A missing file prints as <null>, so it cannot be mistaken for a file with no text.
std::string textOf(const std::optional<vastmoor::Bytes>& b) { return b ? std::string(b->begin(), b->end()) : "<null>"; }

}  // namespace

class LuaFileManagerTest : public BundleFixture {
 protected:
  // The manager outlives each fixture, so it is reset on both sides of a test: no map, bundle or
  // hand-out carries over.
  LuaFileManagerTest() { LuaFileManager::Instance().ResetForTests(); }
  ~LuaFileManagerTest() override { LuaFileManager::Instance().ResetForTests(); }

  LuaFileManager& lfm() { return LuaFileManager::Instance(); }
  bool login() {
    bool done = false;
    lfm().LoadLogin([&] { done = true; });
    return stepUntil([&] { return done; });
  }
};

// Guards: a source read from the wrong bundle, a second hand-out slipping through, and
// clearing a name never handed out touching anything.
TEST_F(LuaFileManagerTest, SourcesComeFromTheBundleTheMapNames) {
  // Keys "1" and "2" name the bundles, and module keys hold a bundle's number. Both bundles carry
  // a/b with different text, so "return 2" proves that the map's choice was followed.
  writeBundle("lua/all.ab",
              {fileMap(R"({"TotalABNum": "2", "1": "lua/all.ab", "2": "lua/lua_2.ab", "Main": "1", "a.b": "2",
                           "gone": "2"})"),
               source("Main", "print('main')"), source("a/b", "return 1")});
  writeBundle("lua/lua_2.ab", {source("a/b", "return 2")});
  ASSERT_TRUE(login());
  EXPECT_EQ(lfm().bundleNames(), (std::vector<std::string>{"lua/all.ab", "lua/lua_2.ab"}));
  bool all = false;
  lfm().LoadAll([&] { all = true; });
  ASSERT_TRUE(stepUntil([&] { return all; }));
  EXPECT_EQ(lfm().loadedCount(), 2);

  EXPECT_EQ(textOf(lfm().GetFileBytes("a.b")), "return 2");
  EXPECT_EQ(textOf(lfm().GetFileBytes("Main")), "print('main')");
  // a.b is already handed out, so asking again throws until ClearFileAssets releases the name.
  EXPECT_THROW(lfm().GetFileBytes("a.b"), std::runtime_error);
  EXPECT_THROW(lfm().GetFileBytes("not.mapped"), std::runtime_error);
  {
    LogCapture log;
    // gone is mapped to bundle 2, but that bundle has no such asset. This gives an empty result
    // and a log line, whereas a name absent from the map throws.
    EXPECT_FALSE(lfm().GetFileBytes("gone"));
    EXPECT_GT(log.count("LuaFileManager error, no file : " + kPrefix + "gone.lua.txt"), 0u);
  }
  // StartLoading has no map entry either, yet it does not throw: its text is the one
  // engine::Resources holds.
  EXPECT_EQ(textOf(lfm().GetFileBytes("StartLoading")), engine::Resources::loadText("StartLoading").value_or("?"));

  {
    LogCapture log;
    lfm().ClearFileAssets("never.handed");
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(lfm().handedOut().size(), 2u);
    lfm().ClearFileAssets("a.b");
    EXPECT_GT(log.count("unload lua asset->a.b"), 0u);
  }
  EXPECT_EQ(textOf(lfm().GetFileBytes("a.b")), "return 2");
}

// Guards: a map naming one bundle waiting for loads that never start, and a failed bundle
// holding LoadAll up.
TEST_F(LuaFileManagerTest, LoadAllCountsEveryCompletion) {
  struct Case {
    const char* what;
    const char* map;
    // True when the callback must run inside LoadAll itself, before any engine step.
    bool atOnce;
  };
  const std::vector<Case> cases = {
      {"one bundle", R"({"TotalABNum": "1", "1": "lua/all.ab", "Main": "1"})", true},
      {"a bundle missing", R"({"TotalABNum": "3", "1": "lua/all.ab", "2": "lua/lua_2.ab", "3": "lua/none.ab"})", false},
  };
  writeBundle("lua/lua_2.ab", {source("x", "return 'x'")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // all.ab is rewritten for each case, so the copy loaded by the previous case has to go first,
    // along with the manager's record of it.
    engine::AssetBundle::UnloadAllAssetBundles(true);
    lfm().ResetForTests();
    writeBundle("lua/all.ab", {fileMap(c.map)});
    ASSERT_TRUE(login());
    LogCapture log;
    int calls = 0;
    lfm().LoadAll([&] { ++calls; });
    if (c.atOnce) {
      // Login already loaded lua/all.ab, the only bundle named, so nothing is left to wait for and
      // the callback has run by now.
      EXPECT_EQ(calls, 1);
      EXPECT_EQ(lfm().bundles().size(), 1u);
      continue;
    }
    ASSERT_TRUE(stepUntil([&] { return calls > 0; }));
    // Extra steps after the first callback give a wrongly repeated one time to show up in the
    // count.
    steps(3);
    EXPECT_EQ(calls, 1);
    EXPECT_GT(log.count("lua file download error, url="), 0u);
    // The failed bundle keeps an entry with a null value, so it counts as finished. Presence is
    // asserted first because at() throws on an absent key.
    ASSERT_TRUE(lfm().bundles().contains("lua/none.ab"));
    EXPECT_FALSE(lfm().bundles().at("lua/none.ab"));
    EXPECT_TRUE(lfm().bundles().at("lua/lua_2.ab"));
  }
}

// Guards: a broken map crashing or replacing the map read before.
TEST_F(LuaFileManagerTest, BrokenMapKeepsTheEarlierOne) {
  writeBundle("lua/all.ab", {fileMap(R"({"TotalABNum": "1", "1": "lua/all.ab"})")});
  ASSERT_TRUE(login());
  const auto before = lfm().fileMap();
  // Three ways to be broken: text that is not JSON, a count given as a number instead of a string,
  // and an array where an object is needed.
  for (const char* bad : {"{not json", R"({"TotalABNum": 1})", "[]"}) {
    SCOPED_TRACE(bad);
    engine::AssetBundle::UnloadAllAssetBundles(true);
    writeBundle("lua/all.ab", {fileMap(bad)});
    LogCapture log;
    EXPECT_TRUE(login());  // the earlier map still names one bundle
    EXPECT_GT(log.count("JsonException: "), 0u);
    EXPECT_EQ(lfm().fileMap(), before);
  }
}

// Guards against a short map with a huge "TotalABNum" allocating an array of that many names
// (a 40-byte map asked for 40 GB; found by lua_file_map_fuzz).
TEST(LuaFileMapText, BundleNamesComeOnlyFromTheMap) {
  struct Case {
    const char* map;
    std::vector<std::string> names;  // empty: refused
    const char* error;
  };
  // Numbers are looked up from 1 upwards and the first gap refuses the map, so a huge count costs
  // nothing: 2147483647 with only "1" present stops at bundle 2. 99999999999 does not fit a 32-bit
  // int and is reported as not a number.
  const std::vector<Case> cases = {
      {R"({"TotalABNum": "2", "1": "lua/all.ab", "2": "lua/lua_2.ab", "Main": "1"})",
       {"lua/all.ab", "lua/lua_2.ab"},
       ""},
      {R"({"TotalABNum": "0"})", {}, ""},
      {R"({"TotalABNum": "1277777777","": "a/ 2"})",
       {},
       "TotalABNum is 1277777777 but the Lua file map names no bundle 1"},
      {R"({"TotalABNum": "2147483647", "1": "lua/all.ab"})", {}, "names no bundle 2"},
      {R"({"TotalABNum": "99999999999", "1": "lua/all.ab"})", {}, "is not a number"},
      {R"({"TotalABNum": "-1"})", {}, "negative"},
      {R"({"1": "lua/all.ab"})", {}, "no key \"TotalABNum\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    const auto map = LuaFileManager::ParseFileMap(c.map);
    // Rows without error text must be accepted and are compared by names, which lets a count of 0
    // give an empty list without being refused.
    if (*c.error == 0) {
      EXPECT_EQ(LuaFileManager::BundleNamesOf(map), c.names);
      continue;
    }
    try {
      LuaFileManager::BundleNamesOf(map);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

// Guards the split between the two sources of Lua text: require reads the search folders only
// (the framework never calls the Lua bundle reader, and says which folders it tried), while a
// searcher the scripts add over GetFileBytes loads modules from the Lua bundles.
TEST_F(LuaFileManagerTest, LuaBundlesAreReadThroughTheScriptsOwnSearcher) {
  writeBundle("lua/all.ab", {fileMap(R"({"TotalABNum": "2", "1": "lua/all.ab", "2": "lua/lua_2.ab", "a.b": "2"})")});
  writeBundle("lua/lua_2.ab", {source("a/b", "return 2")});
  auto& lua = vastmoor::LuaInterface::Instance();
  lua.ResetForTests();
  lua.Init();
  ASSERT_TRUE(login());
  bool all = false;
  lfm().LoadAll([&] { all = true; });
  ASSERT_TRUE(stepUntil([&] { return all; }));
  std::string err;
  try {
    lua.DoString("require 'a.b'", true);
  } catch (const std::exception& e) {
    err = e.what();
  }
  EXPECT_THAT(err, HasSubstr("no file '" + dir.string() + "/"));
  // No hand-out was recorded, so the failed require never reached GetFileBytes.
  EXPECT_TRUE(lfm().handedOut().empty());
  // The searcher is appended, so the standard ones run first. It returns a loader function when
  // the text is found, or a string that require adds to its error message.
  lua.DoString(R"(
    table.insert(package.searchers, function(name)
      local src = LuaFileManager.Instance:GetFileBytes(name)
      if src then return load(src, "@" .. name) end
      return "\n\tno Lua bundle entry '" .. name .. "'"
    end)
    assert(require('a.b') == 2))",
               true);
  EXPECT_EQ(lfm().handedOut().size(), 1u);
  lua.ResetForTests();
}
