/*
 * Holds one shared callback for scene UI placement and runs it when set.
 */
#include "framework/camera/CameraLinks.h"

namespace vastmoor {

std::function<void()>& CameraLinks::applySceneUI() {
  static std::function<void()> link;
  return link;
}

void CameraLinks::ApplySceneUI() {
  if (auto& link = applySceneUI()) link();
}

}  // namespace vastmoor
