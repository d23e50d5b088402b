/*
 * Plays baked clips by editing a renderer's property block. Awake asks for the clip table, and
 * until it arrives ChangeAnimation finds no clip and returns. ChangeAnimation, ChangeSpeed and
 * Update share one pattern: refill a scratch block, edit it, write it back. A non-looping clip
 * also sets a timer that leads through AnimationComplete to the follow-up clip.
 */
#include "framework/anim/AnimationControl.h"

#include <stdexcept>
#include <utility>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/render/Components.h"
#include "framework/anim/AnimationDataManager.h"
#include "framework/anim/AnimationEventRecv.h"
#include "framework/diag/GameDebug.h"

namespace vastmoor {

namespace {
float sceneTime() { return engine::Time::current().timeSinceLevelLoad(); }
}  // namespace

AnimationControl::AnimationControl() {
  using engine::render::PropertyToID;
  Blend = PropertyToID("_Blend");
  AnimStart = PropertyToID("_AnimStart");
  AnimEnd = PropertyToID("_AnimEnd");
  AnimOff = PropertyToID("_AnimOff");
  Speed = PropertyToID("_Speed");
  OldAnimStart = PropertyToID("_OldAnimStart");
  OldAnimEnd = PropertyToID("_OldAnimEnd");
  OldAnimOff = PropertyToID("_OldAnimOff");
}

// A copy is a template's: it finds its own renderer and table when it wakes.
AnimationControl::AnimationControl(const AnimationControl& o)
    : engine::Cloneable<AnimationControl>(o),
      animationCfg(o.animationCfg),
      prefixName(o.prefixName),
      blendSpeed(o.blendSpeed),
      Blend(o.Blend),
      AnimStart(o.AnimStart),
      AnimEnd(o.AnimEnd),
      AnimOff(o.AnimOff),
      Speed(o.Speed),
      OldAnimStart(o.OldAnimStart),
      OldAnimEnd(o.OldAnimEnd),
      OldAnimOff(o.OldAnimOff) {}

void AnimationControl::Awake() {
  if (engine::GameObject* g = gameObject()) render = g->GetComponent<engine::Renderer>();
  // The callback captures a Ref and tests it when the table comes, so a delivery that finds no
  // component is dropped.
  engine::Ref<AnimationControl> self(this);
  AnimationDataManager::Instance().LoadAnimationConfig(animationCfg,
                                                       [self](const std::shared_ptr<const AnimationTable>& table) {
                                                         if (AnimationControl* c = self.get())
                                                           c->_animationData = table;
                                                       });
}

void AnimationControl::Start() {
  if (engine::GameObject* g = gameObject()) _animationRecv = g->GetComponent<AnimationEventRecv>();
}

// Starting from the current block matters because three scratch blocks take turns: writing back a
// stale one would undo what another had just changed.
void AnimationControl::refill(engine::MaterialPropertyBlock& block) const {
  if (engine::Renderer* r = render.get())
    r->GetPropertyBlock(block);
  else
    block = ownBlock_;
}

void AnimationControl::writeBack(const engine::MaterialPropertyBlock& block) {
  if (engine::Renderer* r = render.get())
    r->SetPropertyBlock(block);
  else
    ownBlock_ = block;
}

void AnimationControl::ChangeAnimation(const std::string& animationName, const std::string& nextAct, float off,
                                       bool needBlend) {
  const AnimationData* d = nullptr;
  if (_animationData)
    if (auto it = _animationData->find(animationName); it != _animationData->end()) d = &it->second;
  if (!d) {
    if (GameDebug::DEBUG) GameDebug::Log(animationName);
    return;
  }
  const AnimationData clip = *d;
  _nextAnimation = nextAct;
  refill(animblock);
  nowTime = -sceneTime();
  maxTime = clip.endNum - clip.startNum;
  if (AnimationEventRecv* recv = _animationRecv.get()) recv->SetMaxAnimationTime(animationName, maxTime);
  isLoop = clip.isLoop;
  // The outgoing range and offset must be saved before the new clip overwrites them below.
  if (needBlend) {
    animblock.SetFloat(OldAnimStart, animblock.GetFloat(AnimStart));
    animblock.SetFloat(OldAnimEnd, animblock.GetFloat(AnimEnd));
    animblock.SetFloat(OldAnimOff, animblock.GetFloat(AnimOff));
    animblock.SetFloat(Blend, 0.0f);
    isBlend = true;
  }
  animblock.SetFloat(AnimStart, clip.startNum);
  animblock.SetFloat(AnimEnd, clip.endNum);
  // At scene time 10 with off 0.25, nowTime is -10 and the offset -9.75, so scene time plus offset
  // starts at 0.25.
  animblock.SetFloat(AnimOff, nowTime + off);
  writeBack(animblock);
  // A timer left from the previous clip would fire during this one and start its follow-up too
  // early.
  if (completeTimer_) {
    CancelTimer(completeTimer_);
    completeTimer_ = 0;
  }
  if (!isLoop) {
    completeTimer_ = AddTimer(maxTime, [this] {
      // Clearing the id first keeps the ChangeAnimation inside AnimationComplete from cancelling
      // the timer that is just firing.
      completeTimer_ = 0;
      AnimationComplete();
    });
  }
}

void AnimationControl::ChangeAnimation(int id, int nextId, float off, bool needBlend) {
  auto& m = AnimationDataManager::Instance();
  auto act = m.GetActIdToName(id);
  if (!act) throw std::out_of_range("AnimationControl.ChangeAnimation: no action id " + std::to_string(id));
  // An unknown nextId is not an error: the action's own nextAct is used instead.
  auto next = m.GetActIdToName(nextId);
  ChangeAnimation(act->act, next ? next->act : act->nextAct, off, needBlend);
}

void AnimationControl::AnimationComplete() {
  // The name is copied because ChangeAnimation takes it by reference and assigns _nextAnimation
  // before its last use of the name. The empty successor ends the chain after one follow-up clip.
  if (!_nextAnimation.empty()) ChangeAnimation(std::string(_nextAnimation), std::string(), 0.0f, false);
}

void AnimationControl::ChangeSpeed(float s) {
  refill(animblock);
  const float start = animblock.GetFloat(AnimStart), end = animblock.GetFloat(AnimEnd);
  const float o = animblock.GetFloat(AnimOff), d = animblock.GetFloat(Speed);
  const float T = sceneTime(), L = end - start;
  // o + L·((o + T·s)/L − (o + T·d)/L), which is o + T·(s − d); the short form also serves L = 0.
  const float moved = L != 0.0f ? o + L * ((o + T * s) / L - (o + T * d) / L) : o + T * (s - d);
  animblock.SetFloat(AnimOff, moved);
  animblock.SetFloat(Speed, s);
  writeBack(animblock);
}

float AnimationControl::GetSpeed() const {
  if (engine::Renderer* r = render.get()) {
    const engine::MaterialPropertyBlock* b = r->HasPropertyBlock() ? r->propertyBlock() : nullptr;
    return b ? b->GetFloat(Speed) : 0.0f;
  }
  return ownBlock_.GetFloat(Speed);
}

void AnimationControl::Update() {
  if (!isFrezz && !isBlend) return;
  const float dt = engine::Time::current().deltaTime();
  if (isFrezz) {
    refill(frezzblock);
    // Scene time grows by dt while the offset loses dt, so their sum stays constant.
    frezzblock.SetFloat(AnimOff, frezzblock.GetFloat(AnimOff) - dt);
    writeBack(frezzblock);
  }
  if (isBlend) {
    // Refilling after the freeze step keeps the offset it has just written.
    refill(blendblock);
    // With blendSpeed 3 and dt 0.1 the weight goes 0.3, 0.6, 0.9, then 1.2 clamped to 1; that last
    // value is still written although isBlend is already off.
    float w = blendblock.GetFloat(Blend) + dt * blendSpeed;
    if (w >= 1.0f) {
      w = 1.0f;
      isBlend = false;
    }
    blendblock.SetFloat(Blend, w);
    writeBack(blendblock);
  }
}

}  // namespace vastmoor
