#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Camera.h"
#include "engine/Transform.h"
#include "engine/assets/GltfModel.h"
#include "engine/assets/Material.h"
#include "engine/assets/VertexAnimTexture.h"
#include "engine/assets/pack/PackFiles.h"
#include "engine/assets/pack/VertexAnimBaker.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/test/RenderTestSupport.h"
#include "framework/anim/test/AnimFixture.h"

namespace vastmoor::testing {
namespace {

// The demo's soldier baked as the packer bakes it, drawn with the unit shader from the side into
// a render texture; its clip table handed straight to AnimationDataManager.
class UnitPixels : public AnimFixture {
 protected:
  void SetUp() override {
    if (!engine::render::RenderSystem::instance().startOffscreen()) GTEST_SKIP() << "no OpenGL device here";
    const engine::Bytes gltf =
        engine::packfiles::read(std::string(VM_SOURCE_DIR) + "/content/demo/assets/models/soldier.gltf");
    std::vector<engine::vatbake::ClipRange> ranges;
    vat = std::make_unique<engine::VertexAnimTexture>(engine::vatbake::bake(
        gltf, "soldier", "vat", {{"s_a_idle", "idle", true}, {"s_a_walk", "walk", true}}, 30.0f, ranges));
    mesh = std::make_unique<engine::Mesh>(engine::GltfModel::readMesh(gltf, "soldier", "soldier"));
    AnimationDataManager::Instance().anmDatas["pix"] =
        std::make_shared<const AnimationTable>(ParseAnimationTable(engine::vatbake::clipTable(ranges)));
    mat = std::make_unique<engine::Material>(engine::Shader::Find("Custom/Unit"));
    mat->SetTexture("_AnimTex", vat.get());
    rt = std::make_unique<engine::RenderTexture>(48, 48, 24);
    auto* camObj = engine::GameObject::Create("cam");
    camObj->transform()->setPosition({3, 0.7f, 0});
    camObj->transform()->setEulerAngles({0, -90, 0});  // looking along -x: the legs swing across the view
    auto* cam = camObj->AddComponent<engine::Camera>();
    cam->orthographic = true;
    cam->orthographicSize = 0.8f;
    cam->clearFlags = engine::CameraClearFlags::SolidColor;
    cam->backgroundColor = engine::Color::black();
    cam->setTargetTexture(rt.get());
    control = unit("pix", false);
    control->gameObject()->AddComponent<engine::MeshFilter>()->setSharedMesh(mesh.get());
    renderer->setSharedMaterial(mat.get());
  }
  ~UnitPixels() override { engine::RenderTexture::setActive(nullptr); }

  // Pixels that differ by more than rounding.
  int differing(const engine::render::Pixels& a, const engine::render::Pixels& b) const {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (!rendertest::near(rendertest::at(a, x, y), rendertest::at(b, x, y))) ++n;
    return n;
  }
  int lit(const engine::render::Pixels& a) const {
    int n = 0;
    for (int y = 0; y < a.height; ++y)
      for (int x = 0; x < a.width; ++x)
        if (!rendertest::near(rendertest::at(a, x, y), {0, 0, 0, 255}, 8)) ++n;
    return n;
  }

  std::unique_ptr<engine::VertexAnimTexture> vat;
  std::unique_ptr<engine::Mesh> mesh;
  std::unique_ptr<engine::Material> mat;
  std::unique_ptr<engine::RenderTexture> rt;
  AnimationControl* control = nullptr;
};

// The unit must show its baked pose by clip time (legs apart, then together a quarter walk later),
// and hold it while frozen, though scene time runs on.
TEST_F(UnitPixels, PoseFollowsClipTimeAndHoldsWhileFrozen) {
  control->ChangeAnimation("walk", "", 0.0f, false);
  steps(1);
  const auto apart = rendertest::readBack(rt.get());
  ASSERT_GT(lit(apart), 40) << "the soldier is not in view";
  steps(4);  // a quarter of the one-second walk: the legs pass each other
  const auto together = rendertest::readBack(rt.get());
  EXPECT_GT(differing(apart, together), 8) << "the pose did not change with clip time";
  control->Frezz();
  steps(1);
  const auto held = rendertest::readBack(rt.get());
  steps(5);
  const auto later = rendertest::readBack(rt.get());
  EXPECT_EQ(differing(held, later), 0) << "the frozen pose moved";
  control->Resume();
  steps(3);
  EXPECT_GT(differing(held, rendertest::readBack(rt.get())), 8) << "the pose did not run on after Resume";
}

}  // namespace
}  // namespace vastmoor::testing
