#pragma once
// The pointer on a canvas scene's full-screen "dragPanel": one record per finger down on it,
// one-finger drags turned into ground movements by rays onto the "CameraDragLayer" surface,
// two-finger pinches into dolly requests, both handed to the camera rig (CameraController).
// A finger that goes down over another UI element never pans. Not visible to the scripts.
// Main thread.
#include <cstdint>
#include <map>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/events/EventData.h"
#include "engine/math/Vector3.h"

namespace vastmoor {

struct FingerData {
  // The finger may pan: it went down on the panel and not over another UI element.
  bool flag = false;
  engine::PointerEventData* data = nullptr;  // not used
  engine::Vector3 prePosition;               // last screen position in pixels, z 0
  int32_t id = 0;
};

class UIEventController : public engine::Cloneable<UIEventController, engine::Behaviour> {
 public:
  static constexpr const char* kDragLayer = "CameraDragLayer";

  // The live instance.
  static inline engine::Ref<UIEventController> inst;

  engine::Ref<engine::Transform> dragPanel;
  // A one-finger touch began and has neither moved, pinched nor lifted.
  bool tapStart = false;
  std::map<int32_t, FingerData> fingerPool;

  // Fingers in the pool that may pan.
  int checkFingerDown() const;
  void onDown(engine::PointerEventData& e);
  void onUp(engine::PointerEventData& e);
  void onDrag(engine::PointerEventData& e);
  void onPinch(engine::PointerEventData& e, float amount);
  void onTap(engine::PointerEventData&) {}
  bool checkCanFinger() const { return true; }

  void Awake() override;
  void OnDestroy() override;

  // Lets scene descriptions name "UIEventController".
  static void Register();

 private:
  bool _missReported = false;
};

}  // namespace vastmoor
