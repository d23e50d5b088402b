// 10,000 baked-animation units (AnimationControl on a renderer), a fifth of them cross-fading again each time
// a fade ends and a tenth frozen, plus 1,000 pooled objects counting down (alive times of 0.5-2 s, each one
// that goes back asked for again), stepped for VM_ANIM_FRAMES (300) frames with rendering off: the engine's
// frame against a plain loop doing the same property-block reads and writes on the same renderers and the
// same countdowns, deactivations and reactivations on as many objects. VM_ANIM_RUNS (5) interleaved runs;
// prints the per-frame costs and their median ratio. Then the same crowd, the demo's soldier baked by the
// packer's bake step and drawn with the unit shader, rendered off-screen (VM_ANIM_RENDER_FRAMES, 30): its
// frame rate.
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchUtil.h"
#include "PooledTemplate.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/GltfModel.h"
#include "engine/assets/Material.h"
#include "engine/assets/Prefab.h"
#include "engine/assets/VertexAnimTexture.h"
#include "engine/assets/pack/PackFiles.h"
#include "engine/assets/pack/VertexAnimBaker.h"
#include "engine/render/Components.h"
#include "engine/render/Properties.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "framework/anim/AnimationControl.h"
#include "framework/anim/AnimationDataManager.h"
#include "framework/assets/ABManager.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/scene/ObjectPoolManager.h"

namespace {

namespace fs = std::filesystem;
using benchutil::Clock;
using vastmoor::AnimationControl;

constexpr int kUnits = 10000;
constexpr int kPooled = 1000;
using benchutil::settle;
constexpr const char* kBundle = benchutil::kPoolBundle;
constexpr const char* kTemplate = benchutil::kPoolTemplate;

struct Crowd {
  std::vector<AnimationControl*> units;
  std::vector<engine::MeshRenderer*> renderers;
};

Crowd makeCrowd() {
  Crowd c;
  for (int i = 0; i < kUnits; ++i) {
    auto* g = engine::GameObject::Create("unit");
    g->transform()->setPosition({static_cast<float>(i % 100) * 1.2f, 0, static_cast<float>(i / 100) * 1.2f});
    c.renderers.push_back(g->AddComponent<engine::MeshRenderer>());
    auto* a = g->AddComponent<AnimationControl>();
    c.units.push_back(a);
  }
  return c;
}

using benchutil::aliveTime;
using benchutil::PlainPool;

// The pool side: ObjectPoolManager hands out the objects and takes them back by their alive times.
struct Pool {
  int next = 0;
  int alive = 0;
  void request() {
    vastmoor::ObjectPoolManager::GetInstance().GetObjFromPool(kBundle, kTemplate, aliveTime(next++),
                                                              [this](engine::GameObject*) { ++alive; });
  }
  void refill() {
    const int back = static_cast<int>(vastmoor::ObjectPoolManager::GetInstance().idleCount(kTemplate));
    for (int i = 0; i < back; ++i) request();
  }
};

// The engine's frames: AnimationControl and the pool do the work.
double engineFrames(engine::Engine& eng, Crowd& c, Pool& pool, int frames) {
  for (int i = 0; i < kUnits; ++i) {
    c.units[i]->isFrezz = false;
    c.units[i]->ChangeAnimation(i % 2 ? "idle" : "walk", "", 0.0f, false);
    if (i % 10 == 1) c.units[i]->Frezz();
  }
  const auto t0 = Clock::now();
  for (int f = 0; f < frames; ++f) {
    for (int i = 0; i < kUnits; i += 5)
      if (!c.units[i]->isBlend) c.units[i]->ChangeAnimation(f % 2 ? "idle" : "walk", "", 0.0f, true);
    eng.step();
    pool.refill();
  }
  return benchutil::seconds(Clock::now() - t0) / frames;
}

// The engine's frames with every unit playing but none blending or frozen: the frame loop's own share.
double idleFrames(engine::Engine& eng, Crowd& c, Pool& pool, int frames) {
  for (auto* u : c.units) {
    u->isFrezz = false;
    u->ChangeAnimation("idle", "", 0.0f, false);
  }
  const auto t0 = Clock::now();
  for (int f = 0; f < frames; ++f) {
    eng.step();
    pool.refill();
  }
  return benchutil::seconds(Clock::now() - t0) / frames;
}

// A plain loop writing the same properties through the same property blocks, and counting down as many
// objects.
double plainFrames(engine::Engine& eng, Crowd& c, PlainPool& pool, int frames) {
  using engine::render::PropertyToID;
  const int blend = PropertyToID("_Blend"), start = PropertyToID("_AnimStart"), end = PropertyToID("_AnimEnd"),
            off = PropertyToID("_AnimOff"), os = PropertyToID("_OldAnimStart"), oe = PropertyToID("_OldAnimEnd"),
            oo = PropertyToID("_OldAnimOff");
  std::vector<char> blending(kUnits, 0);
  engine::MaterialPropertyBlock b;
  const float dt = static_cast<float>(eng.headlessStep());
  const auto t0 = Clock::now();
  for (int f = 0; f < frames; ++f) {
    const float T = static_cast<float>(f) * dt;
    for (int i = 0; i < kUnits; i += 5) {
      if (blending[i]) continue;
      c.renderers[i]->GetPropertyBlock(b);
      b.SetFloat(os, b.GetFloat(start));
      b.SetFloat(oe, b.GetFloat(end));
      b.SetFloat(oo, b.GetFloat(off));
      b.SetFloat(blend, 0.0f);
      b.SetFloat(start, f % 2 ? 0.0f : 1.0f);
      b.SetFloat(end, f % 2 ? 1.0f : 2.0f);
      b.SetFloat(off, -T);
      c.renderers[i]->SetPropertyBlock(b);
      blending[i] = 1;
    }
    for (int i = 0; i < kUnits; ++i) {
      if (i % 10 == 1) {
        c.renderers[i]->GetPropertyBlock(b);
        b.SetFloat(off, b.GetFloat(off) - dt);
        c.renderers[i]->SetPropertyBlock(b);
      }
      if (blending[i]) {
        c.renderers[i]->GetPropertyBlock(b);
        float w = b.GetFloat(blend) + dt * 3.0f;
        if (w >= 1.0f) w = 1.0f, blending[i] = 0;
        b.SetFloat(blend, w);
        c.renderers[i]->SetPropertyBlock(b);
      }
    }
    pool.step(dt);
  }
  return benchutil::seconds(Clock::now() - t0) / frames;
}

// The crowd drawn: the soldier's mesh and unit material on every renderer, a camera over the field.
void renderedFrameRate(engine::Engine& eng, Crowd& c, const engine::Bytes& soldier, int frames) {
  if (!engine::render::RenderSystem::instance().startOffscreen()) {
    std::printf("rendered crowd: rendering is off here (no OpenGL device)\n");
    return;
  }
  std::vector<engine::vatbake::ClipRange> ranges;
  auto vat = std::make_unique<engine::VertexAnimTexture>(
      engine::vatbake::bake(soldier, "soldier", "vat", {{"s_a_idle", "idle", true}, {"s_a_walk", "walk", true}},
                            30.0f, ranges));
  auto mesh = std::make_unique<engine::Mesh>(engine::GltfModel::readMesh(soldier, "soldier", "soldier"));
  auto mat = std::make_unique<engine::Material>(engine::Shader::Find("Custom/Unit"));
  mat->SetTexture("_AnimTex", vat.get());
  for (auto* r : c.renderers) {
    r->gameObject()->AddComponent<engine::MeshFilter>()->setSharedMesh(mesh.get());
    r->setSharedMaterial(mat.get());
  }
  engine::RenderTexture target(1280, 720, 24);
  auto* camObj = engine::GameObject::Create("camera");
  camObj->transform()->setPosition({60, 90, -30});
  camObj->transform()->setEulerAngles({55, 0, 0});
  auto* cam = camObj->AddComponent<engine::Camera>();
  cam->setTargetTexture(&target);
  cam->farClipPlane = 400;
  Pool none;
  idleFrames(eng, c, none, 2);  // programs built, textures sent
  engine::render::FrameStats stats;
  const auto t0 = Clock::now();
  for (int f = 0; f < frames; ++f) {
    for (int i = 0; i < kUnits; i += 5)
      if (!c.units[i]->isBlend) c.units[i]->ChangeAnimation(f % 2 ? "idle" : "walk", "", 0.0f, true);
    eng.step();
    stats = engine::render::RenderSystem::instance().lastFrame();
  }
  engine::render::RenderSystem::instance().readActive({0, 0, 1, 1});  // the last frame finished
  const double s = benchutil::seconds(Clock::now() - t0) / frames;
  std::printf("rendered crowd: %.1f frames per second (%.2f ms a frame, %d units drawn in %d draw calls, 1280x720, %s)\n",
              1.0 / s, s * 1e3, stats.objects, stats.drawCalls,
              engine::render::RenderSystem::instance().device().description().c_str());
  engine::Object::DestroyImmediate(camObj);
  for (auto* r : c.renderers) r->setSharedMaterial(nullptr);
}

}  // namespace

int main() {
  const int frames = static_cast<int>(benchutil::envLong("VM_ANIM_FRAMES", 300));
  const int runs = static_cast<int>(benchutil::envLong("VM_ANIM_RUNS", 5));
  const int renderFrames = static_cast<int>(benchutil::envLong("VM_ANIM_RENDER_FRAMES", 30));
  vastmoor::GameDebug::DEBUG = false;
  engine::Log::setSink([](engine::LogType, std::string_view) {});
  const engine::Bytes soldier =
      engine::packfiles::read(std::string(VM_SOURCE_DIR) + "/content/demo/assets/models/soldier.gltf");
  // The soldier's clip table as the bake step writes it: idle and walk loop.
  {
    std::vector<engine::vatbake::ClipRange> ranges;
    engine::vatbake::bake(soldier, "soldier", "vat", {{"s_a_idle", "idle", true}, {"s_a_walk", "walk", true}}, 30.0f,
                          ranges);
    vastmoor::AnimationDataManager::Instance().anmDatas[""] = std::make_shared<vastmoor::AnimationTable>(
        vastmoor::ParseAnimationTable(engine::vatbake::clipTable(ranges)));
  }
  const fs::path dir = fs::temp_directory_path() / ("vm_anim_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);

  int code = 0;
  {
    engine::Engine eng;
    engine::Prefab* prefab = benchutil::loadPooledTemplate(eng, dir);
    if (!prefab) {
      std::printf("bench: the pooled template did not load\n");
      return 1;
    }
    Pool pool;
    for (int i = 0; i < kPooled; ++i) pool.request();
    for (int i = 0; i < 10000 && pool.alive < kPooled; ++i) settle(eng);
    PlainPool plainPool;
    for (int i = 0; i < kPooled; ++i) plainPool.add(prefab->Instantiate());
    Crowd crowd = makeCrowd();
    eng.step();
    std::vector<double> ratios;
    double engineBest = 1e9, plainBest = 1e9, idleBest = 1e9;
    for (int r = 0; r < runs; ++r) {
      double e = 0, p = 0;
      if (r % 2 == 0) {
        e = engineFrames(eng, crowd, pool, frames);
        p = plainFrames(eng, crowd, plainPool, frames);
      } else {
        p = plainFrames(eng, crowd, plainPool, frames);
        e = engineFrames(eng, crowd, pool, frames);
      }
      const double i = idleFrames(eng, crowd, pool, frames);
      engineBest = std::min(engineBest, e);
      plainBest = std::min(plainBest, p);
      idleBest = std::min(idleBest, i);
      ratios.push_back(e / p);
      std::printf(
          "run %d: engine frame %.3f ms, plain loop %.3f ms, engine frame with no unit blending or frozen %.3f ms\n",
          r + 1, e * 1e3, p * 1e3, i * 1e3);
    }
    std::printf(
        "best: engine frame %.3f ms, plain loop %.3f ms, idle crowd frame %.3f ms (%d units, a fifth "
        "cross-fading, a tenth frozen; %d pooled objects counting down)\n",
        engineBest * 1e3, plainBest * 1e3, idleBest * 1e3, kUnits, kPooled);
    if (renderFrames > 0) renderedFrameRate(eng, crowd, soldier, renderFrames);
    benchutil::printRatio("anim_crowd_frame_vs_plain_loop", ratios);
    vastmoor::ObjectPoolManager::GetInstance().ClearAll(std::string(kTemplate));
    engine::AssetBundle::UnloadAllAssetBundles(true);
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return code;
}
