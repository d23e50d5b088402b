// 300 of the demo's skinned figures (three bones each) walking through SkeletonAnimation and
// drawn by SkinnedMeshRenderer at 640 x 360 off-screen on llvmpipe, against the same figures as
// still MeshRenderers of the same mesh and materials: the frame cost of animating and skinning.
// Also prints the animation step alone (rendering off).
//   VM_SKIN_FRAMES (default 20) frames per run, VM_SKIN_RUNS (default 5) interleaved runs.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "engine/Application.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/anim/SkeletonAnimation.h"
#include "engine/assets/GltfModel.h"
#include "engine/assets/Material.h"
#include "engine/assets/pack/PackFiles.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"

namespace {

using benchutil::Clock;
// Laid out 20 to a row in main, which gives 15 full rows.
constexpr int kFigures = 300;

// Entry i of both lists stands at the same place. main keeps one list active at a time, so the two
// kinds are not drawn together.
struct Scene {
  std::vector<engine::GameObject*> skinned, still;
};

// Mean milliseconds per frame over n whole engine steps, so the time covers animation and scene
// updates as well as drawing. n must be above zero.
double frames(engine::Engine& eng, int n) {
  const auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) eng.step();
  return benchutil::seconds(Clock::now() - t0) * 1000.0 / n;
}

// Deactivation comes last, so an object in both lists would end up inactive; the lists are
// expected to be disjoint.
void show(const std::vector<engine::GameObject*>& on, const std::vector<engine::GameObject*>& off) {
  for (auto* g : on) g->SetActive(true);
  for (auto* g : off) g->SetActive(false);
}

}  // namespace

int main() {
  engine::Log::setSink([](engine::LogType, std::string_view) {});
  const int perRun = static_cast<int>(benchutil::envLong("VM_SKIN_FRAMES", 20));
  const int runs = static_cast<int>(benchutil::envLong("VM_SKIN_RUNS", 5));
  engine::Application::instance().setScreenSize(640, 360);
  if (!engine::render::RenderSystem::instance().startOffscreen()) {
    std::printf("no OpenGL device: nothing measured\n");
    return 0;
  }
  engine::Engine eng;
  // The model is read from the source tree named at build time, so the program needs that tree
  // present when it runs.
  const auto bytes = engine::packfiles::read(std::string(VM_SOURCE_DIR) + "/content/demo/assets/models/figure.gltf");
  const engine::GltfModel model = engine::GltfModel::read(bytes, "figure.gltf", "figure");
  engine::Mesh mesh = model.meshes[0];
  std::vector<std::unique_ptr<engine::AnimationClip>> clips;
  // The clips are held through unique_ptr, so the raw pointers handed to AddClip below keep their
  // addresses however the vector grows. All the figures share these same clip objects.
  for (const auto& c : model.clips) {
    auto clip = std::make_unique<engine::AnimationClip>(c.name);
    clip->length = c.length;
    clip->curves = c.curves;
    clips.push_back(std::move(clip));
  }
  engine::Material cloth(engine::Shader::Find("Simple/Lit")), skin(engine::Shader::Find("Simple/Lit"));
  cloth.SetColor("_Color", {0.2f, 0.35f, 0.85f, 1});
  skin.SetColor("_Color", {0.95f, 0.72f, 0.55f, 1});
  auto* cam = engine::GameObject::Create("cam")->AddComponent<engine::Camera>();
  cam->transform()->setPosition({0, 12, -30});
  cam->transform()->setLocalEulerAngles({20, 0, 0});
  Scene s;
  for (int i = 0; i < kFigures; ++i) {
    // Columns are 1.5 apart from x = -15 to 13.5, rows 1.5 apart from z = 0 to 21. Figure 45, for
    // example, is column 5 of row 2 and stands at x = -7.5, z = 3.
    const engine::Vector3 at{static_cast<float>(i % 20) * 1.5f - 15.0f, 0, static_cast<float>(i / 20) * 1.5f};
    // Skinned: the figure with its bones, walking from its own start.
    auto* fig = engine::GameObject::Create("figure");
    fig->transform()->setPosition(at);
    auto* spine = engine::GameObject::Create("Spine");
    spine->transform()->SetParent(fig->transform(), false);
    // The order sets the bone slots: 0 is the spine, 1 the left arm, 2 the right arm.
    std::vector<engine::Transform*> bones{spine->transform()};
    for (const char* arm : {"ArmL", "ArmR"}) {
      auto* b = engine::GameObject::Create(arm);
      b->transform()->SetParent(spine->transform(), false);
      // The fourth letter of the name picks the side: ArmL goes to x = -0.4, ArmR to 0.4.
      b->transform()->setLocalPosition({arm[3] == 'L' ? -0.4f : 0.4f, 1.45f, 0});
      bones.push_back(b->transform());
    }
    auto* body = engine::GameObject::Create("Body");
    body->transform()->SetParent(fig->transform(), false);
    auto* r = body->AddComponent<engine::SkinnedMeshRenderer>();
    r->setSharedMesh(&mesh);
    r->setBones(bones);
    r->setSharedMaterials({&cloth, &skin});
    auto* anim = fig->AddComponent<engine::SkeletonAnimation>();
    for (auto& c : clips) anim->AddClip(c.get());
    // The clips are added first because the animation is asked for by name. Start times run from 0
    // to 0.6 s in steps of 0.1, so neighbours in a row are in different poses.
    anim->AnimationState()->SetAnimation(0, "walk", true)->TrackTime = static_cast<float>(i % 7) * 0.1f;
    s.skinned.push_back(fig);
    // Still: the same mesh and materials through a MeshRenderer.
    auto* still = engine::GameObject::Create("still");
    still->transform()->setPosition(at);
    still->AddComponent<engine::MeshFilter>()->setSharedMesh(&mesh);
    still->AddComponent<engine::MeshRenderer>()->setSharedMaterials({&cloth, &skin});
    s.still.push_back(still);
  }
  std::vector<double> ratio, skinnedMs, stillMs;
  for (int run = 0; run < runs; ++run) {
    show(s.skinned, s.still);
    // Two untimed frames after each switch keep the cost of activating and deactivating 300
    // objects out of the measured frames.
    frames(eng, 2);
    skinnedMs.push_back(frames(eng, perRun));
    show(s.still, s.skinned);
    frames(eng, 2);
    stillMs.push_back(frames(eng, perRun));
    // Compares the two times of the same run, so slow drift of the machine affects both sides
    // alike. Above 1 means the skinned figures cost more.
    ratio.push_back(skinnedMs.back() / stillMs.back());
  }
  // The last run left the still meshes active, so the walking figures have to be switched back on
  // before the frames without rendering.
  show(s.skinned, s.still);
  engine::render::RenderSystem::instance().useDevice(nullptr);
  // One measurement instead of a median, averaged over five times as many frames as a normal run.
  const double offMs = frames(eng, perRun * 5);
  std::printf("%d figures at 640 x 360: skinned and walking %.2f ms a frame, still meshes %.2f ms (medians)\n",
              kFigures, benchutil::median(skinnedMs), benchutil::median(stillMs));
  std::printf("the same walking figures with rendering off: %.3f ms a frame\n", offMs);
  benchutil::printRatio("skinned_vs_still_meshes", ratio);
  return 0;
}
