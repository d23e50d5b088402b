#pragma once
// Test helper: the scene fixture with a clip-table bundle "model/anmconfig.ab" written at test
// time, a fresh AnimationDataManager, a frame step of 1/16 s (exact in binary, so event and timer
// frames are known), and units made of a renderer, an AnimationControl and an AnimationEventRecv.
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/render/Components.h"
#include "framework/anim/AnimationControl.h"
#include "framework/anim/AnimationDataManager.h"
#include "framework/anim/AnimationEventRecv.h"
#include "framework/scene/test/SceneFixture.h"

namespace vastmoor::testing {

// start 2, end 3.5, one-shot; idle and walk loop; a later "stand" line replaces the first.
inline const char* kSoldierTable =
    "soldier_a_attack|2|3.5|False\n"
    "soldier_a_idle|0|1|True\n"
    "soldier_a_walk|1|2| true \n"
    "soldier_a_stand|4|5|False\n"
    "soldier_a_stand|5|6|True\n"
    "soldier_a_x|1|2\n"
    "\n";

class AnimFixture : public SceneFixture {
 protected:
  AnimFixture() {
    AnimationDataManager::Instance().ResetForTests();
    engine->setHeadlessStep(1.0 / 16);
    writeBundle("model/anmconfig.ab",
                {{"soldier", engine::AssetType::TextAsset, kSoldierTable},
                 {"broken_flag", engine::AssetType::TextAsset, "m_a_idle|0|1|Yes\n"},
                 {"broken_number", engine::AssetType::TextAsset, "m_a_idle|0|1|True\nm_a_run|1|x2|True\n"}});
    writeManifest({{"model/anmconfig.ab", {}}});
    loadManifest();
  }
  ~AnimFixture() override { AnimationDataManager::Instance().ResetForTests(); }

  // A unit with its table delivered (when the table loads).
  AnimationControl* unit(const std::string& cfg = "soldier", bool withEvents = true) {
    auto* obj = engine::GameObject::Create("unit");
    obj->SetActive(false);
    renderer = obj->AddComponent<engine::MeshRenderer>();
    if (withEvents) recv = obj->AddComponent<AnimationEventRecv>();
    auto* c = obj->AddComponent<AnimationControl>();
    c->animationCfg = cfg;
    obj->SetActive(true);
    stepUntil([&] { return c->_animationData != nullptr; }, 200);
    steps(1);  // Start finds the event component
    return c;
  }
  float prop(const char* name) const {
    engine::MaterialPropertyBlock b;
    renderer->GetPropertyBlock(b);
    return b.GetFloat(engine::render::PropertyToID(name));
  }
  float sceneTime() const { return engine->time().timeSinceLevelLoad(); }

  engine::MeshRenderer* renderer = nullptr;
  AnimationEventRecv* recv = nullptr;
};

}  // namespace vastmoor::testing
