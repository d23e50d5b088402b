/*
 * Plays baked clips by writing shader properties into the renderer's property block, with the clip
 * ranges read from a text table. Changes read the present block, alter some values and write it
 * back, so that values set earlier survive. changeAnimation sets range and offset at once, while
 * Update works only during a freeze or a blend. textAsset has to be set before Awake, the one
 * place that reads it.
 */
#include "framework/anim/BaseAnimation.h"

#include <memory>
#include <string>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/render/Components.h"
#include "framework/scene/MountData.h"

namespace vastmoor {

namespace {
float sceneTime() { return engine::Time::current().timeSinceLevelLoad(); }
int id(const char* name) { return engine::render::PropertyToID(name); }
}  // namespace

// A template's copy keeps its settings; it finds its renderer, its MountData and its table itself.
BaseAnimation::BaseAnimation(const BaseAnimation& o)
    : engine::Cloneable<BaseAnimation>(o),
      textAsset(o.textAsset),
      blendSpeed(o.blendSpeed),
      mountObject_(o.mountObject_) {}

void BaseAnimation::Awake() {
  engine::GameObject* g = gameObject();
  if (g) render = g->GetComponent<engine::Renderer>();
  const std::string who = g ? g->name() : std::string("?");
  engine::TextAsset* text = textAsset.get();
  if (!text) {
    engine::Log::error("BaseAnimation on \"" + who + "\": no clip table (textAsset); it plays nothing");
    return;
  }
  std::string error;
  dic = ParseClipTable(text->view(), true, &error);
  // The clips read before the bad line are in dic and can still be played.
  if (!error.empty())
    engine::Log::error("BaseAnimation on \"" + who + "\": " + error + "; the lines after it are not read");
}

void BaseAnimation::refill(engine::MaterialPropertyBlock& block) const {
  // Without a renderer the values live in ownBlock_, so a later read still sees an earlier write.
  if (engine::Renderer* r = render.get())
    r->GetPropertyBlock(block);
  else
    block = ownBlock_;
}

void BaseAnimation::writeBack(const engine::MaterialPropertyBlock& block) {
  if (engine::Renderer* r = render.get())
    r->SetPropertyBlock(block);
  else
    ownBlock_ = block;
}

void BaseAnimation::changeAnimation(const std::string& animationName, float off, bool needBlend) {
  auto it = dic.find(animationName);
  if (it == dic.end()) {
    engine::Log::info(animationName);
    return;
  }
  const AnimationData clip = it->second;
  engine::MaterialPropertyBlock block;
  refill(block);
  // The offset starts at minus the scene clock: a change at scene time 12 with off 0.5 writes
  // -11.5 to _AnimOff.
  nowTime = -sceneTime();
  maxTime = clip.endNum - clip.startNum;
  // The lookup is repeated at each change until a MountData is found; after that the kept
  // reference serves.
  if (!mountdata.get())
    if (engine::GameObject* g = mountObject_.get()) mountdata = g->GetComponent<MountData>();
  if (MountData* m = mountdata.get()) m->setNowAnimation(animationName, maxTime);
  if (needBlend) {
    // The outgoing range and offset must be saved before the new ones overwrite them below; _Blend
    // then climbs from 0 in Update.
    block.SetFloat(id("_OldAnimStart"), block.GetFloat(id("_AnimStart")));
    block.SetFloat(id("_OldAnimEnd"), block.GetFloat(id("_AnimEnd")));
    block.SetFloat(id("_OldAnimOff"), block.GetFloat(id("_AnimOff")));
    block.SetFloat(id("_Blend"), 0.0f);
    isBlend = true;
  }
  block.SetFloat(id("_AnimStart"), clip.startNum);
  block.SetFloat(id("_AnimEnd"), clip.endNum);
  block.SetFloat(id("_AnimOff"), nowTime + off);
  writeBack(block);
}

void BaseAnimation::changeSpeed(float s) {
  engine::MaterialPropertyBlock block;
  refill(block);
  const float old = block.GetFloat(id("_Speed"));
  block.SetFloat(id("_AnimOff"), block.GetFloat(id("_AnimOff")) + sceneTime() * (s - old));
  block.SetFloat(id("_Speed"), s);
  writeBack(block);
}

void BaseAnimation::Update() {
  if (!isFrezz && !isBlend) return;
  const float dt = engine::Time::current().deltaTime();
  if (isFrezz) {
    refill(frezzblock);
    // The offset falls as the scene clock rises: a clip started at 12 and frozen for 2 seconds
    // stands at -14, as if it had started at 14.
    frezzblock.SetFloat(id("_AnimOff"), frezzblock.GetFloat(id("_AnimOff")) - dt);
    writeBack(frezzblock);
  }
  if (isBlend) {
    // Read afresh, so that this write keeps the offset the freeze step has just stored when both
    // are active.
    refill(blendblock);
    float w = blendblock.GetFloat(id("_Blend")) + dt * blendSpeed;
    // At the default blendSpeed of 3 and a dt of 0.1, _Blend goes 0.3, 0.6, 0.9 and then stops at
    // 1 instead of 1.2.
    if (w >= 1.0f) {
      w = 1.0f;
      isBlend = false;
    }
    blendblock.SetFloat(id("_Blend"), w);
    writeBack(blendblock);
  }
}

void BaseAnimation::Register() {
  engine::ComponentRegistry::Register(
      "BaseAnimation", [] { return std::make_unique<BaseAnimation>(); },
      [](engine::Component& c, const engine::ComponentFields& f) {
        auto& b = static_cast<BaseAnimation&>(c);
        if (f.has("textAsset")) b.textAsset = f.asset<engine::TextAsset>("textAsset");
        if (f.has("mountdata")) b.mountObject_ = f.object("mountdata");
        b.blendSpeed = f.getFloat("blendSpeed", b.blendSpeed);
      });
}

}  // namespace vastmoor
