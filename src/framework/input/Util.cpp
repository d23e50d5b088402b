/*
 * Finds the touch with a given finger id and raycasts the UI at its position, using one shared
 * event record that is created when first needed.
 */
#include "framework/input/Util.h"

#include <vector>

#include "engine/Input.h"
#include "engine/events/EventSystem.h"

namespace vastmoor {

void Util::initSystem() { pos = std::make_unique<engine::PointerEventData>(&engine::EventSystem::current()); }

bool Util::checkIsOverUI(engine::GameObject* obj, int id) {
  const engine::Input& input = engine::Input::current();
  if (input.touchCount() == 0) return false;
  std::optional<engine::Touch> touch;
  for (int i = 0; i < input.touchCount() && !touch; ++i)
    if (auto t = input.GetTouch(i); t && t->fingerId == id) touch = t;
  if (!touch) return false;
  if (!pos) initSystem();  // asked before the scene's manager started
  pos->position = {touch->position.x, touch->position.y};
  std::vector<engine::GameObject*> results;
  pos->eventSystem->RaycastAll(*pos, results);
  if (results.empty()) return false;
  // Only the front hit counts, so obj lying beneath another element gives true; with a null obj, a
  // hit on any element does.
  return results.front() != obj;
}

}  // namespace vastmoor
