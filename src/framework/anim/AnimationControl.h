#pragma once
// Baked, shader-driven unit animation: playing, switching, cross-fading, speeding up and freezing
// a clip are writes of eight per-renderer float properties, plus a completion timer for clips
// that do not loop. The pose itself is the unit shader's work. Main thread only.
#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/render/Properties.h"
#include "framework/anim/AnimationData.h"

namespace engine {
class Renderer;
}

namespace vastmoor {

class AnimationEventRecv;

class AnimationControl : public engine::Cloneable<AnimationControl> {
 public:
  AnimationControl();
  AnimationControl(const AnimationControl& other);

  std::string animationCfg;
  std::string prefixName;
  float blendSpeed = 3.0f;
  std::string _nextAnimation;
  engine::Ref<engine::Renderer> render;
  // Null until the clip table is delivered; shared with every unit of the model kind.
  std::shared_ptr<const AnimationTable> _animationData;
  engine::MaterialPropertyBlock frezzblock, blendblock, animblock;
  bool isLoop = false;
  bool isFrezz = false;
  bool isBlend = false;
  float nowTime = 0.0f;
  float maxTime = 0.0f;
  engine::Ref<AnimationEventRecv> _animationRecv;
  // Property ids of "_Blend", "_AnimStart", "_AnimEnd", "_AnimOff", "_Speed", "_OldAnimStart",
  // "_OldAnimEnd", "_OldAnimOff".
  int Blend = 0, AnimStart = 0, AnimEnd = 0, AnimOff = 0, Speed = 0, OldAnimStart = 0, OldAnimEnd = 0, OldAnimOff = 0;

  // A name not in the table (or before the table arrived) changes nothing.
  void ChangeAnimation(const std::string& animationName, const std::string& nextAct, float off, bool needBlend);
  // Throws std::out_of_range for an id that is not in the action table.
  void ChangeAnimation(int id, int nextId, float off, bool needBlend);
  void AnimationComplete();
  void ChangeSpeed(float s);
  float GetSpeed() const;
  void Frezz() { isFrezz = true; }
  void Resume() { isFrezz = false; }
  bool hasPendingCompletion() const { return completeTimer_ != 0; }

  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  void refill(engine::MaterialPropertyBlock& block) const;
  void writeBack(const engine::MaterialPropertyBlock& block);
  // Without a renderer the properties live here, so the component still keeps its state.
  engine::MaterialPropertyBlock ownBlock_;
  int completeTimer_ = 0;
};

}  // namespace vastmoor
