/*
 * Prepares a scene's camera control: Awake decides whether a rig is wanted, and Start puts a
 * CameraController on the main camera. Awake has to run first, because it may clear the
 * NeedCameraControl flag that Start reads.
 */
#include "framework/camera/ProjManager.h"

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "framework/camera/CameraController.h"
#include "framework/diag/GameDebug.h"
#include "framework/input/Util.h"

namespace vastmoor {

void ProjManager::Awake() {
  inst = this;
  // A scene without "UICanvas" gets no rig, whatever the flag said before. A missing "EventSystem"
  // only warns, and the rig is still added.
  if (!engine::GameObject::Find("UICanvas")) {
    NeedCameraControl = false;
    GameDebug::Log("ProjManager: the scene has no \"UICanvas\"; no camera rig");
  } else if (!engine::GameObject::Find("EventSystem")) {
    engine::Log::warning(
        "ProjManager: the scene has no \"EventSystem\" object; the camera controller needs the engine UI event system");
  }
}

void ProjManager::Start() {
  if (NeedCameraControl) {
    engine::Camera* main = engine::Camera::main();
    if (!main) {
      engine::Log::warning("ProjManager: no main camera to put the camera rig on");
    } else if (!main->gameObject()->GetComponent<CameraController>()) {
      // Reached only when the camera has no controller yet, so an existing one is kept and not
      // doubled.
      main->gameObject()->AddComponent<CameraController>();
    }
  }
  // Runs with or without a rig, even when no main camera was found.
  Util::initSystem();
}

void ProjManager::OnDestroy() {
  // Clears inst only while it points here, so another instance that has since taken it over in
  // Awake stays registered.
  if (inst.get() == this) inst = nullptr;
}

void ProjManager::Register() {
  engine::ComponentRegistry::Register(
      "ProjManager", [] { return std::make_unique<ProjManager>(); },
      [](engine::Component& c, const engine::ComponentFields& f) {
        auto& m = static_cast<ProjManager&>(c);
        if (f.has("dragPlane")) {
          engine::GameObject* g = f.object("dragPlane");
          m.dragPlane = g ? g->transform() : nullptr;
        }
        // From here on, a field missing from the description keeps the component's current value.
        m.NeedCameraControl = f.getBool("NeedCameraControl", m.NeedCameraControl);
        m.cameraLookPos = f.getVector3("cameraLookPos", m.cameraLookPos);
        m.cameraRotation = f.getVector3("cameraRotation", m.cameraRotation);
        m.DistanceOfCameraToSea = f.getFloat("DistanceOfCameraToSea", m.DistanceOfCameraToSea);
        m.CameraLeftLimitDis = f.getFloat("CameraLeftLimitDis", m.CameraLeftLimitDis);
        m.CameraRightLimitDis = f.getFloat("CameraRightLimitDis", m.CameraRightLimitDis);
        m.CameraForwardLimitDis = f.getFloat("CameraForwardLimitDis", m.CameraForwardLimitDis);
        m.CameraBackLimitDis = f.getFloat("CameraBackLimitDis", m.CameraBackLimitDis);
        m.CameraFarLimitDis = f.getFloat("CameraFarLimitDis", m.CameraFarLimitDis);
        m.CameraNearLimitDis = f.getFloat("CameraNearLimitDis", m.CameraNearLimitDis);
      });
}

}  // namespace vastmoor
