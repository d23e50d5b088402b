#pragma once
// What the scene cameras reach in other subsystems, as functions those subsystems install when
// they start, so that the cameras build and run without them: the re-placement of the
// scene-anchored UI after a zoom or pan (SceneUIManager.ApplyAll). Unset: nothing to do.
#include <functional>

namespace vastmoor {

struct CameraLinks {
  static std::function<void()>& applySceneUI();
  // Calls applySceneUI when it is set.
  static void ApplySceneUI();
};

}  // namespace vastmoor
