#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/anim/AnimatorHooks.h"
#include "framework/anim/test/AnimFixture.h"
#include "framework/luaapi/FunctionUtilHooks.h"
#include "luabind/Log.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;

class AnimLuaTest : public AnimFixture {
 protected:
  AnimLuaTest() {
    luabind::setErrorLogger([this](std::string_view m) { luaErrors.emplace_back(m); });
  }
  ~AnimLuaTest() override {
    luabind::setErrorLogger(nullptr);
    FunctionUtilHooks::reset();
  }
  bool check(const std::string& condition) { return eval<bool>("return " + condition); }
  // The scripts' way to make a unit: the classes by name and by class table.
  void luaUnit() {
    run(R"(
      go = Engine.GameObject('soldier')
      go:SetActive(false)
      go:AddComponent('MeshRenderer')
      recv = go:AddComponent('AnimationEventRecv')
      unit = go:AddComponent(AnimationControl)
      unit.animationCfg = 'soldier'
      go:SetActive(true)
    )");
    ASSERT_TRUE(stepUntil([&] { return check("unit._animationData ~= nil"); }, 2000));
    steps(1);
    renderer = eval<engine::MeshRenderer*>("return go:GetComponent('MeshRenderer')");
    ASSERT_NE(renderer, nullptr);
  }

  std::vector<std::string> luaErrors;
};

// Guards against the scripts' calls not reaching AnimationControl (by name and by id), an unknown action id
// passing silently, or the records the scripts build not reading back.
TEST_F(AnimLuaTest, ScriptsPlayClipsByNameAndId) {
  luaUnit();
  run(R"(
    local a, b = ActIdToName.New(), ActIdToName.New()
    a.id, a.act, a.nextAct = 1, 'attack', 'walk'
    b.id, b.act = 2, 'idle'
    AnimationDataManager.SetActIdToNames({a, b})
    speed0 = unit:GetSpeed()
    unit:ChangeAnimation(1, 99, 0, false)
  )");
  EXPECT_TRUE(check("speed0 == 0 and unit._nextAnimation == 'walk' and not unit.isLoop and unit.maxTime == 1.5"));
  EXPECT_TRUE(check("AnimationDataManager.Instance:GetActIdToName(2).act == 'idle'"));
  EXPECT_TRUE(check("AnimationDataManager.GetActIdToName(5) == nil"));
  EXPECT_EQ(prop("_AnimStart"), 2.0f);
  EXPECT_THAT(errorOf("unit:ChangeAnimation(42, 1, 0, false)"), HasSubstr("no action id 42"));
  run("unit:ChangeAnimation('idle', nil, 0, true) unit:ChangeSpeed(2)");
  EXPECT_TRUE(check("unit.isBlend and unit.isLoop and unit:GetSpeed() == 2 and unit.blendSpeed == 3"));
  EXPECT_EQ(prop("_OldAnimStart"), 2.0f);
  run("unit:ChangeAnimation('nothing', 'idle', 0, false)");
  EXPECT_EQ(prop("_AnimStart"), 0.0f);
  EXPECT_TRUE(check("unit._animationData.stand.startNum == 5 and unit._animationData.stand.isLoop"));
  EXPECT_TRUE(check("unit._AnimOff == Engine.Shader.PropertyToID('_AnimOff') and unit._Blend ~= unit._Speed"));
  run("unit:Frezz()");
  EXPECT_TRUE(check("unit.isFrezz"));
  run("unit:Resume()");
  EXPECT_TRUE(check("not unit.isFrezz"));
}

// Guards against script receivers not hearing events, a raising receiver unwinding into the frame, or a
// duplicate event name replacing the first instead of raising.
TEST_F(AnimLuaTest, ScriptsReceiveEventsByNameAndNumber) {
  luaUnit();
  run(R"(
    got = {}
    recv:SetLuaCallback(function(n)
      got[#got + 1] = n
      if n == 'boom' then error('receiver failed') end
    end)
    recv:SetLuaIntCallback(function(id) got[#got + 1] = id end)
    recv:AddEvent('idle', 'step', 0.2, 0)
    recv:AddEvent('idle', 'boom', 0.3, 0)
    recv:AddEvent('idle', 'hit', 0.5, 7)
    unit:ChangeAnimation('idle', '', 0, false)
  )");
  EXPECT_THAT(errorOf("recv:AddEvent('idle', 'step', 0.9, 0)"), HasSubstr("already has an event \"step\""));
  EXPECT_TRUE(check("recv.eventList.idle.step.time > 0.19 and recv.eventList.idle.step.time < 0.21"));
  steps(10);  // 0.625 s
  EXPECT_TRUE(check("#got == 3 and got[1] == 'step' and got[2] == 'boom' and got[3] == 7"));
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("receiver failed"));
  run("recv:AnimationEvent('byhand') recv:AnimationEvent(12)");
  EXPECT_TRUE(check("got[4] == 'byhand' and got[5] == 12"));
  run("recv:Update()");
  EXPECT_TRUE(check("recv._curTime > 0.68 and recv._animation == 'idle' and recv._maxTime == 1"));
}

// Guards against a unit template's clip table name being lost on the way from its description, so that
// instantiated units never get their table.
TEST_F(AnimLuaTest, TemplatesNameTheirClipTable) {
  writeBundle("model/soldier.ab", {{"Assets/Game/Model/soldier.prefab.json", engine::AssetType::Prefab,
                                    R"({"format": 1, "root": {"name": "soldier", "components": [
                  {"type": "MeshRenderer"}, {"type": "AnimationEventRecv"},
                  {"type": "AnimationControl", "fields": {"animationCfg": "soldier", "prefixName": "sd_", "blendSpeed": 6}}]}})"}});
  run(R"(
    ABManager.LoadSingleObject('model/soldier.ab', 'Assets/Game/Model/soldier.prefab.json', function(p)
      unit = p:Instantiate():GetComponent('AnimationControl')
    end)
  )");
  ASSERT_TRUE(stepUntil([&] { return check("unit ~= nil and unit._animationData ~= nil"); }, 2000));
  EXPECT_TRUE(check("unit.prefixName == 'sd_' and unit.blendSpeed == 6 and unit.animationCfg == 'soldier'"));
  steps(1);
  run("unit:ChangeAnimation('idle', nil, 0, true)");
  steps(2);  // 0.75 after two frames of 1/16 s at 6 per second
  EXPECT_TRUE(check("unit.isBlend"));
  steps(1);
  EXPECT_TRUE(check("not unit.isBlend"));
}

// Guards against a cached table being loaded again, or a bad table reaching the scripts' callback.
TEST_F(AnimLuaTest, ScriptsLoadClipTables) {
  run(R"(
    calls = 0
    AnimationDataManager.LoadAnimationConfig('soldier', function(t) calls = calls + 1; idleEnd = t.idle.endNum end)
    AnimationDataManager.Instance:LoadAnimationConfig('broken_number', function() calls = calls + 100 end)
  )");
  LogCapture log;
  ASSERT_TRUE(stepUntil([&] { return check("calls >= 1") && log.count("broken_number") > 0; }, 2000));
  steps(3);
  EXPECT_TRUE(check("calls == 1 and idleEnd == 1"));
  run("AnimationDataManager.LoadAnimationConfig('soldier', function(t) calls = calls + 1 end)");
  EXPECT_TRUE(check("calls == 2"));  // from the cache, at once
  run("AnimationDataManager.SetDefaultAbName('model/other.ab')");
  EXPECT_EQ(AnimationDataManager::Instance()._abName, "model/other.ab");
}

// A unit with an Animator whose controller (from "model/unit.ab") switches idle to attack on "State".
class AnimatorLuaTest : public AnimLuaTest {
 protected:
  AnimatorLuaTest() {
    const std::string controller = R"({"parameters": {"State": 1}, "states": [
        {"name": "idle", "clip": {"$asset": "Assets/Game/Anim/unit_idle.anim.json"}},
        {"name": "attack", "clip": {"$asset": "Assets/Game/Anim/unit_attack.anim.json"}}],
      "transitions": [{"from": "idle", "to": "attack",
        "conditions": [{"parameter": "State", "mode": "Equals", "threshold": 3001}]}]})";
    writeBundle("model/unit.ab",
                {{"Assets/Game/Anim/unit.controller.json", engine::AssetType::AnimatorController, controller},
                 {"Assets/Game/Anim/unit_idle.anim.json", engine::AssetType::AnimationClip,
                  R"({"name": "unit_idle", "length": 1, "wrapMode": "Loop"})"},
                 {"Assets/Game/Anim/unit_attack.anim.json", engine::AssetType::AnimationClip,
                  R"({"name": "unit_attack", "length": 0.5})"},
                 {"Assets/Game/Anim/unit_hold.anim.json", engine::AssetType::AnimationClip,
                  R"({"name": "unit_hold", "length": 2, "wrapMode": "Loop"})"}});
    InstallAnimatorHooks();
    run(R"(
      go = Engine.GameObject('unit')
      anim = go:AddComponent('Animator')
      ABManager.LoadSingleObject('model/unit.ab', 'Assets/Game/Anim/unit.controller.json', function(c)
        anim.runtimeAnimatorController = c
      end)
      ABManager.LoadSingleObject('model/unit.ab', 'Assets/Game/Anim/unit_hold.anim.json', function(c) hold = c end)
    )");
    EXPECT_TRUE(stepUntil([&] { return check("anim.runtimeAnimatorController ~= nil and hold ~= nil"); }, 2000));
  }
};

// Guards against FunctionUtil's animator calls not reaching the engine's state machine: the integer parameter
// switching the state, and the override controller going in with the default clip standing in for the entry.
TEST_F(AnimatorLuaTest, FunctionUtilDrivesTheAnimator) {
  EXPECT_TRUE(check("anim.currentState == 'idle' and anim:GetInteger('State') == 1"));
  run("FunctionUtil.SetAnimatorInteger(anim, 'State', 3001)");
  steps(1);
  EXPECT_TRUE(check("anim.currentState == 'attack'"));
  EXPECT_THAT(errorOf("FunctionUtil.SetAnimatorInteger(go.transform, 'State', 1)"), HasSubstr("not an animator"));
  run("FunctionUtil.ChangeDefaultAnimationClip(anim, 'nomatch', 'attack')");
  EXPECT_TRUE(check("anim.runtimeAnimatorController.runtimeAnimatorController ~= nil"));
  EXPECT_TRUE(check("anim.runtimeAnimatorController:GetOverride('unit_attack') == nil"));
  run("FunctionUtil.ChangeDefaultAnimationClip(anim, 'idle', 'attack')");
  EXPECT_TRUE(check("anim.runtimeAnimatorController:GetOverride('unit_attack').name == 'unit_idle'"));
  EXPECT_TRUE(check(R"((function()
    local names = {}
    for _, c in ipairs(anim.runtimeAnimatorController.animationClips) do names[#names + 1] = c.name end
    return table.concat(names, ',') == 'unit_idle'
  end)())"));
  EXPECT_TRUE(check("anim.currentState == 'attack'"));
}

// Guards against the director's events not reaching the scripts' handlers through FunctionUtil, type 3 adding
// one, or a raising handler unwinding into the director.
TEST_F(AnimatorLuaTest, DirectorHandlersFromScripts) {
  run(R"(
    tl = Engine.GameObject('timeline'):AddComponent('PlayableDirector')
    tl.playOnAwake = false
    tl.duration = 0.25
    got = {}
    for type = 0, 3 do
      FunctionUtil.SetPlayableDirectorHandler(tl, function(d)
        got[#got + 1] = type
        if type == 2 then error('paused handler failed') end
        assert(d == tl)
      end, type)
    end
    tl:Play()
    tl:Pause()
    tl:Resume()
  )");
  steps(8);
  EXPECT_TRUE(check("table.concat(got, ',') == '1,2,1,0'"));
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("paused handler failed"));
  EXPECT_TRUE(check("tl.state == Engine.PlayState.Paused and tl.time == 0"));
  EXPECT_THAT(errorOf("FunctionUtil.SetPlayableDirectorHandler(anim, function() end, 0)"),
              HasSubstr("not a timeline director"));
}

// Guards against BackToIdleState missing the exit of its state, or overwriting a "State" that something else
// changed already.
TEST_F(AnimLuaTest, BackToIdleStateResetsOnlyItsOwnValue) {
  const std::string controller = R"({"parameters": {"State": 1}, "states": [
      {"name": "idle"},
      {"name": "move", "behaviours": [{"type": "BackToIdleState", "state": 3011, "targetState": 1}]},
      {"name": "attack"}],
    "transitions": [
      {"from": "idle", "to": "move", "conditions": [{"parameter": "State", "mode": "Equals", "threshold": 3011}]},
      {"from": "move", "to": "attack", "conditions": [{"parameter": "State", "mode": "Equals", "threshold": 3001}]},
      {"from": "move", "to": "idle", "exitTime": 0}]})";
  writeBundle("model/move.ab",
              {{"Assets/Game/Anim/move.controller.json", engine::AssetType::AnimatorController, controller}});
  InstallAnimatorHooks();
  run(R"(
    anim = Engine.GameObject('mover'):AddComponent('Animator')
    ABManager.LoadSingleObject('model/move.ab', 'Assets/Game/Anim/move.controller.json', function(c)
      anim.runtimeAnimatorController = c
    end)
  )");
  ASSERT_TRUE(stepUntil([&] { return check("anim.runtimeAnimatorController ~= nil"); }, 2000));
  run("FunctionUtil.SetAnimatorInteger(anim, 'State', 3011)");
  steps(1);
  EXPECT_TRUE(check("anim.currentState == 'move' and anim:GetInteger('State') == 3011"));
  steps(1);  // the exit-time transition leaves move while State is still 3011
  EXPECT_TRUE(check("anim.currentState == 'idle' and anim:GetInteger('State') == 1"));
  run("anim:Play('move') FunctionUtil.SetAnimatorInteger(anim, 'State', 3001)");
  steps(1);
  EXPECT_TRUE(check("anim.currentState == 'attack' and anim:GetInteger('State') == 3001"));
}

}  // namespace
}  // namespace vastmoor::testing
