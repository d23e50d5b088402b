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

// Guards against a bundle's glTF mesh drawing mirrored, culled by its winding, or without its materials.
TEST_F(GltfPixels, TemplateDrawsThePackedModelWhereItsVerticesAre) {
  engine::render::RegisterComponentTypes();
  assetstest::UnloadAll cleanup;
  assetstest::ScratchDir src("gltfpx"), out("gltfpxout");
  assetstest::GltfQuad q;
  q.x = 2;  // glTF +x: the engine's -x, left of the camera
  engine::packfiles::write(src.path / "m/quad.glb", assetstest::gltfQuad(q, true));
  const std::string mesh = "Assets/Game/m/quad.glb";
  src.write("m/model.prefab.json", R"({"format": 1, "root": {"name": "Model", "components": [
      {"type": "MeshFilter", "fields": {"mesh": {"$asset": ")" + mesh + R"("}}},
      {"type": "MeshRenderer", "fields": {"materials": [{"$asset": ")" + mesh + R"(#material0"},
                                                        {"$asset": ")" + mesh + R"(#material1"}]}}]}})");
  src.write("bundles.json", R"({"format": 1, "bundles": [{"name": "m.ab", "assets": ["m/*"]}]})");
  engine::BundlePacker::pack(src.path.string(), out.path.string(), {});
  auto* b = engine::AssetBundle::LoadFromFile(out.file("m.ab"));
  ASSERT_NE(b, nullptr);
  auto* prefab = b->LoadAsset<engine::Prefab>("Assets/Game/m/model.prefab.json");
  ASSERT_NE(prefab, nullptr);
  ASSERT_NE(prefab->Instantiate(), nullptr);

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

}  // namespace
}  // namespace rendertest
