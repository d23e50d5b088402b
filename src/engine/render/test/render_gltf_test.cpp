// A glTF model packed into a bundle, placed by a template and drawn on llvmpipe.
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/pack/BundlePacker.h"
#include "engine/assets/pack/PackFiles.h"
#include "engine/assets/test/assets_test_support.h"
#include "engine/assets/test/gltf_writer.h"
#include "engine/render/ComponentTypes.h"
#include "engine/render/test/RenderTestSupport.h"

namespace rendertest {
namespace {

using GltfPixels = RenderTest;

const std::string kMesh = "Assets/Game/m/quad.glb";

// Packs the quad model (glTF x = 2) and a template holding `components`, then instantiates it.
engine::GameObject* packAndPlace(const assetstest::ScratchDir& src, const assetstest::ScratchDir& out,
                                 const std::string& components) {
  engine::render::RegisterComponentTypes();
  assetstest::GltfQuad q;
  q.x = 2;  // glTF +x: the engine's -x, left of the camera
  engine::packfiles::write(src.path / "m/quad.glb", assetstest::gltfQuad(q, true));
  src.write("m/model.prefab.json", R"({"format": 1, "root": {"name": "Model", "components": [)" + components + "]}}");
  src.write("bundles.json", R"({"format": 1, "bundles": [{"name": "m.ab", "assets": ["m/*"]}]})");
  engine::BundlePacker::pack(src.path.string(), out.path.string(), {});
  auto* b = engine::AssetBundle::LoadFromFile(out.file("m.ab"));
  if (!b) return nullptr;
  auto* prefab = b->LoadAsset<engine::Prefab>("Assets/Game/m/model.prefab.json");
  return prefab ? prefab->Instantiate() : nullptr;
}

// Guards against a bundle's glTF mesh drawing mirrored, culled by its winding, or without its materials.
TEST_F(GltfPixels, TemplateDrawsThePackedModelWhereItsVerticesAre) {
  assetstest::UnloadAll cleanup;
  assetstest::ScratchDir src("gltfpx"), out("gltfpxout");
  ASSERT_NE(packAndPlace(src, out,
                         R"({"type": "MeshFilter", "fields": {"mesh": {"$asset": ")" + kMesh + R"("}}},
      {"type": "MeshRenderer", "fields": {"materials": [{"$asset": ")" +
                             kMesh + R"(#material0"},
                                                        {"$asset": ")" +
                             kMesh + R"(#material1"}]}})"),
            nullptr);

  auto* rt = target(64, 32);
  auto* cam = camera("cam", {0, 0, -10}, rt);
  cam->orthographic = true;
  cam->orthographicSize = 2;
  engine.step();
  auto px = readBack(rt);
  auto pixel = [&](float x, float y) {
    const auto s = cam->WorldToScreenPoint({x, y, 0});
    return at(px, int(s.x), int(s.y));
  };
  // No light: the lit shader gives ambient 0.3 of the base colour.
  EXPECT_TRUE(near(pixel(-1.7f, -0.3f), {77, 0, 0, 255}, 4)) << str(pixel(-1.7f, -0.3f));  // sub-mesh 0, red
  EXPECT_TRUE(near(pixel(-2.3f, 0.3f), {0, 77, 0, 255}, 4)) << str(pixel(-2.3f, 0.3f));    // sub-mesh 1, green
  EXPECT_TRUE(near(pixel(2.0f, 0.0f), {0, 0, 255, 255})) << str(pixel(2.0f, 0.0f));        // not mirrored over
  EXPECT_EQ(engine::render::RenderSystem::instance().lastFrame().drawCalls, 2);
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Guards against a MeshFilter taking an asset that is no mesh: the template is refused with the field named.
TEST_F(GltfPixels, MeshFieldNamingAnotherTypeIsRefused) {
  assetstest::UnloadAll cleanup;
  assetstest::ScratchDir src("gltfbadref"), out("gltfbadrefout");
  EXPECT_EQ(
      packAndPlace(src, out, R"({"type": "MeshFilter", "fields": {"mesh": {"$asset": ")" + kMesh + R"(#material0"}}})"),
      nullptr);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("field \"mesh\" refers to an asset of another type"), std::string::npos) << errors[0];
}

}  // namespace
}  // namespace rendertest
