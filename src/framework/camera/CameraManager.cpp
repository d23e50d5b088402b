/*
 * Builds the four scene cameras once, switches between them, and converts screen points to points
 * on a ground plane. InitCameras creates every camera object switched off, and ActiveCamera then
 * turns one on and hands it to the UI stage for hit tests. The plane queries use that active
 * camera, so they return zero until one has been chosen. Touch events from the world, city and
 * fight controllers pass through this class to callbacks registered by the scripts, while the
 * battle camera reports through its own fields.
 */
#include "framework/camera/CameraManager.h"

#include <array>
#include <string>

#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "framework/camera/BattleCamera.h"
#include "framework/camera/CityCamera.h"
#include "framework/camera/FightCamera.h"
#include "framework/camera/TouchBox.h"
#include "framework/camera/WorldCamera.h"
#include "ui/Stage.h"

namespace vastmoor {

using engine::Camera;
using engine::GameObject;
using engine::Vector3;

namespace {

// A layer number used as a bit modulo 32: a missing name (-1) stands for bit 31.
unsigned layerBit(const char* name) {
  int layer = engine::Settings::current().NameToLayer(name);
  return 1u << (static_cast<unsigned>(layer) & 31u);
}

// Starts from all layers and clears the named ones along with the three UI layers, so a scene
// camera draws neither the other scenes nor the UI.
int maskWithout(std::initializer_list<const char*> excluded) {
  unsigned mask = ~0u;
  for (const char* name : excluded) mask &= ~layerBit(name);
  for (const char* name : {"UI", "VUI", "Hidden VUI"}) mask &= ~layerBit(name);
  return static_cast<int>(mask);
}

// The second value depends on the first: half the view height in world units when orthographic,
// otherwise the vertical field of view in degrees.
struct CameraSetup {
  bool orthographic;
  float fovOrSize;
  engine::CameraClearFlags clear;
  Vector3 position, euler;
  float far;
};

void setUp(Camera& cam, const CameraSetup& s, int cullingMask) {
  cam.backgroundColor = {0, 0, 0, 0};
  cam.allowHDR = false;
  cam.nearClipPlane = 0.3f;
  cam.cullingMask = cullingMask;
  cam.orthographic = s.orthographic;
  if (s.orthographic)
    cam.orthographicSize = s.fovOrSize;
  else
    cam.fieldOfView = s.fovOrSize;
  cam.clearFlags = s.clear;
  cam.transform()->setLocalPosition(s.position);
  cam.transform()->setLocalEulerAngles(s.euler);
  cam.farClipPlane = s.far;
}

}  // namespace

// Makes one camera object with its Camera and controller. The object goes back through the
// reference and the controller is the return value, because the caller stores both.
template <class Controller>
Controller* CameraManager::CreateCamera(const char* name, int cullingMask, GameObject*& object) {
  object = GameObject::Create(name);
  if (!object) return nullptr;
  // Switched off before any component is added, so a camera stays idle until ActiveCamera turns
  // its object on.
  object->SetActive(false);
  // Scene loads must not remove the object, since the manager creates its cameras only once.
  GameObject::DontDestroyOnLoad(object);
  Camera* cam = object->AddComponent<Camera>();
  static const std::array<std::pair<const char*, CameraSetup>, 4> kSetups{{
      {"WorldCamera", {false, 2.4f, engine::CameraClearFlags::SolidColor, {0, 65, 0}, {30, 45, 0}, 1000}},
      {"CityCamera", {true, 5, engine::CameraClearFlags::SolidColor, {0, 0, 0}, {0, 0, 0}, 7000}},
      {"FightCamera", {false, 7, engine::CameraClearFlags::Skybox, {-60, 55, -59}, {30, 45, 0}, 1000}},
      {"BattleCamera", {true, 300, engine::CameraClearFlags::SolidColor, {0, 21.45f, 0}, {90, 0, 0}, 1000}},
  }};
  // Compares the text, not the pointers. A name without an entry in the table would keep the
  // Camera defaults and also miss the culling mask.
  for (const auto& [n, s] : kSetups)
    if (std::string(n) == name) setUp(*cam, s, cullingMask);
  return object->AddComponent<Controller>();
}

void CameraManager::InitCameras() {
  // A second call would create a duplicate set of cameras, so it only warns.
  if (_initialized) {
    engine::Log::warning("CameraManager.InitCameras: the cameras exist already");
    return;
  }
  if (!engine::Engine::current()) {
    engine::Log::error("CameraManager.InitCameras: no engine is running");
    return;
  }
  _initialized = true;
  GameObject* go = nullptr;

  auto* world = CreateCamera<WorldCamera>("WorldCamera", maskWithout({"City", "Fight", "Battle"}), go);
  // The next CreateCamera call overwrites go, so each object is stored before the following camera
  // is made.
  _worldGO = go;
  _worldCamera = world;
  world->SetCamera(go->GetComponent<Camera>());
  // The lambdas look up the script callbacks when a touch happens, so RegMoveLuaCallback may run
  // before or after InitCameras and may replace them later. They hold this, so the manager has to
  // outlive the camera.
  world->SetTouchCallback([this] { BeginCallback(); }, [this] { DownCallback(); }, [this] { MoveCallback(); },
                          [this] { MoveBeginCallback(); }, [this](float x, float y) { MoveEndCallback(x, y); },
                          [this](float v) { ScaleWorldCallback(v); });

  auto* city = CreateCamera<CityCamera>("CityCamera", maskWithout({"World", "Fight", "Battle"}), go);
  _cityGO = go;
  _cityCamera = city;
  city->SetCamera(go->GetComponent<Camera>());
  // City and fight taps share one callback, which receives the ground point rather than the screen
  // position.
  city->SetTouchCallback([this] { TouchPoint(); });

  auto* fight = CreateCamera<FightCamera>("FightCamera", maskWithout({"World", "City", "Battle"}), go);
  _fightGO = go;
  _fightCamera = fight;
  fight->SetCamera(go->GetComponent<Camera>());
  fight->SetTouchCallback([this] { TouchPoint(); });

  auto* battle = CreateCamera<BattleCamera>("BattleCamera", maskWithout({"World", "City", "Fight"}), go);
  _battleGO = go;
  _battleCamera = battle;
  battle->SetCamera(go->GetComponent<Camera>());

  ui::Stage::inst().SetSceneHitTest(TouchBox::PickThroughCamera);
}

// Switches to the camera of one scene type and turns the other three off. It needs InitCameras
// first and otherwise logs an error and changes nothing.
void CameraManager::ActiveCamera(int sceneType) {
  if (!_initialized) {
    engine::Log::error("CameraManager.ActiveCamera: InitCameras has not run");
    return;
  }
  auto off = [](const engine::Ref<GameObject>& g) {
    if (g) g->SetActive(false);
  };
  auto on = [this](const engine::Ref<GameObject>& g) {
    if (!g) return;
    g->SetActive(true);
    // Set only when an object is switched on, so the plane queries and the stage follow the same
    // camera.
    _activeCamera = g->GetComponent<Camera>();
  };
  switch (static_cast<SceneType>(sceneType)) {
    case SceneType::CITY:
      on(_cityGO);
      off(_worldGO), off(_fightGO), off(_battleGO);
      break;
    case SceneType::WORLD:
      on(_worldGO);
      off(_cityGO), off(_fightGO), off(_battleGO);
      break;
    case SceneType::FIGHT:
      on(_fightGO);
      off(_worldGO), off(_cityGO), off(_battleGO);
      break;
    case SceneType::BATTLE:
      on(_battleGO);
      off(_fightGO), off(_worldGO), off(_cityGO);
      break;
    // An unknown scene type turns every camera off but leaves _activeCamera at the last one
    // chosen.
    default: off(_fightGO), off(_worldGO), off(_cityGO), off(_battleGO); break;
  }
  ui::Stage::inst().SetHitTestCamera(_activeCamera.get());
}

GameObject* CameraManager::getCameraObject(int sceneType) const {
  switch (static_cast<SceneType>(sceneType)) {
    case SceneType::CITY: return _cityGO.get();
    case SceneType::WORLD: return _worldGO.get();
    case SceneType::FIGHT: return _fightGO.get();
    case SceneType::BATTLE: return _battleGO.get();
    default: return nullptr;
  }
}

// Asks the controller rather than the object, so the result is the camera the controller is
// driving. Unknown types and cameras not yet created give null.
Camera* CameraManager::getCamera(int sceneType) const {
  switch (static_cast<SceneType>(sceneType)) {
    case SceneType::CITY: return _cityCamera ? _cityCamera->GetCamera() : nullptr;
    case SceneType::WORLD: return _worldCamera ? _worldCamera->GetCamera() : nullptr;
    case SceneType::FIGHT: return _fightCamera ? _fightCamera->GetCamera() : nullptr;
    case SceneType::BATTLE: return _battleCamera ? _battleCamera->GetCamera() : nullptr;
    default: return nullptr;
  }
}

// Replaces all six callbacks together, so an empty argument removes the one set before. Each
// forwarder below tests its callback, which makes empty ones valid.
void CameraManager::RegMoveLuaCallback(Callback begin, Callback down, Callback move, Callback moveBegin,
                                       std::function<void(float, float)> moveEnd,
                                       std::function<void(float)> scaleWorld) {
  _touchBeginCallback = std::move(begin);
  _touchDownCallback = std::move(down);
  _touchMoveCallback = std::move(move);
  _moveBeginCallback = std::move(moveBegin);
  _moveEndCallback = std::move(moveEnd);
  _scaleWorldCallBack = std::move(scaleWorld);
}

std::optional<Vector3> CameraManager::GroundHit(const engine::Ray& ray) const {
  float enter = 0;
  // Accepts only hits in front of the ray's start. Writing the test as a negated comparison also
  // rejects NaN, which enter <= 0 would let through.
  if (!_plane.Raycast(ray, enter) || !(enter > 0)) return std::nullopt;
  return ray.GetPoint(enter);
}

// Without an active camera or a ground hit the result is (0, 0, 0), which a caller cannot tell
// from a real hit at the origin.
Vector3 CameraManager::GetPlanePoint(Vector3 screenPoint) const {
  Camera* cam = _activeCamera.get();
  if (!cam) return {};
  return GroundHit(cam->ScreenPointToRay(screenPoint)).value_or(Vector3{});
}

// The first touch takes precedence over the mouse. BattleCamera reads its pointer here too, so
// picks and plane points agree on the position.
Vector3 CameraManager::PointerPosition() {
  const engine::Input& input = engine::Input::current();
  if (auto touch = input.GetTouch(0)) return {touch->position.x, touch->position.y, 0};
  return {input.mousePosition().x, input.mousePosition().y, 0};
}

Vector3 CameraManager::GetPlanePoint() const { return GetPlanePoint(PointerPosition()); }

void CameraManager::GetMousePlanePoint(float& x, float& y, float& z) const {
  Vector3 p = GetPlanePoint();
  x = p.x, y = p.y, z = p.z;
}

void CameraManager::GetPlanePoint(float x, float y, float z, float& tx, float& ty, float& tz) const {
  Vector3 p = GetPlanePoint(Vector3{x, y, z});
  tx = p.x, ty = p.y, tz = p.z;
}

Vector3 CameraManager::GetPlaneCenterPoint() const {
  Camera* cam = _activeCamera.get();
  if (!cam) return {};
  // Viewport coordinates run from 0 to 1, so 0.5 in both is the middle of the view at any
  // resolution.
  return GroundHit(cam->ViewportPointToRay({0.5f, 0.5f, 1})).value_or(Vector3{});
}

void CameraManager::GetPlaneCenterPoint2(float& x, float& y, float& z) const {
  Vector3 p = GetPlaneCenterPoint();
  x = p.x, y = p.y, z = p.z;
}

// Asks the world camera whichever camera is active. A missing camera and a failed corner query
// both give nullopt, so a partly filled list never reaches the caller.
std::optional<std::vector<Vector3>> CameraManager::GetCorners() const {
  if (!_worldCamera) return std::nullopt;
  std::vector<Vector3> corners;
  if (!_worldCamera->GetCorners(corners)) return std::nullopt;
  return corners;
}

void CameraManager::StopCameraMove() {
  if (_fightCamera) _fightCamera->StopMove();
}

void CameraManager::MoveCamera(int, float, float, float) {}

void CameraManager::TouchPoint() {
  if (!_touchLuaCalback) return;
  // The pointer is read now, not at the press, so the reported point is where the finger or mouse
  // is when the controller calls.
  Vector3 p = GetPlanePoint();
  _touchLuaCalback(p.x, p.y, p.z);
}

void CameraManager::BeginCallback() {
  if (_touchBeginCallback) _touchBeginCallback();
}
void CameraManager::DownCallback() {
  if (_touchDownCallback) _touchDownCallback();
}
void CameraManager::MoveCallback() {
  if (_touchMoveCallback) _touchMoveCallback();
}
void CameraManager::MoveBeginCallback() {
  if (_moveBeginCallback) _moveBeginCallback();
}
void CameraManager::MoveEndCallback(float x, float y) {
  if (_moveEndCallback) _moveEndCallback(x, y);
}
void CameraManager::ScaleWorldCallback(float value) {
  if (_scaleWorldCallBack) _scaleWorldCallBack(value);
}

void CameraManager::ResetForTests() {
  for (auto* g : {&_worldGO, &_cityGO, &_fightGO, &_battleGO})
    if (*g) engine::Object::DestroyImmediate(g->get());
  _worldGO = _cityGO = _fightGO = _battleGO = nullptr;
  _worldCamera = nullptr;
  _fightCamera = nullptr;
  _cityCamera = nullptr;
  _battleCamera = nullptr;
  _activeCamera = nullptr;
  _moveLock = false;
  // Lets InitCameras build a new set; while it stays true, that call only warns and returns.
  _initialized = false;
  _touchLuaCalback = nullptr;
  RegMoveLuaCallback({}, {}, {}, {}, {}, {});
}

}  // namespace vastmoor
