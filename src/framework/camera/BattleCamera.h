#pragma once
// The battle scene's top-down camera controller. It reads the pointer itself every frame
// rather than subscribing to TouchManager: a release within 5 pixels of its press (not on UI)
// picks the scene object under it by a ray cast limited to clickLayer, a longer one reports
// the end of a drag. SetBound pushes the camera's footprint back inside cameraBound.
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {
class GameObject;
}

namespace vastmoor {

class BattleCamera : public engine::Behaviour {
 public:
  // What a pick ray hit: the collider's scene object and the point.
  struct Hit {
    engine::GameObject* object = nullptr;
    engine::Vector3 point;
  };
  // The scene ray cast picks go through: nearest hit within maxDistance on the layers of
  // layerMask. The engine's physics installs its Raycast here; until then the objects'
  // TouchBox components answer.
  using Raycaster = std::function<std::optional<Hit>(const engine::Ray&, float maxDistance, int layerMask)>;
  static void SetRaycaster(Raycaster raycaster);
  static std::optional<Hit> Raycast(const engine::Ray& ray, float maxDistance, int layerMask);

  // A press and a release this far apart or farther, in pixels, are a drag.
  static constexpr float kTapDistance = 5;

  void Update() override;

  float rayDistance = 1000;
  float cameraDragSpeed = 5;                         // for the scripts; not used here
  std::string clickLayer = "SingleBattleTouchable";  // empty: every layer
  // x = smallest x, y = largest x, z = largest z, w = smallest z.
  engine::Vector4 cameraBound;
  std::function<void(engine::GameObject*)> TouchSceneObj;
  std::function<void(float, float, float)> TouchScenePoint;
  std::function<void()> DragEnd;
  engine::Ref<engine::Camera> _camera;
  bool _isMouseDown = false;
  engine::Vector3 _startPos, _endPos, _dragPos;  // screen pixels
  bool _isTouchOnUI = false;
  std::array<engine::Vector3, 4> _corners{};

  void SetCamera(engine::Camera* camera) { _camera = camera; }
  engine::Camera* GetCamera() const { return _camera.get(); }
  void ShowLayer(int layer);
  void HideLayer(int layer);
  // Moves the camera so that its footprint lies inside cameraBound where the bound allows.
  void SetBound();

 private:
  // The press ends: a tap picks, a longer one ends a drag.
  void Release(engine::Vector3 at);
  // The perspective footprint at that distance ahead: top left, top right, bottom left,
  // bottom right, into _corners.
  void GetCorners(float distance);
};

}  // namespace vastmoor
