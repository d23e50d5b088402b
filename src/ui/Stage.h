#pragma once
// The stage: the process's one UI surface. The host feeds it touches, mouse and wheel in UI
// points (origin top left) and steps it once per frame; it dispatches the touch events to
// the objects under the pointers and to its own listeners, and drives the timers.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Ref.h"
#include "ui/Events.h"
#include "ui/GObject.h"
#include "ui/Types.h"

namespace engine {
class GameObject;
}

namespace ui {

class GRoot;

// What the stage hands out as the touch target when the pointer finds a scene object through
// the hit-test camera instead of a display object. It is no part of the UI tree.
class SceneObjectTarget : public GObject {
 public:
  explicit SceneObjectTarget(engine::GameObject* object);
  engine::GameObject* sceneObject() const override;

 private:
  engine::Ref<engine::GameObject> object_;
};

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

class Stage {
 public:
  // The finger id under which the mouse's primary button is tracked.
  static constexpr int kMouseTouchId = -1;

  static Stage& inst();
  // A fresh stage for tests: new root, no touches, listeners, focus or timers, default size.
  static void reset();

  GRoot* root() const { return root_.get(); }
  float width() const { return width_; }
  float height() const { return height_; }
  void SetSize(float width, float height);

  // On a touch screen the swipe threshold is the touch drag threshold; with a mouse it is 5.
  bool touchScreen = true;
  // The wheel value a web host reports (set through the boot object's SetWxWheelValue).
  float wxWheelValue = 0;

  // The scene camera through which the pointer also finds scene objects (the camera manager
  // publishes its active camera here); null once that camera is destroyed.
  void SetHitTestCamera(engine::Object* camera) { hitTestCamera_ = camera; }
  engine::Object* hitTestCamera() const { return hitTestCamera_.get(); }
  // How a scene object is found under a stage point through that camera; the host that
  // knows cameras and colliders installs it. Without it, or without a camera, nothing is.
  using SceneHitTest = std::function<engine::GameObject*(engine::Object* camera, Vec2 stagePoint)>;
  void SetSceneHitTest(SceneHitTest test) { sceneHitTest_ = std::move(test); }

  // The focused object, or null. Setting it sends focus-out and focus-in.
  GObject* focus() const;
  void setFocus(GObject* object);

  // Every finger going down, moving and lifting, whatever it is over and whether or not an
  // object stopped the propagation. During onTouchEnd the lifting finger is no longer counted.
  EventListener onTouchBegin, onTouchMove, onTouchEnd, onMouseWheel;

  void feedTouch(int id, TouchPhase phase, float x, float y);
  // down: true/false for a press or release of `button`; absent for a move. Button 0 acts as
  // the finger kMouseTouchId.
  void feedMouse(float x, float y, int button, std::optional<bool> down);
  void feedWheel(float delta);
  void update(float dt);
  float time() const { return time_; }

  int touchCount() const { return static_cast<int>(touches_.size()); }
  // Fingers down, in the order they went down.
  std::vector<int> GetAllTouch() const;
  std::optional<Vec2> GetTouchPosition(int id) const;
  // Where the latest pointer event happened.
  Vec2 touchPosition() const { return lastPos_; }
  // What is under the latest pointer position: the display object there, else the scene
  // object the hit-test camera finds (a SceneObjectTarget, valid until the pointer finds
  // another), else null. The root itself is never the target.
  GObject* touchTarget() const;
  // Whether a visible, touchable display object other than the root is under the latest
  // pointer position; a scene object there is not UI.
  bool isTouchOnUI() const;
  // The object under a stage point, the root excluded (null over blank stage).
  GObject* HitTest(Vec2 stagePoint) const;

 private:
  struct Touch {
    int id;
    Vec2 pos;
    Vec2 downPos;
    std::weak_ptr<GObject> target;  // what the touch began on; it gets the moves, end and click
  };
  Stage();
  void Reset();
  Touch* Find(int id);
  void Begin(int id, Vec2 p, int button);
  void Move(int id, Vec2 p);
  void End(int id, Vec2 p, bool canceled, int button);
  void UpdateHover(Vec2 p);
  EventContext Context(int id, Vec2 p, int button = 0) const;
  // The display object a pointer event at p goes to: the hit object, else the root.
  GObject* DispatchTarget(Vec2 p) const;

  std::shared_ptr<GRoot> root_;
  float width_ = 1920, height_ = 1080;
  float time_ = 0;
  Vec2 lastPos_;
  std::vector<Touch> touches_;
  std::weak_ptr<GObject> focus_;
  std::weak_ptr<GObject> hover_;
  engine::Ref<engine::Object> hitTestCamera_;
  SceneHitTest sceneHitTest_;
  mutable std::shared_ptr<SceneObjectTarget> sceneTarget_;
};

}  // namespace ui
