#pragma once
// Creates the four scene cameras once at start-up, switches on the one of the scene kind on
// show (only that controller then hears touches), publishes it to the UI stage's hit test,
// relays the controllers' touch events to the scripts, projects screen points onto the
// ground plane y = 0 and holds the global camera lock. Main thread only.
#include <functional>
#include <optional>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "engine/math/Plane.h"
#include "engine/math/Vector3.h"
#include "framework/boot/Singleton.h"
#include "framework/camera/SceneType.h"

namespace vastmoor {

class CityCamera;
class WorldCamera;
class FightCamera;
class BattleCamera;

class CameraManager : public Singleton<CameraManager> {
 public:
  using Callback = std::function<void()>;
  using PointCallback = std::function<void(float, float, float)>;

  // Creates the objects "WorldCamera", "CityCamera", "FightCamera", "BattleCamera", all off and
  // kept across scene loads. Runs once; a second call only logs a warning.
  void InitCameras();
  bool initialized() const { return _initialized; }

  // Switches on the camera of that kind and the others off; any other value (NONE included)
  // switches all four off and keeps the active camera. Before InitCameras: an error line only.
  void ActiveCamera(int sceneType);
  engine::GameObject* getCameraObject(int sceneType) const;
  engine::Camera* getCamera(int sceneType) const;
  engine::Camera* getActiveCamera() const { return _activeCamera.get(); }
  CityCamera* cityCamera() const { return _cityCamera.get(); }
  WorldCamera* worldCamera() const { return _worldCamera.get(); }
  FightCamera* fightCamera() const { return _fightCamera.get(); }
  BattleCamera* battleCamera() const { return _battleCamera.get(); }

  void RegisterLuaCallback(PointCallback callback) { _touchLuaCalback = std::move(callback); }
  void RegMoveLuaCallback(Callback begin, Callback down, Callback move, Callback moveBegin,
                          std::function<void(float, float)> moveEnd, std::function<void(float)> scaleWorld);

  void LockMove() { _moveLock = true; }
  void UnlockMove() { _moveLock = false; }
  bool isLocked() const { return _moveLock; }

  // The ground point under a screen point (pixels) through the active camera; (0, 0, 0)
  // without one or when the ray does not meet the ground ahead.
  engine::Vector3 GetPlanePoint(engine::Vector3 screenPoint) const;
  engine::Vector3 GetPlanePoint() const;
  void GetMousePlanePoint(float& x, float& y, float& z) const;
  void GetPlanePoint(float x, float y, float z, float& tx, float& ty, float& tz) const;
  engine::Vector3 GetPlaneCenterPoint() const;
  void GetPlaneCenterPoint2(float& x, float& y, float& z) const;
  // The world camera's ground corners: bottom left, bottom right, top left, top right of its
  // view; none without a world camera or when a corner misses the ground.
  std::optional<std::vector<engine::Vector3>> GetCorners() const;
  void StopCameraMove();
  void MoveCamera(int index, float x, float y, float z);

  // The pointer on screen in pixels: the first finger down, else the mouse.
  static engine::Vector3 PointerPosition();

  // Relays installed in the controllers.
  void TouchPoint();
  void BeginCallback();
  void DownCallback();
  void MoveCallback();
  void MoveBeginCallback();
  void MoveEndCallback(float x, float y);
  void ScaleWorldCallback(float value);

  // Back to the state before InitCameras (tests run many engines in one process).
  void ResetForTests();

 private:
  friend class Singleton<CameraManager>;
  CameraManager() = default;
  template <class Controller>
  Controller* CreateCamera(const char* name, int cullingMask, engine::GameObject*& object);
  std::optional<engine::Vector3> GroundHit(const engine::Ray& ray) const;

  engine::Ref<engine::GameObject> _worldGO, _fightGO, _cityGO, _battleGO;
  engine::Ref<WorldCamera> _worldCamera;
  engine::Ref<FightCamera> _fightCamera;
  engine::Ref<CityCamera> _cityCamera;
  engine::Ref<BattleCamera> _battleCamera;
  engine::Ref<engine::Camera> _activeCamera;
  bool _moveLock = false;
  bool _initialized = false;
  PointCallback _touchLuaCalback;
  Callback _touchBeginCallback, _touchDownCallback, _touchMoveCallback, _moveBeginCallback;
  std::function<void(float, float)> _moveEndCallback;
  std::function<void(float)> _scaleWorldCallBack;
  engine::Plane _plane{engine::Vector3::up(), engine::Vector3::zero()};
};

}  // namespace vastmoor
