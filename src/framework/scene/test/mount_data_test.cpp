#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/assets/TextAsset.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/scene/MountData.h"
#include "framework/scene/SceneUIManager.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/LuaChunks.h"
#include "luabind/State.h"

namespace {

using vastmoor::MountData;
using vastmoor::testing::LogCapture;

engine::Bytes bytes(const std::string& s) { return engine::Bytes(s.begin(), s.end()); }

// Ten samples of walk, sample i at x = i; two of run.
std::string table() {
  std::string t;
  for (int i = 0; i < 10; ++i)
    t += (i ? "\n" : "") + std::string("walk:") + std::to_string(i * 0.1) + ":(" + std::to_string(i) +
         ",0,0):(0,0,0,1):(1,1,1)";
  return t + "\nrun:0:(0,5,0):(0,0.7071068,0,0.7071068):(2,2,2)";
}

class MountDataTest : public ::testing::Test, protected vastmoor::testing::LuaChunks {
 protected:
  MountDataTest() : LuaChunks(lua) {
    vastmoor::OpenLuaApi(lua);
    good = std::make_unique<engine::TextAsset>("mount0", bytes(table()));
    obj = engine::GameObject::Create("horse");
    mount = obj->AddComponent<MountData>();
    mount->mountTexts.emplace_back(good.get());
    eng.step();  // Start
  }
  float x() const { return mount->mountPoints.at(0)->localPosition().x; }

  engine::Engine eng;
  luabind::State lua;
  std::unique_ptr<engine::TextAsset> good;
  engine::GameObject* obj;
  MountData* mount;
};

// Guards: the sample index taken from the wrong phase (with maxTime 1 and 10 samples, time
// 0.95 shows sample 9 and 1.02 sample 0), or the negative start time not holding sample 0.
TEST_F(MountDataTest, SampleFollowsThePhase) {
  ASSERT_EQ(mount->mountPoints.size(), 1u);
  EXPECT_EQ(mount->mountPoints[0]->gameObject()->name(), "mountPoint0");
  EXPECT_EQ(mount->mountPoints[0]->parent(), obj->transform());
  ASSERT_EQ(mount->dic.at("0walk").size(), 10u);
  EXPECT_FLOAT_EQ(mount->dic.at("0walk")[3].time, 0.3f);
  struct Case {
    float before, dt, wantX;
  } cases[] = {{0.9f, 0.05f, 9.0f}, {1.0f, 0.02f, 0.0f}, {0.4f, 0.1f, 5.0f}, {2.35f, 0.0f, 3.0f}};
  mount->setNowAnimation("walk", 1.0f);
  for (const auto& c : cases) {
    mount->time = c.before;
    mount->Advance(c.dt);
    EXPECT_FLOAT_EQ(x(), c.wantX) << c.before << " + " << c.dt;
  }
  mount->setNowAnimation("walk", 1.0f);
  EXPECT_FLOAT_EQ(mount->time, -0.058333334f);
  mount->time = -0.058333334f;
  mount->Advance(0.05f);
  EXPECT_FLOAT_EQ(x(), 0.0f);
  mount->setNowAnimation("run", 0.5f);
  mount->Advance(0.1f);
  EXPECT_FLOAT_EQ(mount->mountPoints[0]->localPosition().y, 5.0f);
  EXPECT_FLOAT_EQ(mount->mountPoints[0]->localScale().z, 2.0f);
  // An animation the table lacks, or none, moves nothing.
  mount->setNowAnimation("fly", 1.0f);
  mount->Advance(0.5f);
  EXPECT_FLOAT_EQ(mount->mountPoints[0]->localPosition().y, 5.0f);
  mount->setNowAnimation("walk", 0.0f);
  mount->Advance(0.5f);  // no length: nothing to show, and no crash
}

// Guards: malformed mount lines (a trailing empty line, a CR before the LF, missing fields,
// short vectors, bad numbers) read as garbage instead of an error naming the line.
TEST_F(MountDataTest, MalformedLinesAreRefused) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"walk:0:(0,0,0):(0,0,0,1):(1,1,1)\n", "line 2: needs 5 fields"},
      {"walk:0:(0,0,0):(0,0,0,1):(1,1,1)\r\nwalk:0:(0,0,0):(0,0,0,1):(1,1,1)", "line 1"},
      {"walk:0:(0,0,0):(0,0,0,1)", "needs 5 fields separated by ':', has 4"},
      {"walk:0:(0,0):(0,0,0,1):(1,1,1)", "needs 3 numbers"},
      {"walk:0:(0,0,0):(0,0,1):(1,1,1)", "needs 4 numbers"},
      {"walk:x:(0,0,0):(0,0,0,1):(1,1,1)", "\"x\" is not a number"},
      {"walk:0:0,0,0:(0,0,0,1):(1,1,1)", "is not written (x,y,z)"},
      {"walk:0:(0,a,0):(0,0,0,1):(1,1,1)", "\"a\" is not a number"},
      {"", "line 1: needs 5 fields"},
  };
  for (const auto& c : cases) {
    try {
      MountData::Parse(c.text, "t");
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << e.what();
    }
  }
  // On a model, the bad table is reported and skipped; the good one still works.
  LogCapture log;
  engine::TextAsset bad("broken", bytes("walk:0:(0,0,0):(0,0,0,1):(1,1,1)\n"));
  auto* other = engine::GameObject::Create("camel");
  auto* m = other->AddComponent<MountData>();
  m->mountTexts.emplace_back(&bad);
  m->mountTexts.emplace_back(good.get());
  eng.step();
  EXPECT_EQ(log.count("mount table 0 (broken) line 2"), 1u);
  EXPECT_EQ(m->mountPoints.size(), 2u);
  EXPECT_EQ(m->dic.count("0walk"), 0u);
  EXPECT_EQ(m->dic.at("1walk").size(), 10u);
}

// Guards: the scripts not reaching the mount component, its samples or its animation switch.
TEST_F(MountDataTest, ScriptsReadAndDriveIt) {
  run(R"(
    local horse = Engine.GameObject.Find('horse')
    m = horse:GetComponent('MountData')
    m:setNowAnimation('walk', 1)
    m.time = 0.9
  )");
  eng.step();
  EXPECT_FLOAT_EQ(x(), 9.0f);  // 0.9 + one frame of 1/30 s
  EXPECT_EQ(eval<std::string>("return m.nowAnimation"), "walk");
  EXPECT_EQ(eval<int>("return #m.dic['0walk']"), 10);
  EXPECT_FLOAT_EQ(eval<float>("return m.dic['0run'][1].r.y"), 0.7071068f);
  EXPECT_EQ(eval<std::string>("return m.mountPoints[1].gameObject.name"), "mountPoint0");
  EXPECT_EQ(eval<std::string>("local d = mData() d.animationName = 'x' return d.animationName"), "x");
}

// Guards: SceneUIManager accepting a duplicate key from the scripts, or a callback that
// unregisters others during ApplyAll running them anyway.
TEST(SceneUIManagerLua, RegisterUnregisterApply) {
  engine::Engine eng;
  luabind::State lua;
  vastmoor::OpenLuaApi(lua);
  vastmoor::testing::LuaChunks chunks(lua);
  vastmoor::SceneUIManager::Instance().ResetForTests();
  chunks.run(R"(
    order = {}
    SceneUIManager.Register('a', function() order[#order + 1] = 'a'; SceneUIManager.Unregister('b') end)
    SceneUIManager.Register('b', function() order[#order + 1] = 'b' end)
    SceneUIManager.Instance:Register('c', function() order[#order + 1] = 'c' end)
    SceneUIManager.ApplyAll())");
  EXPECT_EQ(chunks.eval<std::string>("return table.concat(order, ',')"), "a,c");
  EXPECT_NE(chunks.errorOf("SceneUIManager.Register('a', function() end)").find("has already been added"),
            std::string::npos);
  vastmoor::SceneUIManager::Instance().ResetForTests();
}

}  // namespace
