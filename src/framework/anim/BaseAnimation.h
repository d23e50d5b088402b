#pragma once
// The simple baked animation of scene models: the same eight shader properties as
// AnimationControl, with the clip table read from a text asset on the object itself (keys are the
// whole first field), no completion timer and no events. Tells a MountData which clip plays.
// Main thread only.
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Properties.h"
#include "framework/anim/AnimationData.h"

namespace engine {
class GameObject;
class Renderer;
}  // namespace engine

namespace vastmoor {

class MountData;

class BaseAnimation : public engine::Cloneable<BaseAnimation> {
 public:
  BaseAnimation() = default;
  BaseAnimation(const BaseAnimation& other);

  using animationData = AnimationData;

  engine::Ref<engine::TextAsset> textAsset;
  engine::Ref<engine::Renderer> render;
  AnimationTable dic;
  float nowTime = 0.0f;
  float maxTime = 0.0f;
  bool isFrezz = false;
  engine::Ref<MountData> mountdata;
  bool isBlend = false;
  float blendSpeed = 3.0f;
  engine::MaterialPropertyBlock frezzblock, blendblock;

  // A name not in the table is logged and changes nothing.
  void changeAnimation(const std::string& animationName, float off, bool needBlend);
  void changeSpeed(float s);
  void Frezz() { isFrezz = true; }
  void Resume() { isFrezz = false; }

  void Awake() override;
  void Update() override;

  static void Register();

 private:
  void refill(engine::MaterialPropertyBlock& block) const;
  void writeBack(const engine::MaterialPropertyBlock& block);
  engine::MaterialPropertyBlock ownBlock_;
  // The object a description names for mountdata; its MountData is looked up at the first change,
  // when the whole scene has been built.
  engine::Ref<engine::GameObject> mountObject_;
};

}  // namespace vastmoor
