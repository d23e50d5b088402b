/*
 * Pans and zooms the scene camera from pointer events on the child named dragPanel. Awake
 * registers the handlers on that panel through EventListener, and OnDestroy takes them off. A down
 * event creates a finger's record in fingerPool, drags and pinches keep its position current, and
 * an up event erases it. Drag positions become world points by raycast, and their difference goes
 * to CameraController.
 */
#include "framework/input/UIEventController.h"

#include <algorithm>
#include <optional>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/physics/Physics.h"
#include "framework/boot/Config.h"
#include "framework/camera/CameraController.h"
#include "framework/diag/GameDebug.h"
#include "framework/input/EventListener.h"
#include "framework/input/Util.h"

namespace vastmoor {

namespace {

// The hit of a ray from the main camera through a screen point onto the drag surface.
std::optional<engine::Vector3> dragSurfacePoint(engine::Vector2 screen) {
  engine::Camera* camera = engine::Camera::main();
  if (!camera) return std::nullopt;
  int layer = engine::Settings::current().NameToLayer(UIEventController::kDragLayer);
  // A negative layer must not reach the shift below, where it would be undefined behaviour.
  if (layer < 0) return std::nullopt;
  engine::physics::RaycastHit hit;
  engine::Ray ray = camera->ScreenPointToRay({screen.x, screen.y, 0});
  if (!engine::physics::Physics::Raycast(ray, hit, Config::maxNum, 1 << layer)) return std::nullopt;
  return hit.point;
}

}  // namespace

void UIEventController::Awake() {
  inst = this;
  dragPanel = transform()->Find("dragPanel");
  if (!dragPanel) {
    engine::Log::warning("UIEventController: \"" + gameObject()->name() +
                         "\" has no child named \"dragPanel\"; the camera does not follow the pointer");
    return;
  }
  // The handlers hold the controller by handle: a panel that outlives it calls nothing.
  engine::Ref<UIEventController> self(this);
  engine::GameObject* panel = dragPanel->gameObject();
  EventListener::AddDrag(panel, [self](engine::PointerEventData& e) {
    if (self) self->onDrag(e);
  });
  EventListener::AddDown(panel, [self](engine::PointerEventData& e) {
    if (self) self->onDown(e);
  });
  EventListener::AddUp(panel, [self](engine::PointerEventData& e) {
    if (self) self->onUp(e);
  });
  EventListener::AddPinch(panel, [self](engine::PointerEventData& e, float amount) {
    if (self) self->onPinch(e, amount);
  });
}

void UIEventController::OnDestroy() {
  // The listener check comes first because each Remove call would otherwise add a listener to a
  // panel that has none.
  if (engine::Transform* t = dragPanel.get(); t && t->gameObject()->GetComponent<EventListener>()) {
    engine::GameObject* panel = t->gameObject();
    EventListener::RemoveDrag(panel);
    EventListener::RemoveDown(panel);
    EventListener::RemoveUp(panel);
    EventListener::RemovePinch(panel);
  }
  // Another controller may have taken inst in its own Awake since, and must keep it.
  if (inst.get() == this) inst = nullptr;
}

int UIEventController::checkFingerDown() const {
  return static_cast<int>(
      std::count_if(fingerPool.begin(), fingerPool.end(), [](const auto& entry) { return entry.second.flag; }));
}

void UIEventController::onDown(engine::PointerEventData& e) {
  FingerData& finger = fingerPool[e.pointerId] = FingerData{};
  finger.prePosition = {e.position.x, e.position.y, 0};
  finger.flag = true;
  finger.id = e.pointerId;
  engine::GameObject* panel = dragPanel ? dragPanel->gameObject() : nullptr;
  // For a mouse press with no touch down this returns false, so the pointer keeps its flag;
  // touchCount is then 0, which also starts a tap.
  if (Util::checkIsOverUI(panel, e.pointerId)) {
    finger.flag = false;
  } else if (engine::Input::current().touchCount() <= 1) {
    tapStart = true;
  }
}

void UIEventController::onUp(engine::PointerEventData& e) {
  tapStart = false;
  fingerPool.erase(e.pointerId);
}

void UIEventController::onDrag(engine::PointerEventData& e) {
  auto it = fingerPool.find(e.pointerId);
  if (it == fingerPool.end()) return;
  tapStart = false;
  engine::Vector3 prev = it->second.prePosition;
  // Stored before the early returns below, so a drag that was ignored does not show up later as
  // one large jump.
  it->second.prePosition = {e.position.x, e.position.y, 0};
  if (engine::Input::current().touchCount() > 2 || checkFingerDown() != 1 || !e.IsPointerMoving()) return;
  auto h1 = dragSurfacePoint(e.position);
  // Both rays use the camera as it stands now, so the difference holds the finger's movement and
  // not the camera's since the last event.
  auto h0 = h1 ? dragSurfacePoint({prev.x, prev.y}) : std::nullopt;
  if (!h1 || !h0) {
    if (!_missReported) {
      _missReported = true;
      GameDebug::Log("UIEventController: no \"CameraDragLayer\" surface under the finger; the drag there is ignored");
    }
    return;
  }
  CameraController* rig = CameraController::inst.get();
  if (!rig) return;
  // Height is dropped: from (2, 0, 5) to (3, 0, 7) the rig gets (1, 2).
  engine::Vector3 d = *h1 - *h0;
  rig->dragMove({d.x, d.z}, 0.1f);
}

void UIEventController::onPinch(engine::PointerEventData& e, float amount) {
  tapStart = false;
  // Two fingers spreading by 10 pixels arrive as -0.12 and reach the rig as -0.36.
  if (CameraController* rig = CameraController::inst.get()) rig->pinchMove(amount * 3);
  // Keeps the record current, so panning resumes from here once the other finger lifts. Using find
  // adds no record for a wheel pinch without a pointer down.
  if (auto it = fingerPool.find(e.pointerId); it != fingerPool.end())
    it->second.prePosition = {e.position.x, e.position.y, 0};
}

void UIEventController::Register() {
  engine::ComponentRegistry::Register("UIEventController", [] { return std::make_unique<UIEventController>(); });
}

}  // namespace vastmoor
