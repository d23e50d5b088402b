// Guards the UI loader pieces: GameLoader fetching texture files through the search paths (and
// "jar" paths without "file://"), UiLuaUtil's extensions from Lua, and the forest configuration text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/render/Texture.h"
#include "framework/assets/GameLoader.h"
#include "framework/assets/WriteForestCfgLua.h"
#include "framework/boot/TaskProxy.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/luaapi/test/ToolboxFixture.h"
#include "framework/net/C_WebRequest.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/StepUntil.h"
#include "ui/UIObjectFactory.h"
#include "ui/UIPackage.h"

namespace vastmoor::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Builds a PNG in memory, with no temporary file: every byte of the w * h * 4 RGBA buffer is 200,
// rows are w * 4 bytes apart, and the encoder's callback appends each encoded chunk to `out`.
// png(6, 3) therefore encodes 72 bytes of pixels.
std::string png(int w, int h) {
  std::vector<unsigned char> rgba(static_cast<size_t>(w * h * 4), 200);
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

class UiLoaderTest : public ToolboxTest {
 protected:
  // The static state is reset before the loader is installed, so what an earlier test left cannot
  // leak in. The process id in the folder name keeps test processes that run side by side apart.
  // The cache entry stands in for a search: its key is the loader's prePath "texture/" plus the
  // url "hero.png".
  UiLoaderTest() {
    TaskProxy::ResetForTests();
    C_WebRequest::ResetForTests();
    FunctionUtil::IsUseAB = true;
    dir = fs::temp_directory_path() / ("vm_uiloader_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "hero.png", std::ios::binary) << png(6, 3);
    FileUtil::_cachePath["texture/hero.png"] = (dir / "hero.png").string();
    ui::UIObjectFactory::Clear();
    InstallGameLoader();
  }
  // The factory, path cache, requests and task proxy are process-wide, so they are emptied again
  // for whichever test runs next; the cache is cleared whole because tests add keys of their own.
  ~UiLoaderTest() override {
    ui::UIObjectFactory::Clear();
    FileUtil::_cachePath.clear();
    fs::remove_all(dir);
    C_WebRequest::ResetForTests();
    TaskProxy::ResetForTests();
  }
  // The cast gives null for any other loader type, and EXPECT_TRUE only records that, so a caller
  // can still receive null.
  std::shared_ptr<GameLoader> loader() {
    auto o = std::dynamic_pointer_cast<GameLoader>(ui::UIObjectFactory::NewObject(ui::ObjectType::Loader));
    EXPECT_TRUE(o) << "every loader the toolkit makes is a GameLoader";
    return o;
  }
  fs::path dir;
};

// Fault: an external image not looked up through the search paths, or not shown once fetched.
TEST_F(UiLoaderTest, LoadsATextureFileFoundThroughTheSearchPaths) {
  GameDebug::DEBUG = true;
  LogCapture cap;
  auto l = loader();
  ASSERT_TRUE(l);
  EXPECT_EQ(l->prePath, "texture/");
  EXPECT_FALSE(l->autoFree);
  l->setUrl("hero.png");
  // Counted before any engine step, so setUrl itself must resolve the path and start the fetch,
  // exactly once.
  EXPECT_EQ(cap.count("]loadexternal=file://" + (dir / "hero.png").string()), 1u)
      << ::testing::PrintToString(cap.texts());
  // The fetch ends in a later frame, so frames are stepped until the texture shows. ASSERT stops
  // the test on a timeout, since the lines below dereference the texture.
  ASSERT_TRUE(StepUntil(
      engine, [&] { return l->texture() != nullptr; }, Seconds(10)));
  EXPECT_EQ(l->texture()->width, 6);
  EXPECT_EQ(l->texture()->height, 3);
  EXPECT_EQ(l->texture()->name, "hero.png");
  // The pointer form of any_cast gives null on a type mismatch instead of throwing; the check
  // after it covers both a wrong type and a handle whose texture is already gone.
  auto* ref = std::any_cast<engine::Ref<engine::Texture>>(&l->texture()->native);
  ASSERT_TRUE(ref && *ref);
  EXPECT_EQ((*ref)->name(), "hero.png");
  EXPECT_FALSE(l->loadFailed());
  // Letting go of it keeps the texture unless autoFree.
  engine::Ref<engine::Texture> kept = *ref;
  // An empty url makes the loader let go. The step after it gives a deferred destruction time to
  // happen, so `kept` still testing true means the texture really stayed.
  l->setUrl("");
  engine.step();
  EXPECT_TRUE(kept);
}

// Fault: a loader with autoFree leaking the textures it lets go of.
TEST_F(UiLoaderTest, AutoFreeDisposesTheTexture) {
  auto l = loader();
  l->autoFree = true;
  l->setUrl("hero.png");
  ASSERT_TRUE(StepUntil(
      engine, [&] { return l->texture() != nullptr; }, Seconds(10)));
  // Both handles are taken while the loader still shows the texture, because after setUrl("") it
  // no longer leads to them. The engine handle tests false once its object is destroyed, and the
  // shared `nt` stays readable for disposed().
  engine::Ref<engine::Texture> t = *std::any_cast<engine::Ref<engine::Texture>>(&l->texture()->native);
  auto nt = l->texture();
  l->setUrl("");
  engine.step();
  EXPECT_FALSE(t);
  EXPECT_TRUE(nt->disposed());
}

// Fault: a loader disposed while its texture was on its way keeping or showing it.
TEST_F(UiLoaderTest, ATextureArrivingAfterDisposeIsDestroyed) {
  auto l = loader();
  l->setUrl("hero.png");
  // No step has run since setUrl, so the fetch is still under way here. The 20 frames that follow
  // are a fixed count because there is no event to wait for when nothing should appear.
  l->Dispose();
  for (int i = 0; i < 20; ++i) engine.step();
  EXPECT_FALSE(l->texture());
}

// Fault: "jar" paths requested with "file://" in front, or loose paths without it.
TEST_F(UiLoaderTest, JarPathsGoWithoutTheFilePrefix) {
  auto l = loader();
  struct Case {
    std::string resolved, requested;
  } cases[] = {
      {"jar:file:///data/app/base.apk!/assets/texture/a.png", "jar:file:///data/app/base.apk!/assets/texture/a.png"},
      {"/data/user/texture/a.png", "file:///data/user/texture/a.png"},
  };
  for (const auto& c : cases) {
    FileUtil::_cachePath["texture/a.png"] = c.resolved;
    EXPECT_EQ(l->ExternalPath("a.png"), c.requested);
  }
  // prePath is read at each call, so the lookup key changes from "texture/a.png" to "icons/a.png"
  // on the same loader.
  l->prePath = "icons/";
  FileUtil::_cachePath["icons/a.png"] = "/x/icons/a.png";
  EXPECT_EQ(l->ExternalPath("a.png"), "file:///x/icons/a.png");
}

// Fault: UiLuaUtil not building the item as the base type, or not calling the function once built.
TEST_F(UiLoaderTest, UiLuaUtilFromLua) {
  ui::UIPackage::AddPackage(std::string_view(R"({"name": "Ext", "items": [
    {"name": "Panel", "type": "component", "width": 100, "height": 50,
     "children": [{"type": "text", "name": "label", "text": "hi", "width": 80, "height": 20}]}]})"),
                            "Ext");
  // The extension is set before CreateObject because it takes effect while the item is built. The
  // assert inside the function shows that the children exist by the time it is called. `calls`,
  // `built` and `panel` are globals so that the later chunks can read them.
  run(R"(
    calls = 0
    UiLuaUtil.SetExtension(UI.UIPackage.GetItemURL("Ext", "Panel"), GLuaComponent, function(c)
      calls = calls + 1
      built = c
      assert(c:GetChild("label") ~= nil)
    end)
    panel = UI.UIPackage.CreateObject("Ext", "Panel")
  )");
  EXPECT_EQ(eval<int>("return calls"), 1);
  EXPECT_TRUE(check("panel ~= nil and built ~= nil and built:GetChild('label') ~= nil"));
  // Setting the same item again replaces the first function. Its error is collected in luaErrors
  // and does not reach CreateObject, which still returns the panel.
  run(R"(
    UiLuaUtil.SetExtension(UI.UIPackage.GetItemURL("Ext", "Panel"), GLuaComponent, function(c) error("extend boom") end)
    again = UI.UIPackage.CreateObject("Ext", "Panel")
  )");
  EXPECT_TRUE(check("again ~= nil"));
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("extend boom"));
  EXPECT_THAT(errorOf("UiLuaUtil.SetExtension('ui://x', Engine.Vector3, function() end)"),
              HasSubstr("baseType must be"));
  run(R"(
    local c = UI.GComponent.New and UI.GComponent.New() or nil
    if c then UiLuaUtil.SetExtendFunc(c, function() end) end
    local l = GameLoader
    assert(l ~= nil)
  )");
  // The fixture's destructor does not remove packages, so the test takes its own out.
  ui::UIPackage::RemovePackage("Ext");
}

// Fault: cell keys rounded the wrong way for negative or inexact positions.
TEST(WriteForestCfgLuaKeys, CellKeys) {
  // The expected keys equal ceil(x / grid) * 10000 + ceil(z / grid). For (3.2, -0.5) with grid 2
  // that is 2 * 10000 + 0 = 20000; for (-3, -3) both parts round up to -1, giving -10001. A
  // position exactly on a border stays in the lower cell: 4 / 2 is 2, while 4.01 / 2 rounds up to
  // 3.
  struct Case {
    float x, z;
    int grid, key;
  } cases[] = {
      {3.2f, -0.5f, 2, 20000}, {1, 1, 2, 10001},    {0, 0, 2, 0},        {4, 4, 2, 20002},
      {4.01f, 4, 2, 30002},    {-3, -3, 2, -10001}, {-0.5f, 2.5f, 3, 1}, {10, -7, 5, 20000 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(WriteForestCfgLua::CellKey(c.x, c.z, c.grid), c.key) << c.x << "," << c.z;
}

// Fault: the forest text not grouped by cell in order of first appearance, or not in its exact form.
TEST_F(UiLoaderTest, ForestConfigurationText) {
  auto* root = engine::GameObject::Create("Forest");
  auto* tool = root->AddComponent<WriteForestCfgLua>();
  EXPECT_EQ(tool->BuildText(), "local ForestSceneCfg =\n{\n}\nreturn ForestSceneCfg");
  EXPECT_EQ(tool->grid, 2);
  auto child = [&](const char* name, engine::Vector3 p, float scale) {
    auto* g = engine::GameObject::Create(name);
    g->transform()->SetParent(root->transform());
    g->transform()->setPosition(p);
    g->transform()->setLocalScale({scale, scale, scale});
  };
  child("Pine (1)", {3.2f, 0, -0.5f}, 1);
  child("Rock", {1, 0.25f, 1}, 1.5f);
  // x = 3.9 gives 2 and z = -1 gives 0, so this child joins the first pine in cell 20000 although
  // the rock was added between them. The names lose everything from the space on, so both rows
  // read "Pine".
  child("Pine (2)", {3.9f, 0, -1}, 2);
  EXPECT_EQ(tool->BuildText(),
            "local ForestSceneCfg =\n{"
            "\n   [20000] = {{\"Pine\",3.2,0,-0.5,0,0,0,1},{\"Pine\",3.9,0,-1,0,0,0,2}},"
            "\n   [10001] = {{\"Rock\",1,0.25,1,0,0,0,1.5}}"
            "\n}\nreturn ForestSceneCfg");
  ASSERT_EQ(tool->objDict.size(), 2u);
  EXPECT_EQ(tool->objDict[20000].size(), 2u);
}

// Fault: Start not writing the file where the scripts' sources live, or a missing folder crashing.
TEST_F(UiLoaderTest, StartWritesTheFileUnderTheWorkingFolder) {
  const auto before = fs::current_path();
  // Start writes to a path relative to the working folder, so the test moves into its own folder
  // and moves back before the destructor deletes it.
  fs::current_path(dir);
  {
    LogCapture cap;
    engine::GameObject::Create("Forest")->AddComponent<WriteForestCfgLua>();
    engine.step();
    EXPECT_EQ(cap.count("WriteForestCfgLua: cannot create "), 1u);
  }
  const fs::path folder = dir / "Assets/Game/Src/Lua/App/Config";
  fs::create_directories(folder);
  // The old text is longer than the new one, so a write that failed to truncate would leave a tail
  // and break the comparison below.
  std::ofstream(folder / "ForestSceneCfg.lua") << "old text that is longer than the new one, all of it";
  auto* root = engine::GameObject::Create("Forest");
  // Kept inactive until the child and the grid are set, so that Start sees the finished setup.
  root->SetActive(false);
  auto* g = engine::GameObject::Create("Tree A");
  g->transform()->SetParent(root->transform());
  root->AddComponent<WriteForestCfgLua>()->grid = 4;
  root->SetActive(true);
  engine.step();
  fs::current_path(before);
  std::ifstream in(folder / "ForestSceneCfg.lua", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "local ForestSceneCfg =\n{\n   [0] = {{\"Tree\",0,0,0,0,0,0,1}}\n}\nreturn ForestSceneCfg");
}

}  // namespace
}  // namespace vastmoor::testing
