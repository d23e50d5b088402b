/*
 * Pans and dollies a camera by queueing offsets and applying a fraction of them each frame. Awake
 * takes the start pose and limits from a ProjManager, or derives them from the camera's present
 * pose. dragMove and pinchMove check a request against running totals and add it to the pending
 * offsets, which LateUpdate then works off. The totals record what was accepted, not how far the
 * camera has got, so limits act before the movement is visible.
 */
#include "framework/camera/CameraController.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "framework/boot/Config.h"
#include "framework/camera/ProjManager.h"
#include "framework/input/UIEventController.h"

namespace vastmoor {

void CameraController::Awake() {
  inst = this;
  engine::GameObject* holder = engine::GameObject::Find("Manager");
  manager = holder ? holder->GetComponent<ProjManager>() : nullptr;
  engine::Transform* t = transform();
  if (!manager) {
    // Without settings the rig starts where the camera stands, with the default limits.
    engine::Log::warning("CameraController: no ProjManager on an object named \"Manager\"; using the default limits");
    // The look position becomes the point 30 units ahead of the camera, so the camera itself does
    // not move.
    nowOff = -t->forward() * 30.0f;
    originLookPos = t->position() - nowOff;
    leftRange = forwardRange = -30;
    rightRange = backRange = 30;
    farRange = 5;
    nearRange = -5;
  } else {
    plane = manager->dragPlane;
    if (plane) {
      plane->gameObject()->SetActive(true);
    } else {
      engine::Log::warning("CameraController: the ProjManager has no dragPlane; drags find no ground to move on");
    }
    originLookPos = manager->cameraLookPos;
    // The rotation is set first because the next line reads forward() to place the camera behind
    // the look position.
    t->setEulerAngles(manager->cameraRotation);
    nowOff = -t->forward() * manager->DistanceOfCameraToSea;
    t->setPosition(originLookPos + nowOff);
    // The settings are distances, the ranges signed ends: a left limit of 20 becomes -20. Left,
    // forward and near are the negative ends.
    leftRange = -manager->CameraLeftLimitDis;
    rightRange = manager->CameraRightLimitDis;
    forwardRange = -manager->CameraForwardLimitDis;
    backRange = manager->CameraBackLimitDis;
    farRange = manager->CameraFarLimitDis;
    nearRange = -manager->CameraNearLimitDis;
  }
  engine::Camera* camera = gameObject()->GetComponent<engine::Camera>();
  if (!camera) camera = engine::Camera::main();
  originSize = camera ? camera->orthographicSize : 0.0f;
}

void CameraController::OnDestroy() {
  // A later instance may have taken over inst in its Awake, and destroying this one must not clear
  // that.
  if (inst.get() == this) inst = nullptr;
}

void CameraController::cancelState(engine::Camera*) { state = CameraState::none; }

void CameraController::dragMove(engine::Vector2 delta, float speed) {
  if (state != CameraState::none) return;
  constexpr float pad = Config::CameraPadding;
  float r = delta.x, f = delta.y;
  leftrightRange += r;
  // A step past the limit is dropped whole, not shortened: with a limit plus pad of 32, a total of
  // 31 refuses a step of 2. The sign test lets steps back towards the range through, and each axis
  // is judged alone.
  if ((r < 0 && leftrightRange < leftRange - pad) || (r > 0 && leftrightRange > rightRange + pad)) {
    leftrightRange -= r;
    r = 0;
  }
  forwardbackRange += f;
  if ((f < 0 && forwardbackRange < forwardRange - pad) || (f > 0 && forwardbackRange > backRange + pad)) {
    forwardbackRange -= f;
    f = 0;
  }
  // The camera moves against the finger's movement over the ground.
  dragOff -= engine::Vector3{r, 0, f};
  // LateUpdate uses this same fraction for the dolly too.
  weight = speed;
}

void CameraController::pinchMove(float x) {
  constexpr float pad = Config::CameraPadding;
  farnearRange += x;
  if (farnearRange < nearRange - pad || farnearRange > farRange + pad) {
    farnearRange -= x;
    return;
  }
  pinchOff += x;
}

void CameraController::setLookPos(engine::Vector3 p) {
  // The unapplied pan belongs to the old position and would otherwise carry the new one away.
  dragOff = engine::Vector3::zero();
  originLookPos.x = p.x;
  originLookPos.z = p.z;
  if (plane) plane->setPosition(originLookPos);
}

void CameraController::LateUpdate() {
  engine::Transform* t = transform();
  // Each frame takes a share of what is left: 10 units at weight 0.1 move 1, then 0.9. A remainder
  // shorter than 0.1 units stays pending and joins the next drag.
  if (dragOff.sqrMagnitude() >= 0.01f) {
    engine::Vector3 step = dragOff * weight;
    t->setPosition(t->position() + step);
    originLookPos += step;
    dragOff -= step;
  }
  if (plane) plane->setPosition(originLookPos);
  // Once the fingers are off the panel the dolly settles back inside its range.
  if (UIEventController* ui = UIEventController::inst.get(); ui && ui->checkFingerDown() == 0) {
    if (farnearRange < nearRange) {
      // The overshoot is queued in reverse and the total set to the limit, so it is corrected
      // once: at 7 with a far limit of 5, pinchOff drops by 2.
      pinchOff -= farnearRange - nearRange;
      farnearRange = nearRange;
    } else if (farnearRange > farRange) {
      pinchOff -= farnearRange - farRange;
      farnearRange = farRange;
    }
  }
  if (std::abs(pinchOff) >= 0.0001f) {
    t->setPosition(t->position() - t->forward() * (pinchOff * weight));
    pinchOff -= pinchOff * weight;
  }
}

}  // namespace vastmoor
