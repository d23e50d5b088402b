// FunctionUtil's UI packages from bundles and loose files, materials and textures, driven from Lua on the
// client's whole export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/Application.h"
#include "engine/FileBytes.h"
#include "engine/Ref.h"
#include "engine/assets/Material.h"
#include "engine/assets/Texture2D.h"
#include "framework/assets/test/BundleFixture.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/luaapi/FunctionUtilFiles.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/LuaChunks.h"
#include "luabind/Log.h"
#include "luabind/State.h"
#include "ui/UIPackage.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace vastmoor::testing {
namespace {

using engine::AssetType;
using ::testing::HasSubstr;

// A w x h PNG whose pixel (x, y) from the top is (x * 40, y * 40, 200, 255).
std::string png(int w, int h) {
  std::vector<unsigned char> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px.insert(px.end(), {static_cast<unsigned char>(x * 40), static_cast<unsigned char>(y * 40), 200, 255});
  std::string out;
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, 4, px.data(), w * 4);
  return out;
}

std::string description(const std::string& name) {
  return R"({"name": ")" + name + R"(", "items": [
    {"name": "icon", "type": "image", "width": 3, "height": 2},
    {"name": "View", "type": "component", "width": 100, "height": 50,
     "children": [{"type": "image", "name": "pic", "src": "icon", "width": 30, "height": 20}]}]})";
}

class FunctionUtilPackagesLua : public BundleFixture, protected LuaChunks {
 protected:
  FunctionUtilPackagesLua() : LuaChunks(lua) {
    clean();
    luabind::setErrorLogger([this](std::string_view m) { luaErrors.emplace_back(m); });
    OpenLuaApi(lua);
  }
  ~FunctionUtilPackagesLua() override {
    luabind::setErrorLogger(nullptr);
    clean();
  }
  void clean() {
    ui::UIPackage::RemoveAllPackages();
    ui::UIPackage::sharedPackage = nullptr;
    FunctionUtil::IsUseAB = true;
    FunctionUtilFiles::ResetForTests();
    engine::Application::reset();
  }
  bool check(const std::string& condition) { return eval<bool>("return " + condition); }
  engine::Texture* textureOf(const std::string& url) {
    auto t = ui::UIPackage::GetItemTexture(url);
    if (!t) return nullptr;
    auto* ref = std::any_cast<engine::Ref<engine::Texture>>(&t->native);
    return ref ? ref->get() : nullptr;
  }

  std::vector<std::string> luaErrors;
  luabind::State lua;
  LogCapture log;
};

// Guards against LoadUIBundle calling back before both bundles are in, more than once, with the package not yet
// added, or without its images; SetPsPackage not filling the shared slot; a missing bundle calling back.
TEST_F(FunctionUtilPackagesLua, LoadUIBundleCallsBackOnceAfterBothBundles) {
  writeManifest({{"ui/demo_desc.ab", {}}, {"ui/demo.ab", {}}});
  writeBundle("ui/demo_desc.ab", {{"Assets/UI/Demo_fui.bytes", AssetType::TextAsset, description("Demo")}});
  writeBundle("ui/demo.ab", {{"Assets/UI/Demo_icon.png", AssetType::Texture2D, png(3, 2)}});
  loadManifest();
  run(R"(
    calls = {}
    FunctionUtil.LoadUIBundle("Demo", function(name)
      calls[#calls + 1] = name
      both = ABManager.GetAssetBundle("ui/demo_desc.ab") ~= nil and ABManager.GetAssetBundle("ui/demo.ab") ~= nil
      added = UI.UIPackage.GetByName("Demo") ~= nil
    end)
    FunctionUtil.LoadUIBundle("Demo", function() error("second handler failed") end)
    FunctionUtil.LoadUIBundle("Nope", function() nope = true end)
  )");
  ASSERT_TRUE(stepUntil([&] { return check("#calls == 1") && !luaErrors.empty(); }));
  steps(5);
  EXPECT_TRUE(check("#calls == 1 and calls[1] == 'Demo' and both and added"));
  EXPECT_TRUE(check("nope == nil"));
  EXPECT_EQ(log.count("LoadUIBundle: ui/nope_desc.ab could not be loaded for UI package 'Nope'"), 1u);
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("second handler failed"));
  auto* icon = textureOf("ui://Demo/icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width(), 3);
  EXPECT_NE(ui::UIPackage::CreateObject("Demo", "View"), nullptr);

  EXPECT_EQ(ui::UIPackage::sharedPackage, nullptr);
  run("FunctionUtil.SetPsPackage('demo', 'unused/')");
  ASSERT_TRUE(stepUntil([&] { return ui::UIPackage::sharedPackage != nullptr; }));
  EXPECT_EQ(ui::UIPackage::sharedPackage, ui::UIPackage::GetByName("Demo"));
  ui::UIPackage::RemovePackage("Demo");
  EXPECT_EQ(ui::UIPackage::sharedPackage, nullptr);
}

// Guards against loose packages read from the wrong folder per platform, images not decoded through the loose
// loader, unreadable images passing silently, and AddPackage not choosing by IsUseAB.
TEST_F(FunctionUtilPackagesLua, LooseFilePackages) {
  writeFile("data/UI/Loose_fui.bytes", bytesOf(R"({"name": "Loose", "items": [
    {"name": "icon", "type": "image", "width": 3, "height": 2},
    {"name": "broken", "type": "image", "width": 1, "height": 1}]})"));
  writeFile("data/UI/Loose_icon.png", bytesOf(png(3, 2)));
  writeFile("data/UI/Loose_broken.png", bytesOf("not a picture"));
  auto& app = engine::Application::instance();
  app.setDataPath(dir / "data");
  lua.setGlobal("P", std::string("UI/"));
  run("FunctionUtil.IsUseAB = false FunctionUtil.AddPackage('Loose', P, function(n) onLinux = n end)");
  EXPECT_TRUE(check("onLinux == nil"));
  EXPECT_EQ(log.count("LoadUIFile: no UI package description UI/Loose_fui.bytes"), 1u);

  app.setPlatform(engine::RuntimePlatform::WindowsEditor);
  run("FunctionUtil.AddPackage('Loose', P, function(n) added = n end)");
  EXPECT_TRUE(check("added == 'Loose'"));
  auto* icon = textureOf("ui://Loose/icon");
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->height(), 2);
  EXPECT_EQ(textureOf("ui://Loose/broken"), nullptr);
  EXPECT_TRUE(log.has("url error in CustomLoad:" + (dir / "data").string() + "/UI/Loose_broken.png"));
  run("FunctionUtil.LoadUIFile('Missing', P, function() error('no') end)");
  EXPECT_EQ(log.count("LoadUIFile: no UI package description UI/Missing_fui.bytes"), 1u);
  EXPECT_TRUE(luaErrors.empty());
}

// Guards against materials made with an unknown shader passing as the error shader, packaged textures decoded
// anew on each call, missing ones raising or "jar:" data folders read with a "file://" before them, and uploaded
// pictures keeping the asked size or losing pixels.
TEST_F(FunctionUtilPackagesLua, MaterialsAndTextures) {
  writeFile("sa/tex/a.png", bytesOf(png(3, 2)));
  engine::Application::instance().setStreamingAssetsPath(dir / "sa");
  lua.setGlobal("PIC", png(5, 4));
  run(R"(
    mat = FunctionUtil.GetNewMatWithShader("Sprites/Default")
    t1, t2 = FunctionUtil.GetTexture("tex/a"), FunctionUtil.GetTexture("tex/a.png")
    again = FunctionUtil.GetTexture("tex/a")
    up = FunctionUtil.GetUploadPicTexture(PIC, 64, 64)
  )");
  EXPECT_TRUE(
      check("mat.shader.name == 'Sprites/Default' and mat ~= FunctionUtil.GetNewMatWithShader('Sprites/Default')"));
  EXPECT_THAT(errorOf("FunctionUtil.GetNewMatWithShader('No/Such')"), HasSubstr("no shader 'No/Such'"));
  EXPECT_TRUE(check("t1 ~= nil and t1 == again and t1.width == 3 and t2.height == 2"));
  EXPECT_TRUE(check("FunctionUtil.GetTexture('tex/none') == nil"));
  EXPECT_TRUE(check("up.width == 5 and up.height == 4"));
  auto* up = eval<engine::Texture2D*>("return up");
  ASSERT_NE(up, nullptr);
  EXPECT_TRUE(up->mipmaps());
  EXPECT_EQ(up->pixel(4, 3), (160u << 24) | (120u << 16) | (200u << 8) | 255u);
  EXPECT_THAT(errorOf("FunctionUtil.GetUploadPicTexture('not an image', 4, 4)"), HasSubstr("not a PNG or JPEG"));

  // Inside the Android package the data folder is a "jar:" address, read as it is (no "file://" before it).
  std::vector<std::string> asked;
  engine::setPackageFileReader([&asked](const std::string& path) -> std::optional<std::string> {
    asked.push_back(path);
    if (path == "jar:file:///data/app/base.apk!/assets/tex/j.png") return png(2, 2);
    return std::nullopt;
  });
  engine::Application::instance().setStreamingAssetsPath("jar:file:///data/app/base.apk!/assets");
  EXPECT_TRUE(check("FunctionUtil.GetTexture('tex/j').width == 2"));
  engine::setPackageFileReader({});
  EXPECT_EQ(asked, (std::vector<std::string>{"jar:file:///data/app/base.apk!/assets/tex/j",
                                             "jar:file:///data/app/base.apk!/assets/tex/j.png"}));
}

}  // namespace
}  // namespace vastmoor::testing
