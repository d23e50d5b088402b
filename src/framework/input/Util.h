#pragma once
// Whether a finger is over some other engine UI element than a given one (the drag panel).
// Main thread.
#include <memory>

#include "engine/events/EventData.h"

namespace engine {
class GameObject;
}

namespace vastmoor {

class Util {
 public:
  // A reusable pointer-event record bound to the current event system.
  static inline std::unique_ptr<engine::PointerEventData> pos;

  static void initSystem();
  // False when no touch is down (a mouse included) or none has finger id `id`; else true
  // exactly when the topmost UI element under that touch is not `obj`.
  static bool checkIsOverUI(engine::GameObject* obj, int id);
};

}  // namespace vastmoor
