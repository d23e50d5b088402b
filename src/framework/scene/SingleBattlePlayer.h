#pragma once
// The single-battle avatar: walks to tapped ground and items along the navigation mesh, lays a
// trail of path markers that vanish as it passes, moves the camera after it (or where the
// player drags it) and keeps the camera's view over the map rectangle that the tiles under
// "Buildings/Maps" span. It runs its frame in Update; the agent on the same object moves it in
// the navigation step, and the trail is built one frame after each SetGo, once the path exists.
//
// Description type "SingleBattlePlayer": "cube", "camera", "pointPic" ({"$ref": id}), and the
// numbers "everyOneStep", "distance", "RayDistance", "cameraSpeed", "cameraMoveBackSpeed",
// "distanceMax", "cameraModel" (1 or 2).
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "engine/nav/NavMeshAgent.h"
#include "framework/scene/PoolObject.h"
#include "framework/scene/SBCameraModel.h"
#include "framework/scene/ShowObj.h"

namespace vastmoor {

class SingleBattlePlayer : public engine::Cloneable<SingleBattlePlayer> {
 public:
  SingleBattlePlayer() = default;
  // A copy keeps the settings and references, not the markers or the path.
  SingleBattlePlayer(const SingleBattlePlayer& other);

  static constexpr int kStanding = 1;
  static constexpr int kWalking = 1001;

  engine::Ref<engine::Transform> cube;
  engine::Ref<engine::nav::NavMeshAgent> _agent;
  bool isStop = true;
  engine::Ref<engine::Transform> camera;
  std::deque<PoolObject> pointPool;  // a deque: records keep their place as it grows
  std::vector<ShowObj> allPoint;
  static std::int32_t index;
  float everyOneStep = 2.0f;
  engine::Ref<engine::GameObject> pointPic;
  float distance = 5.0f;
  float RayDistance = 1000.0f;
  bool _isMouseDown = false;
  engine::Vector3 _startPos, _endPos, _dragPos;
  bool _isTouchOnUI = false;
  SBCameraModel cameraModel = SBCameraModel::player;
  float cameraSpeed = 5.0f;
  float cameraMoveBackSpeed = 0.5f;
  std::vector<engine::Ref<engine::Transform>> maps;
  engine::Vector4 mapSize;
  engine::Vector3 posLast;
  std::function<void(float, float, float)> reachFinishPoint;
  float distanceMax = 0.001f;
  engine::Ref<engine::GameObject> touchObj;
  // The value last given to the model's "State" parameter (1 standing, 1001 walking).
  int State = kStanding;

  void SetGo(engine::Vector3 pos);
  void Stop();
  void SetNavGo(bool isGo);
  void CheckPoint();
  void ShowPoint();
  void ClearShowPoint();
  void GeneratePoint(const std::vector<engine::Vector3>& corners, std::vector<ShowObj>& Points);
  PoolObject& GetOneObj();
  void RemoveObjToPool(engine::GameObject* obj);

  // The map rectangle of tiles at these world positions and local scales (x = width along X,
  // y = depth along Z): (left, right, top, bottom); zero without tiles.
  static engine::Vector4 MapRect(const std::vector<engine::Transform*>& tiles);
  // Where the camera at p has to be for its view corners at its own height to stay inside the
  // map rectangle; corners of a camera looking from p with fieldOfView and aspect.
  static engine::Vector3 KeepOverMap(engine::Vector3 p, engine::Vector3 forward, engine::Vector3 right,
                                     engine::Vector3 up, float fieldOfView, float aspect, engine::Vector4 map);

  void Awake() override;
  void Update() override;

  static void Register();

 private:
  void setState(int value);
  void pointer();
  void arrival();
  void placeHolderAndModel();
  void moveCamera();
  engine::Task trail(engine::Vector3 pos);

  engine::TaskHandle trailTask_;
};

}  // namespace vastmoor
