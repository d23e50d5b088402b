// Shaders, sprite atlases and scene light maps through the packer and back out of the bundles.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "engine/SceneManager.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectDescription.h"
#include "engine/assets/Texture2D.h"
#include "engine/assets/pack/BundlePacker.h"
#include "engine/assets/test/assets_test_support.h"
#include "engine/render/Lightmaps.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteAtlas.h"

using namespace assetstest;
using engine::AssetBundle;

namespace {

// Lays out one folder per bundle. The material names its shader by the shader's own name, while
// the atlas and the scene point at textures by asset path. Those textures sit in a third bundle,
// so `ui.ab` and `lit.ab` must each end up depending on `tex.ab`.
void writeContent(const ScratchDir& d) {
  d.write("fx/glow.shader.json", R"({"name": "Packed/Glow", "tags": {"RenderType": "Opaque"},
    "properties": {"_Color": {"type": "color", "default": [1, 0.5, 0, 1]}},
    "vertex": "void main() { gl_Position = vm_ObjectToClip(vm_Vertex); }",
    "fragment": ["uniform vec4 _Color;", "void main() { vm_FragColor = _Color; }"]})");
  d.write("fx/glow.mat.json", R"({"shader": "Packed/Glow"})");
  engine::packfiles::write(d.path / "tex/ui.png", makePng(8, 4));
  engine::packfiles::write(d.path / "tex/lm.png", makePng(2, 2));
  // The 8x4 image is cut into two 4x4 halves, so "right" starts at x 4. It alone sets a pivot,
  // which lets the test tell a parsed pivot from a default one.
  d.write("ui/icons.spriteatlas.json", R"({"texture": {"$asset": "Assets/Game/tex/ui.png"}, "pixelsPerUnit": 4,
    "sprites": [{"name": "left", "rect": [0, 0, 4, 4]}, {"name": "right", "rect": [4, 0, 4, 4], "pivot": [1, 0]}]})");
  d.write("scenes/lit.scene.json", R"({"format": 1, "objects": [{"name": "Ground"}],
    "lightmaps": [{"color": {"$asset": "Assets/Game/tex/lm.png"}}]})");
  d.write("bundles.json", R"({"format": 1, "bundles": [
    {"name": "fx.ab", "assets": ["fx/*"]}, {"name": "tex.ab", "assets": ["tex/*"]},
    {"name": "ui.ab", "assets": ["ui/*"]}, {"name": "lit.ab", "assets": ["scenes/*"]}]})");
}

// Guards against the new asset kinds being packed as text, an atlas not depending on its texture's bundle, a
// bundle shader not being found by name once loaded, or a scene's light maps not reaching the engine.
TEST(BundleRenderAssets, ShaderAtlasAndLightmapsRoundTrip) {
  UnloadAll cleanup;
  engine::Engine eng;
  ScratchDir src("render_assets"), out("render_assets_out");
  writeContent(src);
  auto r = engine::BundlePacker::pack(src.path.string(), out.path.string(), {});
  ASSERT_EQ(r.bundles.size(), 4u);

  AssetBundle* fx = AssetBundle::LoadFromFile(out.file("fx.ab"));
  ASSERT_NE(fx, nullptr);
  // Opening the bundle must not register the shader yet. This has to be asked before the first
  // load from `fx`, since the material may bring the shader in.
  EXPECT_FALSE(engine::Shader::Exists("Packed/Glow"));
  auto* mat = fx->LoadAsset<engine::Material>("Assets/Game/fx/glow.mat.json");
  ASSERT_NE(mat, nullptr);
  auto* shader = fx->LoadAsset<engine::Shader>("Assets/Game/fx/glow.shader.json");
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(engine::Shader::Find("Packed/Glow"), shader);
  EXPECT_EQ(shader->origin(), "Assets/Game/fx/glow.shader.json");
  EXPECT_EQ(mat->shaderObject(), shader);
  // The material file sets no colour, so this value can come only from the default in the shader's
  // properties.
  EXPECT_EQ(mat->GetColor("_Color"), (engine::Color{1, 0.5f, 0, 1}));

  AssetBundle* ui = AssetBundle::LoadFromFile(out.file("ui.ab"));
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->toc().dependencies, std::vector<std::string>{"tex.ab"});
  auto* atlas = ui->LoadAsset<engine::SpriteAtlas>("Assets/Game/ui/icons.spriteatlas.json");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->spriteCount(), 2);
  EXPECT_EQ(atlas->GetSprite("right"), nullptr);  // tex.ab is not loaded yet
  AssetBundle* tex = AssetBundle::LoadFromFile(out.file("tex.ab"));
  ASSERT_NE(tex, nullptr);
  tex->LoadAsset<engine::Texture2D>("Assets/Game/tex/ui.png");
  tex->LoadAsset<engine::Texture2D>("Assets/Game/tex/lm.png");
  // The same atlas object is asked again, so the null it gave before `tex.ab` was opened must not
  // have been remembered.
  auto right = atlas->GetSprite("right");
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->rect().x, 4);
  EXPECT_EQ(right->pivot().x, 1);
  EXPECT_EQ(right->pixelsPerUnit(), 4);
  // The sprite keeps the whole 8-pixel texture and selects its half through the rect; a cut-out
  // copy would be 4 wide.
  EXPECT_EQ(right->texture()->width(), 8);

  AssetBundle* lit = AssetBundle::LoadFromFile(out.file("lit.ab"));
  ASSERT_NE(lit, nullptr);
  EXPECT_EQ(lit->toc().dependencies, std::vector<std::string>{"tex.ab"});
  // The light-map list is static and outlives a scene. Emptying it first means the single entry
  // counted below came from this scene, and emptying it at the end keeps that entry from later
  // tests.
  engine::LightmapSettings::lightmaps().clear();
  ASSERT_TRUE(eng.sceneManager().loadScene("lit"));
  ASSERT_EQ(engine::LightmapSettings::lightmaps().size(), 1u);
  ASSERT_NE(engine::LightmapSettings::colorMap(0), nullptr);
  EXPECT_EQ(engine::LightmapSettings::colorMap(0)->width(), 2);
  engine::LightmapSettings::lightmaps().clear();
}

// Guards against a malformed light-map list or one naming a missing asset being accepted.
TEST(BundleRenderAssets, BadLightmapListsAreRefused) {
  // One mistake per case: an object where the list belongs, an entry without "color", a plain
  // string instead of an `$asset` reference, and a number as an entry.
  const char* bad[] = {
      R"({"format": 1, "objects": [], "lightmaps": {}})",
      R"({"format": 1, "objects": [], "lightmaps": [{"dir": {"$asset": "a.png"}}]})",
      R"({"format": 1, "objects": [], "lightmaps": [{"color": "a.png"}]})",
      R"({"format": 1, "objects": [], "lightmaps": [3]})",
  };
  for (const char* b : bad)
    EXPECT_THROW(engine::ObjectDescription::parse(b, "s.json", engine::ObjectDescription::Kind::Scene),
                 engine::BundleError)
        << b;
  auto d = engine::ObjectDescription::parse(R"({"format": 1, "objects": [],
      "lightmaps": [{"color": {"$asset": "a.png"}, "dir": {"$asset": "b.png"}}]})",
                                            "s.json", engine::ObjectDescription::Kind::Scene);
  // Within an entry the colour map is listed before the direction map.
  EXPECT_EQ(d.assetReferences(), (std::vector<std::string>{"a.png", "b.png"}));
  // Parsing accepts paths without asking whether they exist; `check` does that through the
  // predicate. Here `a.png` is known and `b.png` is not, so the second reference causes the throw.
  EXPECT_THROW(d.check([](const std::string& p) { return p == "a.png"; }), engine::BundleError);
}

}  // namespace
