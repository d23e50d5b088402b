#pragma once
// The settings holder of scenes built on the engine's own UI canvas (an object named
// "Manager"): where the camera looks, how far it stands and how far it may pan and dolly.
// At its first frame it puts the camera rig on the main camera and prepares the over-UI
// test. Main thread.
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/math/Vector3.h"

namespace vastmoor {

class ProjManager : public engine::Cloneable<ProjManager, engine::Behaviour> {
 public:
  // The live instance.
  static inline engine::Ref<ProjManager> inst;

  // The ground object the drags are measured on; it follows the look position.
  engine::Ref<engine::Transform> dragPlane;
  bool NeedCameraControl = true;
  engine::Vector3 cameraLookPos;
  engine::Vector3 cameraRotation;  // Euler angles, degrees
  float DistanceOfCameraToSea = 30;
  float CameraLeftLimitDis = 30, CameraRightLimitDis = 30, CameraForwardLimitDis = 30, CameraBackLimitDis = 30;
  float CameraFarLimitDis = 5, CameraNearLimitDis = 5;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // Lets scene descriptions name "ProjManager" with its fields.
  static void Register();
};

}  // namespace vastmoor
