/*
 * Turns taps into walks of a navigation agent and drags into camera moves, and lays a trail of
 * markers along the path. A tap reaches SetGo, which sets the destination and starts the trail
 * task; a frame or more later that task fills allPoint from the path's corners. Update runs the
 * steps of a frame in a fixed order, with the camera last because it follows the avatar's
 * position. Markers are taken from pointPool by GetOneObj and given back by RemoveObjToPool.
 * posLast, the last place reached, tells a new destination from a finished one.
 */
#include "framework/scene/SingleBattlePlayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "framework/luaapi/FunctionUtilHooks.h"
#include "framework/scene/SingleBattleItemData.h"
#include "ui/Stage.h"

namespace vastmoor {

using engine::Vector3;
using engine::Vector4;

// One counter for all instances, so a new avatar goes on numbering its markers where the last one
// stopped.
std::int32_t SingleBattlePlayer::index = 0;

namespace {

constexpr const char* kMapsPath = "Buildings/Maps";
constexpr const char* kTouchLayer = "SingleBattleTouchable";
constexpr const char* kGroundTag = "SingleBattleMap";

// Distance over the ground: height is left out, so points at different heights can still count as
// close.
float flatDistance(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

std::string text(Vector3 v) {
  char b[96];
  // Below half a hundredth prints as 0.00, not -0.00.
  auto r = [](float f) { return std::fabs(f) < 0.005f ? 0.0f : f; };
  std::snprintf(b, sizeof b, "(%.2f, %.2f, %.2f)", r(v.x), r(v.y), r(v.z));
  return b;
}

}  // namespace

// Copies the settings only. The agent, the tiles and posLast are found again by Awake, and the
// marker pool is not shared, since two avatars would otherwise hand out the same markers.
SingleBattlePlayer::SingleBattlePlayer(const SingleBattlePlayer& other)
    : Cloneable(other),
      cube(other.cube),
      camera(other.camera),
      everyOneStep(other.everyOneStep),
      pointPic(other.pointPic),
      distance(other.distance),
      RayDistance(other.RayDistance),
      cameraModel(other.cameraModel),
      cameraSpeed(other.cameraSpeed),
      cameraMoveBackSpeed(other.cameraMoveBackSpeed),
      distanceMax(other.distanceMax) {}

// Returns left, right, top and bottom in x, y, z and w. A tile's y scale spans world z. Tiles of
// scale 10 by 6 at x 0 and x 10, both at z 0, give (-5, 15, 3, -3). Null tiles are skipped.
Vector4 SingleBattlePlayer::MapRect(const std::vector<engine::Transform*>& tiles) {
  Vector4 r;
  bool first = true;
  for (engine::Transform* t : tiles) {
    if (!t) continue;
    const Vector3 p = t->position();
    const Vector3 s = t->localScale();
    const float left = p.x - s.x / 2, right = p.x + s.x / 2, top = p.z + s.y / 2, bottom = p.z - s.y / 2;
    if (first) {
      r = {left, right, top, bottom};
      first = false;
      continue;
    }
    r.x = std::min(r.x, left);
    r.y = std::max(r.y, right);
    r.z = std::max(r.z, top);
    r.w = std::min(r.w, bottom);
  }
  return r;
}

// Projects the view onto the ground at height 0 and moves p by as much as a corner sticks out. At
// height 10 with a 60 degree field of view, halfH is about 5.77, and an aspect of 2 makes halfW
// about 11.55. Looking straight down from x 0 over a map whose left edge is -10, the left corner
// is 1.55 outside, so p.x grows by 1.55.
Vector3 SingleBattlePlayer::KeepOverMap(Vector3 p, Vector3 forward, Vector3 right, Vector3 up, float fieldOfView,
                                        float aspect, Vector4 map) {
  const float h = p.y;
  const float halfH = std::tan(fieldOfView * 0.5f * 3.14159265358979f / 180.0f) * h;
  const float halfW = halfH * aspect;
  const Vector3 mid = p + forward * h;
  const Vector3 leftUp = mid - right * halfW + up * halfH;     // corner 0
  const Vector3 rightDown = mid + right * halfW - up * halfH;  // corner 3
  if (leftUp.x < map.x) p.x += map.x - leftUp.x;
  if (leftUp.z > map.z) p.z -= leftUp.z - map.z;
  if (rightDown.x > map.y) p.x -= rightDown.x - map.y;
  if (rightDown.z < map.w) p.z += map.w - rightDown.z;
  return p;
}

void SingleBattlePlayer::Awake() {
  _agent = GetComponent<engine::nav::NavMeshAgent>();
  if (!_agent) engine::Log::error("SingleBattlePlayer: \"" + name() + "\" has no NavMeshAgent: it will not walk");
  // With posLast at the starting place, a destination must lie farther than distanceMax from it to
  // count as a walk.
  posLast = transform()->position();
  maps.clear();
  std::vector<engine::Transform*> tiles;
  // Without this object maps stays empty and moveCamera does not bound the view.
  if (engine::GameObject* holder = engine::GameObject::Find(kMapsPath)) {
    for (int i = 0; i < holder->transform()->childCount(); ++i) {
      engine::Transform* t = holder->transform()->GetChild(i);
      maps.emplace_back(t);
      tiles.push_back(t);
    }
  }
  mapSize = MapRect(tiles);
}

// State is recorded even without a model or a hook. Otherwise the components are tried in turn
// until the hook accepts one.
void SingleBattlePlayer::setState(int value) {
  State = value;
  if (!cube) return;
  auto& hooks = FunctionUtilHooks::current();
  if (!hooks.setAnimatorInteger) return;
  for (engine::Component* c : cube->gameObject()->components())
    if (c && hooks.setAnimatorInteger(*c, "State", value)) break;
}

void SingleBattlePlayer::pointer() {
  // The primary pointer: the first finger on a touch screen, else the mouse's first button.
  auto& input = engine::Input::current();
  engine::ScreenPoint m = input.mousePosition();
  bool pressed = input.GetMouseButtonDown(0), released = input.GetMouseButtonUp(0);
  if (auto touch = input.GetTouch(0)) {
    m = touch->position;
    pressed = touch->phase == engine::TouchPhase::Began;
    released = touch->phase == engine::TouchPhase::Ended || touch->phase == engine::TouchPhase::Canceled;
  }
  const Vector3 at{m.x, m.y, 0.0f};
  if (pressed) {
    _isMouseDown = true;
    _startPos = at;
    _dragPos = at;
    // Tested at the press and kept for the whole gesture: one begun on the UI neither walks nor
    // drags, even if it ends over the map.
    _isTouchOnUI = ui::Stage::inst().isTouchOnUI();
    return;
  }
  if (released) {
    _isMouseDown = false;
    _endPos = at;
    // A release even one screen unit away from the press is no longer a tap.
    if (Vector3::Distance(_startPos, _endPos) >= 0.001f || _isTouchOnUI) return;
    engine::Camera* cam = camera ? camera->gameObject()->GetComponent<engine::Camera>() : nullptr;
    if (!cam) {
      engine::Log::error("SingleBattlePlayer: \"" + name() + "\" has no camera to cast the tap from");
      return;
    }
    const int layer = engine::Settings::current().NameToLayer(kTouchLayer);
    // An unknown layer must stop here, as shifting by a negative number is undefined.
    if (layer < 0) return;
    engine::physics::RaycastHit hit;
    // Items are tapped through their trigger volumes.
    using engine::physics::Physics;
    // The trigger setting is global, so it is put back right after this one cast.
    const bool triggers = Physics::queriesHitTriggers();
    Physics::setQueriesHitTriggers(true);
    const bool found = Physics::Raycast(cam->ScreenPointToRay(at), hit, RayDistance, 1 << layer);
    Physics::setQueriesHitTriggers(triggers);
    if (!found) return;
    engine::GameObject* obj = hit.gameObject();
    if (!obj) return;
    if (obj->CompareTag(kGroundTag)) {
      touchObj = nullptr;
      SetGo(hit.point);
    } else if (obj->GetComponent<SingleBattleItemData>()) {
      touchObj = obj;
      // The hit lies on the item's volume, above the ground perhaps, so the target is set to
      // height 0.
      SetGo({hit.point.x, 0.0f, hit.point.z});
    }
    return;
  }
  // Dragging works only while no trail is laid.
  if (_isMouseDown && allPoint.empty() && !_isTouchOnUI && camera) {
    // Old position minus new, so the camera moves against the pointer and the map seems to follow
    // it; screen y becomes world z. With a cameraSpeed of 0.01, a drag of 50 to the right moves
    // the camera 0.5 to the left.
    const Vector3 delta = _dragPos - at;
    if (delta.x == 0.0f && delta.y == 0.0f) return;
    cameraModel = SBCameraModel::map;
    camera->setPosition(camera->position() + Vector3{delta.x * cameraSpeed, 0.0f, delta.y * cameraSpeed});
    _dragPos = at;
  }
}

// A destination far from posLast means a walk is on. Once the avatar is near it, posLast moves
// there, so the next frame takes the standing branch and the callback runs once per arrival. With
// distanceMax 0.5, posLast at x 0 and a destination at x 10, an avatar at 9.7 has arrived; a frame
// later the distance is 0, State becomes standing and the trail is cleared.
void SingleBattlePlayer::arrival() {
  if (!_agent) return;
  const Vector3 dest = _agent->destination();
  if (flatDistance(dest, posLast) > distanceMax) {
    if (flatDistance(dest, transform()->position()) < distanceMax) {
      posLast = {dest.x, posLast.y, dest.z};
      engine::Log::info("<color=green>到达终点位置" + text(posLast) + "</color>");
      if (reachFinishPoint) reachFinishPoint(posLast.x, posLast.y, posLast.z);
    } else {
      setState(kWalking);
      isStop = false;
    }
  } else {
    setState(kStanding);
    isStop = true;
    ClearShowPoint();
  }
}

// Takes up the markers the avatar has come close to. They are gathered first, so that the same
// list serves to free them in the pool and to drop their entries.
void SingleBattlePlayer::CheckPoint() {
  const Vector3 me = transform()->position();
  std::vector<engine::GameObject*> near;
  // By the marker's place on the trail: a marker made or reused this frame has not been put
  // there yet (ShowPoint runs after this).
  for (const ShowObj& s : allPoint)
    if (engine::GameObject* o = s.obj.get(); o && flatDistance(s.points, me) < distance) near.push_back(o);
  for (engine::GameObject* o : near) RemoveObjToPool(o);
  std::erase_if(allPoint,
                [&](const ShowObj& s) { return std::find(near.begin(), near.end(), s.obj.get()) != near.end(); });
}

void SingleBattlePlayer::ShowPoint() {
  for (const ShowObj& s : allPoint) {
    if (engine::GameObject* o = s.obj.get()) {
      // Placed before it is activated, so a reused marker does not show at its old place.
      o->transform()->setPosition(s.points);
      o->SetActive(true);
    }
  }
}

void SingleBattlePlayer::ClearShowPoint() {
  for (const ShowObj& s : allPoint) RemoveObjToPool(s.obj.get());
  allPoint.clear();
}

// The holder moves to the avatar first, which carries the avatar along as its child; zeroing the
// local position then brings it back. With an unrotated holder at x 0 and the avatar at local x 2,
// the holder goes to 2, the avatar to 4 and then back to 2.
void SingleBattlePlayer::placeHolderAndModel() {
  engine::Transform* me = transform();
  if (engine::Transform* holder = me->parent()) {
    holder->setPosition(me->position());
    me->setLocalPosition({});
  }
  if (cube) {
    // The left factor applies last: the model takes the avatar's rotation and is then tilted about
    // the world x axis.
    cube->setRotation(engine::Quaternion::AngleAxis(45.0f, Vector3::right()) * me->rotation());
    cube->setPosition(me->position());
  }
}

void SingleBattlePlayer::moveCamera() {
  if (!camera) return;
  const Vector3 me = transform()->position();
  if (cameraModel == SBCameraModel::player) {
    const Vector3 c = camera->position();
    // Covers a fixed share of the remaining way per frame, at the camera's own height: with a
    // share of 0.1 and 10 units to go, it moves 1, then 0.9.
    camera->setPosition(Vector3::Lerp(c, {me.x, c.y, me.z}, cameraMoveBackSpeed));
  }
  // Without tiles there is no rectangle to hold the view over.
  if (maps.empty()) return;
  engine::Camera* cam = camera->gameObject()->GetComponent<engine::Camera>();
  if (!cam) return;
  camera->setPosition(KeepOverMap(camera->position(), camera->forward(), camera->right(), camera->up(),
                                  cam->fieldOfView, cam->aspect(), mapSize));
}

void SingleBattlePlayer::Update() {
  pointer();
  arrival();
  CheckPoint();
  ShowPoint();
  placeHolderAndModel();
  moveCamera();
}

void SingleBattlePlayer::SetGo(Vector3 pos) {
  cameraModel = SBCameraModel::player;
  if (!_agent) {
    engine::Log::error("SingleBattlePlayer.SetGo: \"" + name() + "\" has no NavMeshAgent");
    return;
  }
  _agent->setIsStopped(false);
  setState(kWalking);
  isStop = false;
  _agent->setEnabled(true);
  // A trail task of an earlier walk would otherwise still lay its markers over the new trail.
  if (trailTask_) StopTask(trailTask_);
  trailTask_ = {};
  // Refused (an error line says why): the destination stays, so the next frame finds the avatar
  // standing, and no trail is laid.
  if (!_agent->SetDestination(pos)) return;
  trailTask_ = StartTask(trail(pos));
}

// pos is taken by value because the task outlives the call that started it.
engine::Task SingleBattlePlayer::trail(Vector3 pos) {
  // The agent works the path out in between.
  co_await engine::NextFrame{};
  while (_agent && _agent->pathPending()) co_await engine::NextFrame{};
  std::vector<Vector3> corners = _agent ? _agent->pathCorners() : std::vector<Vector3>{};
  // The target closes the trail. Without an agent it is the only corner, and a single corner lays
  // no markers.
  corners.push_back(pos);
  GeneratePoint(corners, allPoint);
  for (const Vector3& c : corners) engine::Log::info(text(c));
}

// Walks to where it already stands. arrival then treats this place as reached, so stopping midway
// can also run reachFinishPoint.
void SingleBattlePlayer::Stop() { SetGo(transform()->position()); }

// Pauses or resumes the agent alone; the destination and the trail stay.
void SingleBattlePlayer::SetNavGo(bool isGo) {
  if (_agent) _agent->setIsStopped(!isGo);
}

void SingleBattlePlayer::GeneratePoint(const std::vector<Vector3>& corners, std::vector<ShowObj>& Points) {
  for (const ShowObj& s : Points) RemoveObjToPool(s.obj.get());
  Points.clear();
  // Written as a negated test so that NaN is refused too.
  if (!(everyOneStep > 0.0f) || !std::isfinite(everyOneStep)) {
    engine::Log::error("SingleBattlePlayer: everyOneStep must be above 0, not " + std::to_string(everyOneStep));
    return;
  }
  auto add = [&](Vector3 at) {
    // The record is copied out at once, before another GetOneObj can add to the pool.
    PoolObject& rec = GetOneObj();
    Points.push_back({rec.obj, at, rec.index});
  };
  for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
    const Vector3 a = corners[i], b = corners[i + 1];
    const float length = Vector3::Distance(a, b);
    const Vector3 dir = length > 0.0f ? (b - a) / length : Vector3{};
    add(a);
    // Corners 10 apart with a step of 3 give n = 3 and markers at 0, 3, 6, 9 and 10. An inner
    // corner gets two, as the end of one stretch and the start of the next.
    const auto n = static_cast<int>(std::floor(length / everyOneStep));
    for (int j = 1; j <= n; ++j) add(a + dir * (static_cast<float>(j) * everyOneStep));
    add(b);
  }
}

PoolObject& SingleBattlePlayer::GetOneObj() {
  for (PoolObject& p : pointPool) {
    if (!p.isUse) {
      p.isUse = true;
      return p;
    }
  }
  PoolObject rec;
  if (engine::GameObject* pic = pointPic.get()) {
    engine::GameObject* made = engine::GameObject::Instantiate(*pic);
    // Hidden until ShowPoint has put it in place.
    made->SetActive(false);
    rec.obj = made;
  } else {
    engine::Log::error("SingleBattlePlayer: \"" + name() + "\" has no pointPic to make path markers from");
  }
  rec.index = index++;
  rec.isUse = true;
  pointPool.push_back(rec);
  return pointPool.back();
}

// Hides the marker and frees its record for GetOneObj; null is ignored, so entries whose object is
// gone can be passed in.
void SingleBattlePlayer::RemoveObjToPool(engine::GameObject* obj) {
  if (!obj) return;
  obj->SetActive(false);
  for (PoolObject& p : pointPool) {
    if (p.obj.get() == obj) {
      p.isUse = false;
      break;
    }
  }
}

void SingleBattlePlayer::Register() {
  engine::ComponentRegistry::Register(
      "SingleBattlePlayer", [] { return std::make_unique<SingleBattlePlayer>(); },
      [](engine::Component& c, const engine::ComponentFields& f) {
        // The numeric getters are given the present value as the default, so a field left out of
        // the description keeps it.
        auto& p = static_cast<SingleBattlePlayer&>(c);
        if (engine::GameObject* o = f.object("cube")) p.cube = o->transform();
        if (engine::GameObject* o = f.object("camera")) p.camera = o->transform();
        p.pointPic = f.object("pointPic");
        p.everyOneStep = f.getFloat("everyOneStep", p.everyOneStep);
        p.distance = f.getFloat("distance", p.distance);
        p.RayDistance = f.getFloat("RayDistance", p.RayDistance);
        p.cameraSpeed = f.getFloat("cameraSpeed", p.cameraSpeed);
        p.cameraMoveBackSpeed = f.getFloat("cameraMoveBackSpeed", p.cameraMoveBackSpeed);
        p.distanceMax = f.getFloat("distanceMax", p.distanceMax);
        const int model = f.getInt("cameraModel", static_cast<int>(p.cameraModel));
        // Checked before the cast, since the enum has no other values.
        if (model != 1 && model != 2) f.fail("cameraModel", "must be 1 (player) or 2 (map)");
        p.cameraModel = static_cast<SBCameraModel>(model);
        if (!(p.everyOneStep > 0.0f)) f.fail("everyOneStep", "must be above 0");
      });
}

}  // namespace vastmoor
