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
