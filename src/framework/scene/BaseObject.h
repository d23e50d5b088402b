#pragma once
// A light scene object for the scripts: an empty container object that every transform
// acts on, a model loaded into it from a bundle through ABManager, named clips of the
// model's animation component (asked for before or after the model arrives), a tween move,
// and an optional UI label kept above it on the screen through SceneUIManager under
// "BaseObject" + uid. Lives until Dispose; main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/anim/Animation.h"
#include "engine/math/Vector3.h"
#include "framework/camera/SceneType.h"

namespace ui {
class GObject;
}

namespace vastmoor {

class BaseObject {
 public:
  // Creates the container named name and takes the camera of sceneType (the active one for
  // NONE). Throws std::invalid_argument, leaving nothing behind, when another live object
  // has the uid.
  BaseObject(std::string name, uint32_t uid, int sceneType);
  virtual ~BaseObject();
  BaseObject(const BaseObject&) = delete;
  BaseObject& operator=(const BaseObject&) = delete;

  // Destroys the model and the container and unregisters the label; once only.
  virtual void Dispose();
  // Called after each model has been set up.
  virtual void LoadComplete() {}

  // Asks for the template resName of bundle abName; a newer request or Dispose drops the
  // answer of an older one. A missing bundle or asset leaves the object without a model.
  void CreateObject(const std::string& abName, const std::string& resName);

  void SetPosition(float x, float y, float z);
  void SetRotation(float x, float y, float z);
  void SetScale(float size) { SetScale(size, size, size); }
  void SetScale(float x, float y, float z);
  engine::Vector3 GetPosition() const;
  engine::Vector3 GetRotation() const;
  engine::Vector3 GetScale() const;
  void SetLayer(int32_t layer);
  void LookAt(engine::Vector3 worldPoint);
  // Plays clip key (default mode) unless it is the clip last asked for; val is not used.
  void SetAnimator(const std::string& key, int32_t val);
  // Records the speed of clip key; with a model, also sets it, throwing std::out_of_range
  // when the model lacks the clip.
  void SetAnimatorFloat(const std::string& key, float val);
  // Moves the container's local position to (x, y, z) over duration seconds with ease
  // number easeType (0-35; std::invalid_argument otherwise), placing the label each step.
  void TweenMove(float x, float y, float z, float duration, int32_t easeType, std::function<void()> callBack);
  void SetUIObject(ui::GObject* uiObject, float offsetX, float offsetY);
  // Centres the label horizontally on the screen point above the container (offset y in
  // world units), its top edge on the point.
  void UpdateUIPosition();

  engine::GameObject* container() const { return _container.get(); }
  engine::GameObject* modelObject() const { return _modelObject.get(); }
  engine::Camera* camera() const { return _camera.get(); }
  ui::GObject* uiObject() const;
  engine::Animation* animation() const { return _animation.get(); }
  // The model's clip state of that name, or null.
  engine::AnimationState* clipState(const std::string& name) const;
  const std::string& abName() const { return _abName; }
  const std::string& resName() const { return _resName; }
  const std::string& animationKey() const { return _animationKey; }
  const std::string& name() const { return _name; }
  uint32_t uid() const { return _uid; }
  int32_t layer() const { return _layer; }
  int sceneType() const { return static_cast<int>(_sceneType); }
  float uiOffsetX() const { return _uiOffsetX; }
  float uiOffsetY() const { return _uiOffsetY; }
  bool isDisposed() const { return _isDisposed; }
  const std::map<std::string, float>& animationSpeeds() const { return _animationFloatDic; }
  std::string uiKey() const { return "BaseObject" + std::to_string(_uid); }

 private:
  void ModelArrived(const std::string& abName, const std::string& resName, engine::Object* asset);

  // A clip state found through its component, so a destroyed model leaves no dangling state.
  struct StateRef {
    engine::Ref<engine::Animation> owner;
    std::string state;
  };

  std::string _name;
  engine::Ref<engine::GameObject> _container;
  engine::Ref<engine::GameObject> _modelObject;
  SceneType _sceneType = SceneType::NONE;
  engine::Ref<engine::Camera> _camera;
  std::weak_ptr<ui::GObject> _uiObject;
  float _uiOffsetX = 0, _uiOffsetY = 0;
  std::string _abName, _resName;
  int32_t _layer = 0;
  engine::Ref<engine::Animation> _animation;
  std::string _animationKey;
  uint32_t _uid = 0;
  bool _isDisposed = false;
  std::map<std::string, float> _animationFloatDic;
  std::map<std::string, StateRef> _anmStateDic;
  // Expires with the object: loads and tweens still under way then drop their answer.
  std::shared_ptr<BaseObject*> _alive;
};

}  // namespace vastmoor
