/*
 * Checks the camera manager from C++: how InitCameras builds the four cameras, how ActiveCamera
 * switches between them, and how ground points, the move lock and the world camera's callbacks
 * behave. ActiveCamera ties the shared state together: it turns camera objects on and off, and
 * with them the touch-UI switch, the touch callbacks and the stage's hit-test camera. InitCameras
 * has to run before any of this, and one test covers the calls made too early. Ground queries go
 * through the active camera and answer the origin when its ray misses the plane y = 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Settings.h"
#include "framework/camera/WorldCamera.h"
#include "framework/camera/test/CameraFixture.h"
#include "framework/test_support/LogCapture.h"

namespace vastmoor::testing {
namespace {

using engine::Camera;
using engine::Vector3;
using CameraManagerTest = CameraTest;

// Compares each axis on its own with EXPECT, so one failure still reports the others. Ray tests
// pass a wider tolerance because float errors grow over a distance of 130 units.
void expectNear(Vector3 a, Vector3 b, float tol = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Records a camera object's switching in one shared journal.
class Switches : public engine::Behaviour {
 public:
  // All cameras write to the same vector, so the order of its entries is the order in which the
  // objects were switched.
  Switches(std::vector<std::string>* j, std::string n) : journal(j), name(std::move(n)) {}
  void OnEnable() override { journal->push_back("on " + name); }
  void OnDisable() override { journal->push_back("off " + name); }
  std::vector<std::string>* journal;
  std::string name;
};

// The kinds that have a camera. 0 and numbers outside 1 to 4 have none, and the tests below use
// them as bad input.
constexpr int kCity = 1, kWorld = 2, kFight = 3, kBattle = 4;

// Guards against the four cameras missing a setting of their table, their culling masks, or staying on.
TEST_F(CameraManagerTest, InitCamerasBuildsTheFourCameras) {
  cm().InitCameras();
  // fovOrSize is the orthographic size when ortho is set and the field of view in degrees
  // otherwise. hidden names just the layers that differ between the cameras.
  struct Case {
    int kind;
    const char* name;
    bool ortho;
    float fovOrSize, far;
    engine::CameraClearFlags clear;
    Vector3 position, euler;
    std::vector<const char*> hidden;
  } cases[] = {
      {kWorld,
       "WorldCamera",
       false,
       2.4f,
       1000,
       engine::CameraClearFlags::SolidColor,
       {0, 65, 0},
       {30, 45, 0},
       {"City", "Fight", "Battle"}},
      {kCity,
       "CityCamera",
       true,
       5,
       7000,
       engine::CameraClearFlags::SolidColor,
       {0, 0, 0},
       {0, 0, 0},
       {"World", "Fight", "Battle"}},
      {kFight,
       "FightCamera",
       false,
       7,
       1000,
       engine::CameraClearFlags::Skybox,
       {-60, 55, -59},
       {30, 45, 0},
       {"World", "City", "Battle"}},
      {kBattle,
       "BattleCamera",
       true,
       300,
       1000,
       engine::CameraClearFlags::SolidColor,
       {0, 21.45f, 0},
       {90, 0, 0},
       {"World", "City", "Fight"}},
  };
  const auto& settings = engine::Settings::current();
  for (const auto& c : cases) {
    engine::GameObject* go = cm().getCameraObject(c.kind);
    // Stops the test here, since the following lines dereference go.
    ASSERT_NE(go, nullptr) << c.name;
    Camera* cam = cm().getCamera(c.kind);
    // The manager must hand out the very component that sits on the object, not a second camera.
    ASSERT_EQ(cam, go->GetComponent<Camera>()) << c.name;
    EXPECT_EQ(go->name(), c.name);
    // The cameras are built switched off and are kept across scene loads; ActiveCamera turns one
    // on later.
    EXPECT_FALSE(go->activeSelf()) << c.name;
    EXPECT_TRUE(go->dontDestroyOnLoad()) << c.name;
    EXPECT_EQ(cam->orthographic, c.ortho) << c.name;
    EXPECT_FLOAT_EQ(c.ortho ? cam->orthographicSize : cam->fieldOfView, c.fovOrSize) << c.name;
    EXPECT_EQ(cam->farClipPlane, c.far) << c.name;
    EXPECT_FLOAT_EQ(cam->nearClipPlane, 0.3f);
    EXPECT_EQ(cam->clearFlags, c.clear) << c.name;
    EXPECT_EQ(cam->backgroundColor, (engine::Color{0, 0, 0, 0}));
    EXPECT_FALSE(cam->allowHDR);
    expectNear(go->transform()->localPosition(), c.position);
    expectNear(go->transform()->localEulerAngles(), c.euler);
    std::vector<std::string> hidden(c.hidden.begin(), c.hidden.end());
    // The interface layers are hidden from all four cameras, on top of the scene layers in each
    // row.
    for (const char* always : {"UI", "VUI", "Hidden VUI"}) hidden.push_back(always);
    // The whole mask is compared, so a layer hidden by mistake fails as surely as one left
    // visible. GetMask also builds the expected value, so this cannot show what a name without a
    // layer does; the next test does.
    EXPECT_EQ(cam->cullingMask, ~settings.GetMask(hidden)) << c.name;
  }
  EXPECT_NE(cm().cityCamera(), nullptr);
  // Building the cameras does not make any of them active.
  EXPECT_EQ(cm().getActiveCamera(), nullptr);
  EXPECT_EQ(cm().getCamera(0), nullptr);
  EXPECT_EQ(cm().getCameraObject(9), nullptr);
  LogCapture log;
  cm().InitCameras();  // once per process
  EXPECT_EQ(log.count("the cameras exist already"), 1u);
}

// Guards against a layer name without a layer being skipped instead of standing for bit 31.
TEST_F(CameraManagerTest, MissingLayerStandsForBit31) {
  // parse returns an error text, empty on success. The layer has to be renamed before InitCameras,
  // which works out the masks.
  ASSERT_EQ(engine::Settings::current().parse(R"({"layers": {"12": "Renamed"}})"), "");
  cm().InitCameras();
  int mask = cm().getCamera(kCity)->cullingMask;
  // Bit 31 is the sign bit, so the constant is written unsigned and then cast. It must be clear
  // because the name that lost layer 12 now hides bit 31 instead.
  EXPECT_EQ(mask & static_cast<int>(0x80000000u), 0);
  EXPECT_NE(mask & (1 << 12), 0);  // "Renamed" is not hidden
  // A name that still has its layer keeps hiding that layer.
  EXPECT_EQ(mask & (1 << engine::Settings::current().NameToLayer("World")), 0);
}

// Guards against the switch order (the new camera first), the touch-UI switch not being restored, or NONE dropping the
// active camera.
TEST_F(CameraManagerTest, ActiveCameraOrderAndTouchSwitch) {
  cm().InitCameras();
  std::vector<std::string> journal;
  // The recorders are added while all four objects are off, and the journal is cleared before each
  // check, so only the switch under test is compared.
  for (int kind : {kCity, kWorld, kFight, kBattle})
    cm().getCameraObject(kind)->AddComponent<Switches>(&journal, cm().getCameraObject(kind)->name());
  cm().ActiveCamera(kCity);
  // The city camera turns the touch-UI check off while it is active; switching to the world camera
  // must turn it back on.
  EXPECT_FALSE(TouchManager::Instance().checkTouchUI);
  EXPECT_EQ(cm().getActiveCamera(), cm().getCamera(kCity));
  EXPECT_EQ(ui::Stage::inst().hitTestCamera(), cm().getCamera(kCity));
  journal.clear();
  cm().ActiveCamera(kWorld);
  // The new camera comes on before the old one goes off, so for a moment both are on. Reversing
  // this would leave a moment with no camera.
  EXPECT_EQ(journal, (std::vector<std::string>{"on WorldCamera", "off CityCamera"}));
  EXPECT_TRUE(cm().getCameraObject(kWorld)->activeSelf());
  EXPECT_FALSE(cm().getCameraObject(kCity)->activeSelf());
  EXPECT_TRUE(TouchManager::Instance().checkTouchUI);
  // Only the world camera hears touches now.
  const auto& begins = TouchManager::Instance().touchBeginCallback();
  EXPECT_EQ(begins.size(), 1u);
  // A callback is identified by its object and its method together. With the count of one above,
  // this shows that the city camera has taken its own callback out.
  EXPECT_TRUE(begins.Contains({cm().worldCamera(), &WorldCamera::TouchBegin}));
  journal.clear();
  cm().ActiveCamera(kBattle);
  EXPECT_EQ(journal, (std::vector<std::string>{"on BattleCamera", "off WorldCamera"}));
  cm().ActiveCamera(kFight);
  journal.clear();
  cm().ActiveCamera(kCity);
  EXPECT_EQ(journal, (std::vector<std::string>{"on CityCamera", "off FightCamera"}));

  // A kind without a camera turns all objects off, yet the manager and the stage keep the city
  // camera as the active one. So a non-null getActiveCamera does not mean that a camera is on.
  for (int kind : {0, 5, -1, 1000}) {
    cm().ActiveCamera(kind);
    for (int k : {kCity, kWorld, kFight, kBattle}) EXPECT_FALSE(cm().getCameraObject(k)->activeSelf()) << kind;
    EXPECT_EQ(cm().getActiveCamera(), cm().getCamera(kCity)) << kind;
    EXPECT_EQ(ui::Stage::inst().hitTestCamera(), cm().getCamera(kCity)) << kind;
  }
  // The city camera was switched off by a kind without a camera, and that too must restore the
  // check.
  EXPECT_TRUE(TouchManager::Instance().checkTouchUI);
}

// Guards against calls before InitCameras crashing or inventing cameras.
TEST_F(CameraManagerTest, CallsBeforeInitCameras) {
  LogCapture log;
  cm().ActiveCamera(kCity);
  EXPECT_EQ(log.count("InitCameras has not run"), 1u);
  EXPECT_EQ(cm().getCamera(kCity), nullptr);
  EXPECT_EQ(cm().getCameraObject(kBattle), nullptr);
  EXPECT_EQ(cm().getActiveCamera(), nullptr);
  EXPECT_FALSE(cm().GetCorners());
  // There is nothing to compare here: the two calls pass by returning without a crash.
  cm().StopCameraMove();
  cm().TouchPoint();
  // Starting from 1 proves that the call writes zeros and does not merely leave its arguments
  // alone.
  float x = 1, y = 1, z = 1;
  cm().GetPlaneCenterPoint2(x, y, z);
  EXPECT_EQ((Vector3{x, y, z}), Vector3::zero());
  cm().InitCameras();
  EXPECT_NE(cm().getCamera(kBattle), nullptr);  // before any battle was shown
  cm().GetPlaneCenterPoint2(x, y, z);
  EXPECT_EQ((Vector3{x, y, z}), Vector3::zero());  // still no active camera
}

// Guards against ground points off the plane y = 0, or a miss not giving the origin.
TEST_F(CameraManagerTest, GroundPointsThroughTheActiveCamera) {
  cm().InitCameras();
  cm().ActiveCamera(kWorld);
  // The world camera at (0, 65, 0) looks 30 degrees down at a yaw of 45: its centre ray
  // falls 0.5 per unit and meets the ground 130 units on, 130 cos 30 from the foot.
  const float reach = 130.0f * 0.8660254f * 0.7071068f;
  // reach is about 79.6. The centre pixel, the mouse and the tap all lie on the same ray, so this
  // one value serves every query below.
  expectNear(cm().GetPlaneCenterPoint(), {reach, 0, reach}, 1e-2f);
  float x, y, z;
  // The third argument, 77, must not change the result: only the pixel decides the ray.
  cm().GetPlanePoint(960, 540, 77, x, y, z);
  expectNear({x, y, z}, {reach, 0, reach}, 1e-2f);
  engine::Input::current().setMousePosition(960, 540);
  cm().GetMousePlanePoint(x, y, z);
  expectNear({x, y, z}, {reach, 0, reach}, 1e-2f);
  std::vector<Vector3> taps;
  cm().RegisterLuaCallback([&](float a, float b, float c) { taps.push_back({a, b, c}); });
  cm().TouchPoint();
  ASSERT_EQ(taps.size(), 1u);
  expectNear(taps[0], {reach, 0, reach}, 1e-2f);
  auto corners = cm().GetCorners();
  ASSERT_TRUE(corners);
  EXPECT_EQ(corners->size(), 4u);

  cm().getCameraObject(kWorld)->transform()->setEulerAngles({-30, 0, 0});  // looks up: no ground ahead
  EXPECT_EQ(cm().GetPlaneCenterPoint(), Vector3::zero());
  EXPECT_EQ(cm().GetPlanePoint({960, 540, 0}), Vector3::zero());
  EXPECT_FALSE(cm().GetCorners());
  // Here the ray's direction has no y part, so it never comes nearer to the plane from its height
  // of 65. This case must be caught apart from a ray that points away.
  cm().getCameraObject(kWorld)->transform()->setEulerAngles({0, 0, 0});  // parallel to the ground
  EXPECT_EQ(cm().GetPlaneCenterPoint(), Vector3::zero());
}

// Guards against the lock being tied to the camera, the world relays not reaching the scripts' handlers, or MoveCamera
// moving anything.
TEST_F(CameraManagerTest, LockRelaysAndMoveCamera) {
  cm().InitCameras();
  EXPECT_FALSE(cm().isLocked());
  // Locked before any camera is active, the lock must survive two switches, which shows that it
  // belongs to the manager.
  cm().LockMove();
  cm().ActiveCamera(kCity);
  cm().ActiveCamera(kWorld);
  EXPECT_TRUE(cm().isLocked());
  cm().UnlockMove();
  EXPECT_FALSE(cm().isLocked());

  std::vector<std::string> heard;
  WorldCamera* world = cm().worldCamera();
  // The exact list checked below also proves that these two calls recorded nothing.
  world->_touchBeginCallback();  // no handlers yet: skipped
  world->_scaleWorldCallBack(2);
  // The handlers are told apart by position alone, and four share one signature, so swapping two
  // would still compile. Each records its own word to expose that. The end handler adds its
  // arguments, so 2 and 3 give "end 5".
  cm().RegMoveLuaCallback([&] { heard.push_back("begin"); }, [&] { heard.push_back("down"); },
                          [&] { heard.push_back("move"); }, [&] { heard.push_back("moveBegin"); },
                          [&](float x, float y) { heard.push_back("end " + std::to_string(int(x + y))); },
                          [&](float v) { heard.push_back("scale " + std::to_string(int(v))); });
  world->_touchBeginCallback();
  world->_touchDownCallback();
  world->_touchMoveCallback();
  world->_moveBeginCallback();
  world->_moveEndCallback(2, 3);
  world->_scaleWorldCallBack(4);
  EXPECT_EQ(heard, (std::vector<std::string>{"begin", "down", "move", "moveBegin", "end 5", "scale 4"}));
  // Registering again replaces all six handlers. Empty ones silence the relays, so the count stays
  // at six.
  cm().RegMoveLuaCallback({}, {}, {}, {}, {}, {});
  world->_touchMoveCallback();
  EXPECT_EQ(heard.size(), 6u);

  Vector3 before = cm().getCameraObject(kWorld)->transform()->position();
  // The call is accepted but must leave the world camera, which is still active, where it was.
  cm().MoveCamera(0, 100, 100, 100);
  EXPECT_EQ(cm().getCameraObject(kWorld)->transform()->position(), before);
}

}  // namespace
}  // namespace vastmoor::testing
