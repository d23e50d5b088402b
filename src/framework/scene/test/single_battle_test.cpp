#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/nav/NavMesh.h"
#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshBuilder.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "framework/scene/SingleBattleItemData.h"
#include "framework/scene/SingleBattlePlayer.h"
#include "framework/scene/SingleBattleTrigger.h"
#include "ui/Stage.h"

namespace vastmoor {
namespace {

using engine::GameObject;
using engine::Vector3;
using engine::Vector4;
using namespace engine::nav;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

struct Lines {
  std::vector<std::string> lines;
  Lines() {
    engine::Log::setSink([this](engine::LogType, std::string_view l) { lines.emplace_back(l); });
  }
  ~Lines() { engine::Log::resetSink(); }
  std::string all() const {
    std::string s;
    for (auto& l : lines) s += l + "\n";
    return s;
  }
};

std::vector<float> xs(const std::vector<ShowObj>& points) {
  std::vector<float> out;
  for (const auto& p : points) out.push_back(p.points.x);
  return out;
}

// Guards against a map rectangle built from the wrong tile extents or axes.
TEST(SingleBattleMath, MapRectangleSpansTheTiles) {
  engine::Engine eng;
  auto tile = [](Vector3 at, Vector3 scale) {
    auto* g = GameObject::Create("Tile");
    g->transform()->setPosition(at);
    g->transform()->setLocalScale(scale);
    return g->transform();
  };
  EXPECT_EQ(SingleBattlePlayer::MapRect({tile({0, 0, 0}, {10, 10, 1}), tile({10, 0, 0}, {10, 10, 1})}),
            (Vector4{-5, 15, 5, -5}));
  // Scale y is the depth along world Z; scale z plays no part.
  EXPECT_EQ(SingleBattlePlayer::MapRect({tile({2, 5, -3}, {4, 6, 100})}), (Vector4{0, 4, 0, -6}));
  EXPECT_EQ(SingleBattlePlayer::MapRect({}), (Vector4{}));
}

// Guards against the camera view leaving the map rectangle, or being moved when it lies inside.
TEST(SingleBattleMath, CameraIsHeldOverTheMap) {
  // Looking straight down from height 10 with a 90 degree view and a square aspect: the view is 20 x 20.
  const Vector3 fwd{0, -1, 0}, right{1, 0, 0}, up{0, 0, 1};
  const Vector4 map{-20, 20, 20, -20};
  struct Case {
    Vector3 p, want;
  } cases[] = {
      {{0, 10, 0}, {0, 10, 0}},      // inside
      {{-11, 10, 0}, {-10, 10, 0}},  // left view corner 1 unit left of the map: 1 unit right
      {{0, 10, 12}, {0, 10, 10}},    // over the top
      {{13, 10, 0}, {10, 10, 0}},    // past the right
      {{0, 10, -10.5f}, {0, 10, -10}}, {{-15, 10, 15}, {-10, 10, 10}},
  };
  for (const auto& c : cases) {
    const Vector3 got = SingleBattlePlayer::KeepOverMap(c.p, fwd, right, up, 90.0f, 1.0f, map);
    EXPECT_LT(Vector3::Distance(got, c.want), 1e-4f) << c.p.x << " " << c.p.z;
  }
}

class SingleBattleTest : public ::testing::Test {
 protected:
  SingleBattleTest() {
    ui::Stage::reset();
    engine::Input::resetCurrent();
    engine::Settings::resetCurrent();
    SingleBattlePlayer::index = 0;
    eng.onInput.push_back([this] {
      engine::Input::current().beginFrame();
      if (feed) std::exchange(feed, nullptr)();
    });
  }
  ~SingleBattleTest() override {
    NavMesh::RemoveAllNavMeshData();
    engine::Input::resetCurrent();
  }

  void steps(int n) {
    for (int i = 0; i < n; ++i) eng.step();
  }

  // Two tiles of 10 x 10 at x 0 and 10, a ground collider and a mesh over them, an item at x 8,
  // the camera looking down from height 4, and the avatar in its holder at the origin.
  void build() {
    auto* buildings = GameObject::Create("Buildings");
    auto* maps = GameObject::Create("Maps");
    maps->transform()->SetParent(buildings->transform());
    for (float x : {0.0f, 10.0f}) {
      auto* t = GameObject::Create("Tile");
      t->transform()->SetParent(maps->transform());
      t->transform()->setPosition({x, 0, 0});
      t->transform()->setLocalScale({10, 10, 1});
    }
    const int touch = engine::Settings::current().NameToLayer("SingleBattleTouchable");
    auto* ground = GameObject::Create("Ground");
    ground->setTag("SingleBattleMap");
    ground->setLayer(touch);
    ground->transform()->setPosition({5, -0.1f, 0});
    ground->AddComponent<engine::physics::BoxCollider>()->setSize({20, 0.2f, 10});
    item = GameObject::Create("Chest");
    item->setLayer(touch);
    item->transform()->setPosition({8, 0, 2});
    auto* box = item->AddComponent<engine::physics::BoxCollider>();
    box->setSize({1, 2, 1});
    box->setIsTrigger(true);
    data = item->AddComponent<SingleBattleItemData>();
    data->itemId = "42";
    trigger = item->AddComponent<SingleBattleTrigger>();

    NavGeometry g;
    g.addPlane(engine::Matrix4x4::identity(), {5, 0, 0}, {20, 0, 10}, kWalkableArea);
    NavBuildSettings s;
    s.agent.radius = 0.2f;
    std::array<std::string, kAreaCount> names{};
    ASSERT_TRUE(NavMesh::AddNavMeshData(NavMeshBuilder::build(g, s, names, "map"), "map").valid());

    auto* camGo = GameObject::Create("Cam");
    camGo->transform()->setPosition({0, 4, 0});
    camGo->transform()->setEulerAngles({90, 0, 0});
    cam = camGo->AddComponent<engine::Camera>();

    marker = GameObject::Create("Marker");
    marker->SetActive(false);
    cube = GameObject::Create("Cube");
    auto* holder = GameObject::Create("Holder");
    avatar = GameObject::Create("Avatar");
    avatar->transform()->SetParent(holder->transform());
    agent = avatar->AddComponent<NavMeshAgent>();
    agent->speed = 6.0f;
    agent->acceleration = 60.0f;
    auto* body = avatar->AddComponent<engine::physics::Rigidbody>();
    body->setIsKinematic(true);
    avatar->AddComponent<engine::physics::SphereCollider>()->setRadius(0.3f);
    player = avatar->AddComponent<SingleBattlePlayer>();
    player->cube = cube->transform();
    player->camera = camGo->transform();
    player->pointPic = marker;
    player->reachFinishPoint = [this](float x, float y, float z) { arrivals.push_back({x, y, z}); };
  }

  // A press and a release at the screen point over a world point, `moved` pixels apart.
  void tap(Vector3 world, float moved = 0.0f) {
    const Vector3 s = cam->WorldToScreenPoint(world);
    feed = [s] {
      engine::Input::current().setMousePosition(s.x, s.y);
      engine::Input::current().setMouseButton(0, true);
    };
    steps(1);
    feed = [s, moved] {
      engine::Input::current().setMousePosition(s.x + moved, s.y);
      engine::Input::current().setMouseButton(0, false);
    };
    steps(1);
  }

  bool walkUntilStanding(int frames = 300) {
    for (int i = 0; i < frames; ++i) {
      steps(1);
      if (player->isStop) return true;
    }
    return false;
  }

  Lines log;
  engine::Engine eng;
  std::function<void()> feed;
  GameObject *item = nullptr, *marker = nullptr, *cube = nullptr, *avatar = nullptr;
  SingleBattleItemData* data = nullptr;
  SingleBattleTrigger* trigger = nullptr;
  engine::Camera* cam = nullptr;
  NavMeshAgent* agent = nullptr;
  SingleBattlePlayer* player = nullptr;
  std::vector<Vector3> arrivals;
};

// Guards against markers at the wrong spacing, interior corners or exact steps not doubled, or records not reused.
TEST_F(SingleBattleTest, MarkersFollowTheCornersAtTheirSpacing) {
  build();
  struct Case {
    std::vector<Vector3> corners;
    std::vector<float> want;
  } cases[] = {
      // A segment of 5 with step 2, then the tapped point appended as a zero-length segment.
      {{{0, 0, 0}, {5, 0, 0}, {5, 0, 0}}, {0, 2, 4, 5, 5, 5}},
      // A step landing on the corner doubles it; an interior corner gets two markers.
      {{{0, 0, 0}, {4, 0, 0}, {7, 0, 0}}, {0, 2, 4, 4, 4, 6, 7}},
      {{{3, 0, 0}}, {}},  // one corner: no segment
      {{}, {}},
  };
  for (const auto& c : cases) {
    player->GeneratePoint(c.corners, player->allPoint);
    EXPECT_EQ(xs(player->allPoint), c.want);
  }
  // Seven records were needed at most; each came from the shared counter once.
  EXPECT_EQ(player->pointPool.size(), 7u);
  EXPECT_EQ(SingleBattlePlayer::index, 7);
  for (std::size_t i = 0; i < player->pointPool.size(); ++i) {
    EXPECT_EQ(player->pointPool[i].index, static_cast<int>(i));
    EXPECT_FALSE(player->pointPool[i].isUse);
    ASSERT_TRUE(player->pointPool[i].obj);
    EXPECT_FALSE(player->pointPool[i].obj->activeSelf()) << "made hidden";
  }
  // The first free record is handed out; RemoveObjToPool frees the record holding the object.
  PoolObject& a = player->GetOneObj();
  EXPECT_EQ(a.index, 0);
  EXPECT_EQ(player->GetOneObj().index, 1);
  player->RemoveObjToPool(a.obj.get());
  EXPECT_EQ(player->GetOneObj().index, 0);
}

// Guards against markers near the avatar staying, far ones vanishing, or CheckPoint leaving stale entries.
TEST_F(SingleBattleTest, MarkersNearTheAvatarVanish) {
  build();
  player->GeneratePoint({{0, 0, 0}, {12, 0, 0}}, player->allPoint);
  player->ShowPoint();
  ASSERT_EQ(xs(player->allPoint), (std::vector<float>{0, 2, 4, 6, 8, 10, 12, 12}));
  EXPECT_TRUE(player->allPoint[3].obj->activeSelf());
  avatar->transform()->setPosition({3, 5, 0.5f});  // height plays no part
  player->CheckPoint();
  // Below 5 horizontally: 0 (3.04), 2, 4, 6; 8 is 5.02 away.
  EXPECT_EQ(xs(player->allPoint), (std::vector<float>{8, 10, 12, 12}));
  EXPECT_EQ(std::count_if(player->pointPool.begin(), player->pointPool.end(), [](auto& p) { return p.isUse; }), 4);
  EXPECT_FALSE(player->pointPool[0].obj->activeSelf());
  player->ClearShowPoint();
  EXPECT_TRUE(player->allPoint.empty());
  EXPECT_EQ(std::count_if(player->pointPool.begin(), player->pointPool.end(), [](auto& p) { return p.isUse; }), 0);
}

// Guards against a tap that does not walk the avatar over the mesh, a wrong arrival (tolerance, log line,
// callback count), markers left after standing, or a state that does not follow.
TEST_F(SingleBattleTest, TapWalksToThePointAndReportsTheArrivalOnce) {
  build();
  EXPECT_EQ(player->mapSize, (Vector4{-5, 15, 5, -5}));
  EXPECT_EQ(player->maps.size(), 2u);
  player->posLast.y = 0.5f;  // the arrival keeps this height
  tap({6, 0, -2});
  EXPECT_EQ(player->State, SingleBattlePlayer::kWalking);
  EXPECT_FALSE(player->isStop);
  EXPECT_EQ(player->touchObj.get(), nullptr);
  steps(1);  // the trail comes one frame after the path
  EXPECT_FALSE(player->allPoint.empty());
  ASSERT_TRUE(walkUntilStanding());
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_NEAR(arrivals[0].x, 6, 1e-3f);
  EXPECT_NEAR(arrivals[0].z, -2, 1e-3f);
  EXPECT_EQ(arrivals[0].y, 0.5f) << "the previous height";
  EXPECT_THAT(log.all(), HasSubstr("<color=green>到达终点位置(6.00, 0.50, -2.00)</color>"));
  EXPECT_EQ(player->State, SingleBattlePlayer::kStanding);
  EXPECT_TRUE(player->allPoint.empty());
  EXPECT_LT(std::hypot(avatar->transform()->position().x - 6, avatar->transform()->position().z + 2), 0.001f);
  // The holder came along; the model stands on the avatar, tilted 45 degrees.
  EXPECT_EQ(avatar->transform()->localPosition(), Vector3{});
  EXPECT_LT(Vector3::Distance(cube->transform()->position(), avatar->transform()->position()), 1e-4f);
  steps(30);
  EXPECT_EQ(arrivals.size(), 1u) << "once per arrival";
  // The camera followed, held so that its view stays inside the map.
  const Vector3 c = player->camera->position();
  EXPECT_GT(c.x, 5.0f);
  EXPECT_LE(c.z + std::tan(30.0f * 3.14159265f / 180.0f) * c.y, 5.0f + 1e-3f);
}

// Guards against a jittered press counting as a tap, taps off the touch layer doing anything, or item taps not
// walking to the item at height 0.
TEST_F(SingleBattleTest, OnlyStillTapsOnGroundOrItemsWalk) {
  build();
  tap({6, 0, -2}, 0.01f);  // moved 0.01 pixels
  steps(2);
  EXPECT_TRUE(player->isStop);
  tap({40, 0, 0});  // off the map: nothing on the touch layer
  steps(2);
  EXPECT_TRUE(player->isStop);
  // On the touch layer but neither ground nor an item (no data): ignored.
  auto* rock = GameObject::Create("Rock");
  rock->setLayer(engine::Settings::current().NameToLayer("SingleBattleTouchable"));
  rock->transform()->setPosition({2, 0, 2});
  rock->AddComponent<engine::physics::BoxCollider>()->setSize({1, 2, 1});
  tap({2, 1, 2});
  steps(2);
  EXPECT_TRUE(player->isStop);
  EXPECT_EQ(player->touchObj.get(), nullptr);
  engine::Object::DestroyImmediate(rock);
  EXPECT_FALSE(agent->pathPending());
  tap({8, 1, 2});  // the item's top
  EXPECT_EQ(player->touchObj.get(), item);
  EXPECT_EQ(player->State, SingleBattlePlayer::kWalking);
  ASSERT_TRUE(walkUntilStanding());
  ASSERT_EQ(arrivals.size(), 1u);
  EXPECT_NEAR(arrivals[0].x, 8, 0.01f);
  EXPECT_NEAR(arrivals[0].z, 2, 0.01f);
  tap({2, 0, 0});
  EXPECT_EQ(player->touchObj.get(), nullptr) << "the ground clears it";
  ASSERT_TRUE(walkUntilStanding());

  // A finger taps as the mouse does (once the camera has caught up).
  steps(30);
  const Vector3 s = cam->WorldToScreenPoint({5, 0, 1});
  feed = [s] { engine::Input::current().feedTouch(0, engine::TouchPhase::Began, s.x, s.y); };
  steps(1);
  feed = [s] { engine::Input::current().feedTouch(0, engine::TouchPhase::Ended, s.x, s.y); };
  steps(1);
  EXPECT_EQ(player->State, SingleBattlePlayer::kWalking);
  ASSERT_TRUE(walkUntilStanding());
  EXPECT_NEAR(arrivals.back().x, 5, 0.01f);
  EXPECT_NEAR(arrivals.back().z, 1, 0.01f);
}

// Guards against drags moving the camera while markers show, or not switching between following and staying.
TEST_F(SingleBattleTest, DragsMoveTheCameraOnlyWithoutMarkers) {
  build();
  player->cameraModel = SBCameraModel::player;
  const Vector3 start = player->camera->position();
  feed = [] {
    engine::Input::current().setMousePosition(960, 540);
    engine::Input::current().setMouseButton(0, true);
  };
  steps(1);
  feed = [] { engine::Input::current().setMousePosition(960.1f, 540.1f); };
  steps(1);
  EXPECT_EQ(player->cameraModel, SBCameraModel::map);
  // 0.1 pixels left and down at 5 units a pixel: half a unit back on x and z.
  EXPECT_NEAR(player->camera->position().x, start.x - 0.5f, 1e-3f);
  EXPECT_NEAR(player->camera->position().z, start.z - 0.5f, 1e-3f);
  feed = [] { engine::Input::current().setMouseButton(0, false); };
  steps(1);

  player->SetGo({10, 0, 0});
  EXPECT_EQ(player->cameraModel, SBCameraModel::player);
  steps(2);
  ASSERT_FALSE(player->allPoint.empty());
  feed = [] {
    engine::Input::current().setMousePosition(100, 100);
    engine::Input::current().setMouseButton(0, true);
  };
  steps(1);
  feed = [] { engine::Input::current().setMousePosition(300, 300); };
  steps(1);
  EXPECT_FALSE(player->allPoint.empty());
  EXPECT_EQ(player->cameraModel, SBCameraModel::player) << "markers are showing";
}

// Guards against trigger reports out of order, without the item's id, or called for an id that is not a number.
TEST_F(SingleBattleTest, TriggersReportEnterStayExitWithTheId) {
  build();
  std::vector<std::string> got;
  auto record = [&](const char* what) {
    return [&got, what](GameObject* self, GameObject* other, int id) {
      got.push_back(std::string(what) + " " + self->name() + " " + (other ? other->name() : "nil") + " " +
                    std::to_string(id));
    };
  };
  trigger->TriggerEnterHandler = record("enter");
  trigger->TriggerStayHandler = record("stay");
  trigger->TriggerExitHandler = record("exit");
  player->SetGo({12, 0, 2});
  ASSERT_TRUE(walkUntilStanding());
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(got.front(), "enter Chest Avatar 42");
  EXPECT_EQ(got.back(), "exit Chest Avatar 42");
  for (std::size_t i = 1; i + 1 < got.size(); ++i) EXPECT_EQ(got[i], "stay Chest Avatar 42");

  // Bad ids: an error line each time and no call; no item data: id 0.
  got.clear();
  data->itemId = "4x";
  player->SetGo({4, 0, 2});
  ASSERT_TRUE(walkUntilStanding());
  EXPECT_TRUE(got.empty());
  EXPECT_THAT(log.all(), HasSubstr("the item id \"4x\" is not a decimal integer"));
  engine::Object::DestroyImmediate(data);
  EXPECT_EQ(trigger->ItemId(), 0);
}

// Guards against the item data's lists and map drifting apart, or missing data breaking the item.
TEST(SingleBattleItem, DataOperationsKeepListsAndMapInStep) {
  engine::Engine eng;
  Lines log;
  auto* go = GameObject::Create("Item");
  go->SetActive(false);
  auto* d = go->AddComponent<SingleBattleItemData>();
  d->Keys = {"a", "b", "a", "c"};
  d->Values = {"1", "2", "3"};
  go->SetActive(true);  // created: the map from the lists, a later duplicate wins, "c" has no value
  EXPECT_EQ(d->myDictionary, (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
  EXPECT_THAT(log.all(), HasSubstr("has 4 keys but only 3 values"));
  d->ClearData();
  struct Step {
    std::function<void()> op;
    std::vector<std::string> keys, values;
  } steps[] = {
      {[&] { d->AddData("hp", "10"); }, {"hp"}, {"10"}},
      {[&] { d->AddData("hp", "99"); }, {"hp"}, {"10"}},  // present: nothing
      {[&] { d->AddData("mp", "5"); }, {"hp", "mp"}, {"10", "5"}},
      {[&] { d->ChangeData("hp", "7"); }, {"hp", "mp"}, {"7", "5"}},
      {[&] { d->ChangeData("xp", "1"); }, {"hp", "mp"}, {"7", "5"}},  // absent: nothing
      {[&] { d->DeleteData("hp"); }, {"mp"}, {"5"}},
      {[&] { d->DeleteData("hp"); }, {"mp"}, {"5"}},
  };
  for (auto& s : steps) {
    s.op();
    EXPECT_EQ(d->Keys, s.keys);
    EXPECT_EQ(d->Values, s.values);
    ASSERT_EQ(d->myDictionary.size(), s.keys.size());
    for (std::size_t i = 0; i < s.keys.size(); ++i) EXPECT_EQ(d->GetValue(s.keys[i]), s.values[i]);
  }
  EXPECT_EQ(d->GetValue("hp"), std::nullopt);
  d->ClearData();
  EXPECT_TRUE(d->Keys.empty() && d->Values.empty() && d->myDictionary.empty());
}

}  // namespace
}  // namespace vastmoor
