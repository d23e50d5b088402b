/*
 * Keeps an empty container object and hangs a separately loaded model under it, so position,
 * layer, clip and clip speeds can be asked for before the model exists. The container takes
 * transforms at once; layer, clip and speeds are also stored, and ModelArrived replays them when
 * ABManager answers CreateObject. Callbacks given to the loader, the tween and SceneUIManager hold
 * a weak pointer to _alive, not a raw this. Label placement is driven by SceneUIManager and by
 * tween steps, both ending in UpdateUIPosition.
 */
#include "framework/scene/BaseObject.h"

#include <stdexcept>
#include <utility>

#include "engine/Application.h"
#include "engine/Transform.h"
#include "engine/assets/Prefab.h"
#include "engine/tween/Tween.h"
#include "framework/assets/ABManager.h"
#include "framework/camera/CameraManager.h"
#include "framework/diag/GameDebug.h"
#include "framework/scene/SceneUIManager.h"
#include "ui/GObject.h"
#include "ui/GRoot.h"

namespace vastmoor {

using engine::Vector3;

BaseObject::BaseObject(std::string name, uint32_t uid, int sceneType)
    : _name(std::move(name)),
      _sceneType(static_cast<SceneType>(sceneType)),
      _uid(uid),
      _alive(std::make_shared<BaseObject*>(this)) {
  // Before anything is made: a refused uid leaves nothing behind.
  if (SceneUIManager::Instance().Has(uiKey()))
    throw std::invalid_argument("BaseObject: uid " + std::to_string(uid) + " is already in use (key " + uiKey() + ")");
  auto& cm = CameraManager::Instance();
  // NONE takes whichever camera is active at this moment; a later change of the active camera does
  // not reach this object.
  _camera = sceneType == static_cast<int>(SceneType::NONE) ? cm.getActiveCamera() : cm.getCamera(sceneType);
  _container = engine::GameObject::Create(_name);
  std::weak_ptr<BaseObject*> alive = _alive;
  SceneUIManager::Instance().Register(uiKey(), [alive] {
    if (auto self = alive.lock()) (*self)->UpdateUIPosition();
  });
}

BaseObject::~BaseObject() {
  // Whatever the scripts did, no callback may reach a freed object.
  if (!_isDisposed) SceneUIManager::Instance().Unregister(uiKey());
  // Makes the weak copies held by loads and tweens fail to lock before the other members are
  // destroyed.
  _alive.reset();
}

void BaseObject::Dispose() {
  if (_isDisposed) return;
  // Tweens are aimed at the container's transform, so they are stopped while that transform still
  // exists.
  if (engine::GameObject* c = _container.get()) engine::tween::TweenManager::current().Kill(c->transform());
  if (engine::GameObject* m = _modelObject.get()) engine::Object::Destroy(m);
  if (engine::GameObject* c = _container.get()) engine::Object::Destroy(c);
  // Gives the key back: from here on a new object may be constructed with the same uid.
  SceneUIManager::Instance().Unregister(uiKey());
  _abName.clear();
  _resName.clear();
  _isDisposed = true;
}

void BaseObject::CreateObject(const std::string& abName, const std::string& resName) {
  if (_isDisposed) return;
  _abName = abName;
  _resName = resName;
  std::weak_ptr<BaseObject*> alive = _alive;
  ABManager::Instance().LoadSingleObject(abName, resName, [alive, abName, resName](engine::Object* asset) {
    if (auto self = alive.lock()) (*self)->ModelArrived(abName, resName, asset);
  });
}

void BaseObject::ModelArrived(const std::string& abName, const std::string& resName, engine::Object* asset) {
  // _alive outlasts Dispose, so the flag needs its own test. The names sort out late answers:
  // after a request for A and then one for B, the answer for A finds _resName equal to B and is
  // dropped.
  if (_isDisposed || abName != _abName || resName != _resName) return;
  engine::GameObject* container = _container.get();
  if (!container) return;
  auto* prefab = dynamic_cast<engine::Prefab*>(asset);
  if (!prefab) {
    GameDebug::LogError("BaseObject " + _name + ": \"" + resName + "\" in \"" + abName +
                        "\" is not an object template");
    return;
  }
  engine::GameObject* model = prefab->Instantiate(container->transform());
  if (!model) return;  // the template said why
  _modelObject = model;
  engine::Transform* t = model->transform();
  t->setLocalPosition(Vector3::zero());
  t->setLocalEulerAngles(Vector3::zero());
  t->setLocalScale(Vector3::one());
  model->setLayer(_layer);
  _animation = model->GetComponent<engine::Animation>();
  if (engine::Animation* a = _animation.get()) {
    for (const auto& s : a->states()) {
      engine::AnimationClip* clip = s->clip();
      // Callers ask by clip name, while the component looks up by state name. A clip "run" held in
      // state "run_0" is filed under "run" with "run_0" as the state to fetch; a state without a
      // clip is filed under its own name.
      _anmStateDic[clip ? clip->name() : s->name()] = StateRef{a, s->name()};
    }
    if (!_animationKey.empty()) a->Play(_animationKey, engine::PlayMode::StopAll);
  }
  // Replays speeds recorded before the model came. One missing clip ends the set-up here: the
  // model stays, but speeds later in key order are not applied.
  for (const auto& [key, speed] : _animationFloatDic) {
    engine::AnimationState* s = clipState(key);
    if (!s) {
      GameDebug::LogError("BaseObject " + _name + ": the model \"" + resName + "\" has no clip \"" + key +
                          "\" for its speed; LoadComplete is not called");
      return;
    }
    s->speed = speed;
  }
  LoadComplete();
}

// Looks the state up afresh on each call, so a destroyed component gives null instead of a stale
// pointer.
engine::AnimationState* BaseObject::clipState(const std::string& name) const {
  auto it = _anmStateDic.find(name);
  if (it == _anmStateDic.end()) return nullptr;
  engine::Animation* a = it->second.owner.get();
  return a ? a->GetState(it->second.state) : nullptr;
}

// The lock ends on return, so the raw pointer keeps nothing alive: use it at once and don't store
// it.
ui::GObject* BaseObject::uiObject() const {
  auto p = _uiObject.lock();
  return p && !p->isDisposed() ? p.get() : nullptr;
}

void BaseObject::SetPosition(float x, float y, float z) {
  if (auto* c = _container.get()) c->transform()->setLocalPosition({x, y, z});
}

void BaseObject::SetRotation(float x, float y, float z) {
  if (auto* c = _container.get()) c->transform()->setLocalEulerAngles({x, y, z});
}

void BaseObject::SetScale(float x, float y, float z) {
  if (auto* c = _container.get()) c->transform()->setLocalScale({x, y, z});
}

Vector3 BaseObject::GetPosition() const {
  auto* c = _container.get();
  return c ? c->transform()->localPosition() : Vector3::zero();
}

Vector3 BaseObject::GetRotation() const {
  auto* c = _container.get();
  return c ? c->transform()->localEulerAngles() : Vector3::zero();
}

Vector3 BaseObject::GetScale() const {
  auto* c = _container.get();
  return c ? c->transform()->localScale() : Vector3::one();
}

void BaseObject::SetLayer(int32_t layer) {
  _layer = layer;
  if (auto* c = _container.get()) c->setLayer(layer);
  if (auto* m = _modelObject.get()) m->setLayer(layer);
}

void BaseObject::LookAt(Vector3 worldPoint) {
  if (auto* c = _container.get()) c->transform()->LookAt(worldPoint);
}

void BaseObject::SetAnimator(const std::string& key, int32_t) {
  if (key == _animationKey) return;
  // Stored before the model test, so that ModelArrived can play it later. Asking again for the
  // same key returns above and does not restart the clip.
  _animationKey = key;
  if (!_modelObject) return;
  if (engine::Animation* a = _animation.get()) a->Play(key);
}

void BaseObject::SetAnimatorFloat(const std::string& key, float val) {
  // Recorded before the lookup, so the speed is kept for later models even when the throw below is
  // reached.
  _animationFloatDic[key] = val;
  if (!_modelObject) return;
  engine::AnimationState* s = clipState(key);
  if (!s) throw std::out_of_range("BaseObject:SetAnimatorFloat: the model has no clip \"" + key + "\"");
  s->speed = val;
}

void BaseObject::TweenMove(float x, float y, float z, float duration, int32_t easeType,
                           std::function<void()> callBack) {
  // Checked before the container, so a bad ease number throws even when there is nothing left to
  // move.
  auto ease = engine::tween::easeFromInt(easeType);
  if (!ease) throw std::invalid_argument("BaseObject:TweenMove: ease must be 0 to 35, not " + std::to_string(easeType));
  engine::GameObject* c = _container.get();
  if (!c) return;
  std::weak_ptr<BaseObject*> alive = _alive;
  engine::tween::LocalMove(c->transform(), {x, y, z}, duration)
      ->SetEase(*ease)
      .OnUpdate([alive] {
        if (auto self = alive.lock()) (*self)->UpdateUIPosition();
      })
      .OnComplete([alive, callBack] {
        if (alive.lock() && callBack) callBack();
      });
}

void BaseObject::SetUIObject(ui::GObject* uiObject, float offsetX, float offsetY) {
  // Held weakly: the object does not keep its label alive, and passing null detaches the label.
  _uiObject = uiObject ? uiObject->weak_from_this() : std::weak_ptr<ui::GObject>();
  _uiOffsetX = offsetX;
  _uiOffsetY = offsetY;
}

void BaseObject::UpdateUIPosition() {
  ui::GObject* label = uiObject();
  if (!label) return;
  engine::GameObject* c = _container.get();
  engine::Camera* cam = _camera.get();
  if (!c || !cam) return;
  // The local position is used as the world point, so the container must have no parent, or one
  // that does not move, turn or scale it.
  const Vector3 p = c->transform()->localPosition();
  const Vector3 screen = cam->WorldToScreenPoint({p.x, p.y + _uiOffsetY, p.z});
  // Screen y counts up from the bottom, UI y down from the top: with a height of 1080, y = 700
  // becomes 380.
  const float flippedY = static_cast<float>(engine::Application::instance().screenHeight()) - screen.y;
  ui::Vec2 local{screen.x, flippedY};
  if (ui::GRoot* root = ui::GRoot::inst()) local = root->GlobalToLocal(local);
  // SetXY gets the left edge, so half the scaled width is taken off: for x = 400, width 200 and
  // scale 0.5 the label starts at 350.
  label->SetXY(local.x - 0.5f * label->width() * label->scaleX(), local.y);
}

}  // namespace vastmoor
