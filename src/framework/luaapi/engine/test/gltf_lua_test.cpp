/*
 * Packs a good and a broken glTF model into a bundle held in memory, loads both from Lua and
 * checks that the good one works as an ordinary mesh. The path runs from the table of contents
 * through the writer's bytes to the loaded bundle, whose pointer is passed to Lua as a global.
 * Bundles are global to the engine, so a guard object unloads them however the test ends.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/test/gltf_writer.h"
#include "engine/render/Components.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"

namespace vastmoor::testing {
namespace {

using GltfLua = LuaExportTest;

struct UnloadBundles {
  ~UnloadBundles() { engine::AssetBundle::UnloadAllAssetBundles(true); }
};

// Guards against a bundle's glTF mesh reaching scripts as anything but an Engine.Mesh a MeshFilter takes.
TEST_F(GltfLua, ScriptsLoadABundlesModelMeshAndUseIt) {
  // Declared first so that it is destroyed last among the locals. It also runs when an ASSERT
  // returns early.
  UnloadBundles cleanup;
  engine::BundleToc toc;
  toc.name = "model/quad.ab";
  toc.assets.push_back({"Assets/T/quad.glb", engine::AssetType::Mesh, "e/0", ""});
  toc.assets.push_back({"Assets/T/broken.glb", engine::AssetType::Mesh, "e/1", ""});
  engine::BundleWriter w(toc);
  w.addEntry("e/0", assetstest::gltfQuad(assetstest::GltfQuad{}, true));
  // Only the glTF magic and version 2 are present. A binary glTF header has 12 bytes, so these 8
  // end before the length field.
  w.addEntry("e/1", engine::Bytes{'g', 'l', 'T', 'F', 2, 0, 0, 0});
  engine::AssetBundle* bundle = engine::AssetBundle::LoadFromMemory(w.toBytes(), "mem/quad.ab");
  ASSERT_NE(bundle, nullptr);
  lua.setGlobal("bundle", bundle);
  run(R"(
    mesh = bundle:LoadAsset("Assets/T/quad.glb")
    go = Engine.GameObject("model")
    go:AddComponent(Engine.MeshFilter).sharedMesh = mesh
  )");
  EXPECT_TRUE(eval<bool>("return mesh.vertexCount == 4 and mesh.subMeshCount == 2"));
  EXPECT_TRUE(eval<bool>("return mesh.name == 'Assets/T/quad.glb' and mesh.bounds.size.y == 1"));
  EXPECT_TRUE(eval<bool>("return go:GetComponent(Engine.MeshFilter).sharedMesh == mesh"));
  EXPECT_TRUE(eval<bool>("return bundle:LoadAsset('Assets/T/broken.glb') == nil"));  // logged, not raised
  auto* go = engine::GameObject::Find("model");
  ASSERT_NE(go, nullptr);
  // Loading the path again from C++ must give the very object the filter holds, not a second copy.
  // The cast brings both sides to the same pointer type.
  EXPECT_EQ(static_cast<engine::Object*>(go->GetComponent<engine::MeshFilter>()->sharedMesh()),
            bundle->LoadAsset("Assets/T/quad.glb"));
}

}  // namespace
}  // namespace vastmoor::testing
