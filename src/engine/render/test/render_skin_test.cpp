// The packed skinned figure drawn on llvmpipe: the GPU skinning of its bones.
#include "engine/anim/SkeletonAnimation.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/pack/BundlePacker.h"
#include "engine/assets/pack/PackFiles.h"
#include "engine/assets/test/assets_test_support.h"
#include "engine/assets/test/gltf_skin_writer.h"
#include "engine/render/ShaderLibrary.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/test/RenderTestSupport.h"

namespace rendertest {
namespace {

class SkinPixels : public RenderTest {
 protected:
  // The figure's template instantiated at the origin, unturned, in front of an orthographic camera.
  void place() {
    engine::packfiles::write(src.path / "m/figure.gltf", assetstest::gltfFigure());
    src.write("bundles.json", R"({"format": 1, "bundles": [{"name": "m.ab", "assets": ["m/*"]}]})");
    engine::BundlePacker::pack(src.path.string(), out.path.string(), {});
    auto* b = engine::AssetBundle::LoadFromFile(out.file("m.ab"));
    ASSERT_NE(b, nullptr);
    auto* prefab = b->LoadAsset<engine::Prefab>("Assets/Game/m/figure.gltf#prefab");
    ASSERT_NE(prefab, nullptr);
    figure = prefab->Instantiate();
    ASSERT_NE(figure, nullptr);
    figure->transform()->setLocalPosition({0, 0, 0});
    figure->transform()->setLocalRotation({});
    anim = figure->GetComponent<engine::SkeletonAnimation>();
    skin = figure->transform()->Find("Body")->gameObject()->GetComponent<engine::SkinnedMeshRenderer>();
    ASSERT_NE(anim, nullptr);
    ASSERT_NE(skin, nullptr);
    anim->timeScale = 0;  // frames do not move it: the test sets its times
    rt = target(64, 64);
    cam = camera("cam", {0, 1, -10}, rt);
    cam->orthographic = true;
    cam->orthographicSize = 1.5f;
  }
  // Whether the figure covers the world point (x, y) in the last frame.
  // Pixels where two frames differ by more than llvmpipe's rounding.
  static int differing(const engine::render::Pixels& a, const engine::render::Pixels& b) {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x) n += near(at(a, x, y), at(b, x, y)) ? 0 : 1;
    return n;
  }
  bool covered(const engine::render::Pixels& px, float x, float y) {
    const auto s = cam->WorldToScreenPoint({x, y, 0});
    const Rgba c = at(px, int(s.x), int(s.y));
    return c.r > 40 && c.b < 40;  // the lit red, not the blue background
  }

  assetstest::UnloadAll cleanup;
  assetstest::ScratchDir src{"skinpx"}, out{"skinpxout"};
  engine::GameObject* figure = nullptr;
  engine::SkeletonAnimation* anim = nullptr;
  engine::SkinnedMeshRenderer* skin = nullptr;
  engine::RenderTexture* rt = nullptr;
  engine::Camera* cam = nullptr;
};

// Guards against skinned meshes drawing unbent, scaled by their own node, or off their bind pose at a clip's start.
TEST_F(SkinPixels, BonesBendTheFigureAndTimeZeroIsTheBindPose) {
  ASSERT_NO_FATAL_FAILURE(place());
  engine.step();
  const auto bind = readBack(rt);
  EXPECT_TRUE(covered(bind, 0, 0.5f));
  EXPECT_TRUE(covered(bind, 0, 1.8f));     // the upper part stands straight up
  EXPECT_FALSE(covered(bind, 0, 2.3f));    // the Body node's scale 3 does not count
  EXPECT_FALSE(covered(bind, 0.7f, 1.0f));

  // "bend" starts in the bind pose: the same pixels.
  anim->AnimationState()->SetAnimation(0, "bend", false);
  anim->Advance(0.0f);
  engine.step();
  EXPECT_EQ(differing(readBack(rt), bind), 0);

  // At 1 s Arm turned 90 degrees about glTF +z: the top now points along the engine's +x.
  anim->AnimationState()->GetCurrent(0)->TrackTime = 1.0f;
  anim->Advance(0.0f);
  engine.step();
  const auto bent = readBack(rt);
  EXPECT_GT(differing(bent, bind), 50);
  EXPECT_TRUE(covered(bent, 0, 0.5f));  // Root did not move
  EXPECT_FALSE(covered(bent, 0, 1.8f));
  EXPECT_TRUE(covered(bent, 0.7f, 1.0f));
  // The bounds follow the bones, so the bent figure is not culled away.
  EXPECT_GT(skin->bounds().max().x, 0.9f);
  EXPECT_TRUE(skin->isVisible());
  EXPECT_TRUE(errors.empty()) << errors.front();
}

// Guards against a bone list that does not fit the mesh (or too many bones) crashing or drawing garbage: one error
// line, and the bind pose.
TEST_F(SkinPixels, BonesThatDoNotFitDrawTheBindPoseWithOneErrorLine) {
  ASSERT_NO_FATAL_FAILURE(place());
  figure->transform()->Find("Body")->setLocalScale({1, 1, 1});  // as the mesh stores it, then
  engine.step();
  const auto bind = readBack(rt);
  figure->transform()->Find("Root/Arm")->setLocalEulerAngles({0, 0, 90});
  skin->setBones({figure->transform()->Find("Root")});
  engine.step();
  engine.step();
  EXPECT_EQ(differing(readBack(rt), bind), 0);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("1 bones for the 2 bind poses"), std::string::npos) << errors[0];
  // Restored, it bends again.
  skin->setBones({figure->transform()->Find("Root"), figure->transform()->Find("Root/Arm")});
  engine.step();
  EXPECT_GT(differing(readBack(rt), bind), 50);
  // Beyond the bone limit.
  auto* mesh = skin->sharedMesh();
  engine::Mesh big(*mesh);
  big.bindposes.resize(engine::SkinnedMeshRenderer::kMaxBones + 1);
  skin->setSharedMesh(&big);
  skin->setBones(std::vector<engine::Transform*>(big.bindposes.size(), figure->transform()));
  errors.clear();
  engine.step();
  engine.step();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("65 bones, more than the 64"), std::string::npos) << errors[0];
  skin->setSharedMesh(mesh);
}

// Guards against a copy of a figure drawing with the original's bones: the copy binds to its own.
TEST_F(SkinPixels, ACopyBendsWithItsOwnBones) {
  ASSERT_NO_FATAL_FAILURE(place());
  engine.step();
  const auto bind = readBack(rt);
  engine::GameObject* copy = engine::GameObject::Instantiate(*figure);
  ASSERT_NE(copy, nullptr);
  auto* copySkin = copy->transform()->Find("Body")->gameObject()->GetComponent<engine::SkinnedMeshRenderer>();
  ASSERT_NE(copySkin, nullptr);
  EXPECT_EQ(copySkin->bones(),
            (std::vector<engine::Transform*>{copy->transform()->Find("Root"), copy->transform()->Find("Root/Arm")}));
  EXPECT_EQ(copySkin->rootBone(), copy->transform()->Find("Root"));
  EXPECT_EQ(skin->bones()[1], figure->transform()->Find("Root/Arm"));
  // The copy stands 3 to the left, out of view; bending the original's arm bends only the original.
  copy->transform()->setPosition({-3, 0, 0});
  figure->transform()->Find("Root/Arm")->setLocalEulerAngles({0, 0, 270});
  engine.step();
  const auto bent = readBack(rt);
  EXPECT_TRUE(covered(bent, 0.7f, 1.0f));
  EXPECT_LT(copySkin->bounds().max().x, -2.0f);  // its own bones, straight, where it stands
}

// Guards against a shader whose skinned variant does not build (drawing the error shader), and against the
// replacement depth pass drawing a skinned figure unbent.
TEST_F(SkinPixels, EveryBuiltInShaderHasASkinnedVariantAndReplacementPassesBend) {
  ASSERT_NO_FATAL_FAILURE(place());
  std::vector<std::string> names;
  for (const auto& f : engine::render::embeddedShaderFiles()) {
    const std::string text = f.text;
    for (std::size_t at = text.find("#shader "); at != std::string::npos; at = text.find("#shader ", at + 1))
      names.push_back(text.substr(at + 8, text.find('\n', at) - at - 8));
  }
  ASSERT_GE(names.size(), 8u);
  const auto materials = skin->sharedMaterials();
  for (const auto& n : names) {
    SCOPED_TRACE(n);
    skin->setSharedMaterial(material(n));
    engine.step();
    for (const auto& e : errors) EXPECT_EQ(e.find("does not build"), std::string::npos) << e;
    errors.clear();
  }
  skin->setSharedMaterials(materials);
  // Depth by replacement: the bent figure leaves its depth where its arm went.
  cam->SetReplacementShader(engine::Shader::Find("vemto/DeapthTextureShader"), "RenderType");
  engine.step();
  const auto straight = readBack(rt);
  anim->AnimationState()->SetAnimation(0, "bend", false)->TrackTime = 1.0f;
  anim->Advance(0.0f);
  engine.step();
  const auto bent = readBack(rt);
  auto pixel = [&](const engine::render::Pixels& px, float x, float y) {
    const auto sp = cam->WorldToScreenPoint({x, y, 0});
    return at(px, int(sp.x), int(sp.y));
  };
  EXPECT_FALSE(near(pixel(straight, 0, 1.8f), pixel(bent, 0, 1.8f))) << str(pixel(bent, 0, 1.8f));
  EXPECT_FALSE(near(pixel(straight, 0.7f, 1.0f), pixel(bent, 0.7f, 1.0f))) << str(pixel(bent, 0.7f, 1.0f));
  EXPECT_TRUE(near(pixel(straight, 0, 0.5f), pixel(bent, 0, 0.5f)));
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace rendertest
