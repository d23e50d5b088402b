#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "framework/assets/test/BundleFixture.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/LuaChunks.h"
#include "luabind/State.h"

using engine::AssetType;
using vastmoor::testing::BundleFixture;

class AssetsLuaTest : public BundleFixture, protected vastmoor::testing::LuaChunks {
 protected:
  AssetsLuaTest() : LuaChunks(lua) {
    vastmoor::OpenEngineLuaApi(lua);
    vastmoor::OpenAssetsLuaApi(lua);
    vastmoor::OpenLuaFileManagerLuaApi(lua);
  }
  ~AssetsLuaTest() override { vastmoor::ABManager::UsedFilesPath = "E:\\allFiles.txt"; }
  luabind::State lua;
};

// Guards: the scripts' calls not reaching the manager, or bundles and text assets not
// crossing into callbacks as usable objects.
TEST_F(AssetsLuaTest, ScriptsLoadBundlesAndAssets) {
  writeManifest({{"text/hello.ab", {}}});
  writeTextBundle("text/hello.ab", {"Assets/hello.txt"});
  loadManifest();
  run(R"(
    ABManager.LoadBundle("text/hello.ab", function(ab) names = ab:GetAllAssetNames() end)
    ABManager.Instance:LoadSingleObject("text/hello.ab", "Assets/hello.txt", function(t) text = t.text end)
    ABManager.LoadBundle("text/hello.ab", function() error("boom") end)
  )");
  ASSERT_TRUE(stepUntil([&] { return eval<bool>("return text ~= nil"); }));
  EXPECT_EQ(eval<std::string>("return text"), "text of Assets/hello.txt");
  EXPECT_EQ(eval<std::string>("return names[1]"), "Assets/hello.txt");
  EXPECT_TRUE(eval<bool>("return ABManager.GetAssetBundle('Text/Hello.ab') ~= nil"));
  run("ABManager.DisposeResObj('text/hello.ab', 'Assets/hello.txt')");
  EXPECT_TRUE(abm().assets().empty());
}

// Guards: the used-file list not written sorted, one name a line, where the setting says.
TEST_F(AssetsLuaTest, UsedFilesAreDumpedWhereTheSettingSays) {
  const auto out = dir / "used.txt";
  vastmoor::ABManager::UsedFilesPath = out.string();
  run("ABManager.Instance.usedAbFiles = {'b.ab', 'a.ab', 'c.ab'} ABManager.DumpAllUsedFiles(true)");
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "a.ab\nb.ab\nc.ab\n");
}

// Guards: binary assets losing bytes on their way to the scripts (`.bytes` hands the
// asset's own buffer to Lua), and a load failing on a manifest cycle leaving the scripts'
// callback unanswered.
TEST_F(AssetsLuaTest, ScriptsReadBinaryBytesAndSeeFailedLoadsAsNil) {
  writeManifest({{"bin.ab", {}}, {"x.ab", {"y.ab"}}, {"y.ab", {"x.ab"}}});
  writeBundle("bin.ab", {{"Assets/b.bytes", AssetType::TextAsset, std::string("a\0b\xff", 4)}});
  writeTextBundle("x.ab");
  writeTextBundle("y.ab");
  loadManifest();
  vastmoor::testing::LogCapture log;
  run(R"(
    ABManager.LoadSingleObject("bin.ab", "Assets/b.bytes", function(t)
      local b = t.bytes
      got = { #b, b:byte(1), b:byte(2), b:byte(3), b:byte(4), t.text == b }
    end)
    ABManager.LoadBundle("x.ab", function(ab) cycle = (ab == nil) end)
  )");
  ASSERT_TRUE(stepUntil([&] { return eval<bool>("return got ~= nil and cycle ~= nil"); }));
  EXPECT_EQ(eval<std::string>("return table.concat({got[1], got[2], got[3], got[4], got[5]}, ',')"), "4,97,0,98,255");
  EXPECT_TRUE(eval<bool>("return got[6]"));
  EXPECT_TRUE(eval<bool>("return cycle"));
  EXPECT_EQ(log.count("dependency cycle x.ab -> y.ab -> x.ab"), 1u);
}
