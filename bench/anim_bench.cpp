// 10,000 baked-animation units (AnimationControl on a renderer), a fifth of them cross-fading again each time
// a fade ends and a tenth frozen, stepped for VM_ANIM_FRAMES (300) frames with rendering off: the engine's
// frame against a plain loop doing the same property-block reads and writes on the same renderers.
// VM_ANIM_RUNS (5) interleaved runs; prints the per-frame costs and their median ratio.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/render/Components.h"
#include "engine/render/Properties.h"
#include "framework/anim/AnimationControl.h"
#include "framework/anim/AnimationDataManager.h"
#include "framework/diag/GameDebug.h"

namespace {

using benchutil::Clock;
using vastmoor::AnimationControl;

constexpr int kUnits = 10000;

struct Crowd {
  std::vector<AnimationControl*> units;
  std::vector<engine::MeshRenderer*> renderers;
};

Crowd makeCrowd() {
  Crowd c;
  for (int i = 0; i < kUnits; ++i) {
    auto* g = engine::GameObject::Create("unit");
    c.renderers.push_back(g->AddComponent<engine::MeshRenderer>());
    auto* a = g->AddComponent<AnimationControl>();
    c.units.push_back(a);
  }
  return c;
}

// The engine's frames: AnimationControl does the work.
double engineFrames(engine::Engine& eng, Crowd& c, int frames) {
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
  }
  return benchutil::seconds(Clock::now() - t0) / frames;
}

// The engine's frames with every unit playing but none blending or frozen: the frame loop's own share.
double idleFrames(engine::Engine& eng, Crowd& c, int frames) {
  for (auto* u : c.units) {
    u->isFrezz = false;
    u->ChangeAnimation("idle", "", 0.0f, false);
  }
  const auto t0 = Clock::now();
  for (int f = 0; f < frames; ++f) eng.step();
  return benchutil::seconds(Clock::now() - t0) / frames;
}

// A plain loop writing the same properties through the same property blocks.
double plainFrames(engine::Engine& eng, Crowd& c, int frames) {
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
  }
  return benchutil::seconds(Clock::now() - t0) / frames;
}

}  // namespace

int main() {
  const int frames = static_cast<int>(benchutil::envLong("VM_ANIM_FRAMES", 300));
  const int runs = static_cast<int>(benchutil::envLong("VM_ANIM_RUNS", 5));
  vastmoor::GameDebug::DEBUG = false;
  auto table = std::make_shared<vastmoor::AnimationTable>();
  (*table)["idle"] = {0.0f, 1.0f, true};
  (*table)["walk"] = {1.0f, 2.0f, true};
  vastmoor::AnimationDataManager::Instance().anmDatas[""] = table;
  engine::Engine eng;
  Crowd crowd = makeCrowd();
  eng.step();
  std::vector<double> ratios;
  double engineBest = 1e9, plainBest = 1e9, idleBest = 1e9;
  for (int r = 0; r < runs; ++r) {
    const double e = engineFrames(eng, crowd, frames);
    const double p = plainFrames(eng, crowd, frames);
    const double i = idleFrames(eng, crowd, frames);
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
      "cross-fading, a tenth frozen)\n",
      engineBest * 1e3, plainBest * 1e3, idleBest * 1e3, kUnits);
  benchutil::printRatio("anim_crowd_frame_vs_plain_loop", ratios);
  return 0;
}
