#include <gtest/gtest.h>

#include <string>

#include "engine/GameObject.h"
#include "engine/anim/Animation.h"
#include "framework/scene/HolderPoint.h"
#include "framework/scene/test/SceneFixture.h"

namespace {

using vastmoor::testing::LogCapture;

const char* kHero = "'model/hero.ab', 'Assets/Game/Model/hero.prefab.json'";

class BaseObjectTest : public vastmoor::testing::SceneFixture {
 protected:
  BaseObjectTest() {
    writeModels();
    writeManifest({{"model/hero.ab", {}}, {"model/plain.ab", {}}});
    loadManifest();
    // A script class that counts its hooks.
    run(R"(
      Hero = BaseObject.Extend({})
      loaded, disposed = 0, 0
      function Hero:LoadComplete() loaded = loaded + 1; self.model = self.modelObject end
      function Hero:Dispose() disposed = disposed + 1; self:Dispose() end
      function Hero:Walk() self:SetAnimator('walk', 0) end)");
  }
  bool waitLoaded(int n = 1) {
    return stepUntil([&] { return eval<int>("return loaded") >= n; });
  }
};

// Guards: clips and speeds asked for before the model arrives being lost, the script class's
// LoadComplete not being reached, or a repeated SetAnimator restarting the clip.
TEST_F(BaseObjectTest, SetAnimatorBeforeTheModelArrives) {
  run(std::string("h = Hero('hero', 17, SceneType.NONE) h:Walk() h:SetAnimatorFloat('walk', 2) h:CreateObject(") +
      kHero + ")");
  EXPECT_TRUE(eval<bool>("return h.modelObject == nil"));
  ASSERT_TRUE(waitLoaded());
  EXPECT_TRUE(eval<bool>("return h.model ~= nil and h.model == h.base.modelObject"));
  EXPECT_TRUE(eval<bool>("return h._animation:IsPlaying('walk')"));
  EXPECT_FALSE(eval<bool>("return h._animation:IsPlaying('idle')"));
  EXPECT_FLOAT_EQ(eval<float>("return h._animation:GetState('walk').speed"), 2.0f);
  run("h._animation:Stop() h:Walk()");
  EXPECT_FALSE(eval<bool>("return h._animation:IsPlaying('walk')"));
  run("h:SetAnimator('idle', 0)");
  EXPECT_TRUE(eval<bool>("return h._animation:IsPlaying('idle')"));
  // The model sits at the container's origin under it, with its description's holder point.
  EXPECT_TRUE(eval<bool>("return h.modelObject.transform.parent == h.container.transform"));
  EXPECT_EQ(eval<std::string>("return h.container.name"), "hero");
  EXPECT_EQ(eval<std::string>("return h.modelObject:GetComponent('HolderPoint').holderName"), "hand");
  run("h.modelObject:GetComponent(HolderPoint).index = 5");
  EXPECT_EQ(eval<int>("return h.modelObject:GetComponent('HolderPoint').index"), 5);
  // The clip moves the model's Arm as frames pass.
  run("h:SetAnimator('walk', 0)");
  steps(3);
  EXPECT_GT(eval<float>("return h.modelObject.transform:Find('Arm').localPosition.x"), 0.0f);
  // A second model is added beside the first and is the one in use.
  run(std::string("h:CreateObject(") + kHero + ")");
  ASSERT_TRUE(waitLoaded(2));
  EXPECT_EQ(eval<int>("return h.container.transform.childCount"), 2);
  EXPECT_TRUE(eval<bool>("return h._animation:IsPlaying('walk')"));
}

// Guards: a BaseObject disposed while its model loads still instantiating the model.
TEST_F(BaseObjectTest, DisposedWhileLoadingDropsTheModel) {
  run(std::string("h = Hero('hero', 3, 0) h:CreateObject(") + kHero + ") h:Dispose()");
  EXPECT_EQ(eval<int>("return disposed"), 1);
  ASSERT_TRUE(stepUntil([&] { return abm().assets().count("model/hero.ab") != 0; }));
  steps(3);
  EXPECT_EQ(engine::GameObject::Find("hero(Clone)"), nullptr);
  EXPECT_EQ(engine::GameObject::Find("hero"), nullptr);
  EXPECT_EQ(eval<int>("return loaded"), 0);
  EXPECT_FALSE(vastmoor::SceneUIManager::Instance().Has("BaseObject3"));
  EXPECT_TRUE(eval<bool>("return h._isDisposed"));
}

// Guards: a newer CreateObject not superseding an older one still pending.
TEST_F(BaseObjectTest, NewerRequestSupersedesThePendingOne) {
  run(std::string("h = Hero('hero', 4, 0) h:CreateObject(") + kHero +
      ") h:CreateObject('model/plain.ab', 'Assets/Game/Model/plain.prefab.json')");
  ASSERT_TRUE(waitLoaded());
  steps(5);
  EXPECT_EQ(eval<int>("return loaded"), 1);
  EXPECT_EQ(eval<std::string>("return h.modelObject.name"), "plain(Clone)");
  EXPECT_TRUE(eval<bool>("return h._animation == nil"));
}

// Guards: any use of a disposed BaseObject touching freed objects instead of a clear error.
TEST_F(BaseObjectTest, UseAfterDisposeRaises) {
  run("b = BaseObject('box', 9, 0) b:Dispose() b:Dispose()");
  for (const char* use :
       {"b:SetPosition(1, 2, 3)", "b:GetPosition()", "b:SetScale(2)", "b:SetScale(1, 2, 3)",
        "b:CreateObject('model/plain.ab', 'x')", "b:SetAnimator('walk', 0)", "b:LookAt(Engine.Vector3(1, 0, 0))",
        "b:TweenMove(1, 2, 3, 1, 0, nil)", "b:UpdateUIPosition()", "return b.container", "b:SetLayer(3)"}) {
    EXPECT_NE(errorOf(use).find("BaseObject 'box' (uid 9) was disposed"), std::string::npos) << use;
  }
  // A container destroyed by someone else is reported too.
  run("c = BaseObject('crate', 10, 0) Engine.Object.DestroyImmediate(c.container)");
  EXPECT_NE(errorOf("c:SetPosition(0, 0, 0)").find("lost its container"), std::string::npos);
}

// Guards: a duplicate uid being accepted (two labels under one key) or leaving a stray
// container behind; a freed uid not being usable again.
TEST_F(BaseObjectTest, DuplicateUidIsRefused) {
  run("a = BaseObject('first', 7, 0)");
  EXPECT_NE(errorOf("b = BaseObject('second', 7, 0)").find("uid 7 is already in use"), std::string::npos);
  EXPECT_EQ(engine::GameObject::Find("second"), nullptr);
  run("a:Dispose() b = BaseObject('second', 7, 0)");
  EXPECT_TRUE(vastmoor::SceneUIManager::Instance().Has("BaseObject7"));
  // Collected without Dispose, an object gives its key back.
  run("b = nil collectgarbage() collectgarbage()");
  EXPECT_FALSE(vastmoor::SceneUIManager::Instance().Has("BaseObject7"));
  run("SceneUIManager.ApplyAll()");
}

// Guards: a model asked from a missing bundle calling back or breaking the object, and a
// speed for a clip the model lacks not being the error the scripts are told of.
TEST_F(BaseObjectTest, MissingModelsAndMissingClips) {
  LogCapture log;
  run("m = Hero('lost', 11, 0) m:CreateObject('model/none.ab', 'Assets/x.prefab.json')");
  steps(10);
  EXPECT_EQ(eval<int>("return loaded"), 0);
  EXPECT_TRUE(eval<bool>("return m.modelObject == nil"));
  run("m:SetPosition(1, 0, 0)");
  EXPECT_FLOAT_EQ(eval<float>("return m:GetPosition().x"), 1.0f);
  // An asset that is not an object template is reported, not instantiated.
  run("m:CreateObject('model/hero.ab', 'Assets/Game/Model/hero_mount0.txt')");
  ASSERT_TRUE(stepUntil([&] { return log.count("is not an object template") == 1; }));
  EXPECT_TRUE(eval<bool>("return m.modelObject == nil"));
  // A speed for a clip the model lacks: LoadComplete is not called...
  run(std::string("s = Hero('slow', 12, 0) s:SetAnimatorFloat('fly', 2) s:CreateObject(") + kHero + ")");
  ASSERT_TRUE(stepUntil([&] { return eval<bool>("return s.base.modelObject ~= nil"); }));
  EXPECT_EQ(eval<int>("return loaded"), 0);
  EXPECT_EQ(log.count("has no clip \"fly\""), 1u);
  // ...and once the model is there it is an error at once.
  run(std::string("t = Hero('quick', 13, 0) t:CreateObject(") + kHero + ")");
  ASSERT_TRUE(waitLoaded());
  EXPECT_NE(errorOf("t:SetAnimatorFloat('fly', 2)").find("the model has no clip \"fly\""), std::string::npos);
}

// Guards: moves, turns, scales and layers not reaching the container (and the model root
// only, not its children); LookAt not facing the point.
TEST_F(BaseObjectTest, TransformsAndLayers) {
  run(std::string("h = Hero('hero', 21, 0) h:CreateObject(") + kHero + ")");
  ASSERT_TRUE(waitLoaded());
  run("h:SetPosition(1, 2, 3) h:SetRotation(0, 90, 0) h:SetScale(2)");
  EXPECT_FLOAT_EQ(eval<float>("return h:GetPosition().z"), 3.0f);
  EXPECT_NEAR(eval<float>("return h:GetRotation().y"), 90.0f, 1e-3f);
  EXPECT_FLOAT_EQ(eval<float>("return h:GetScale().y"), 2.0f);
  run("h:SetScale(1, 2, 3)");
  EXPECT_FLOAT_EQ(eval<float>("return h:GetScale().z"), 3.0f);
  EXPECT_EQ(eval<int>("return h.modelObject.layer"), 0);  // the template's 3 gives way to _layer
  run("h:SetLayer(8)");
  EXPECT_EQ(eval<int>("return h.container.layer"), 8);
  EXPECT_EQ(eval<int>("return h.modelObject.layer"), 8);
  EXPECT_EQ(eval<int>("return h.modelObject.transform:Find('Arm').gameObject.layer"), 5);
  run("h:SetPosition(0, 0, 0) h:LookAt(Engine.Vector3(10, 0, 0))");
  EXPECT_NEAR(eval<float>("return h.container.transform.forward.x"), 1.0f, 1e-4f);
  // The mount table of the model's MountData made its point.
  steps(1);
  EXPECT_TRUE(eval<bool>("return h.modelObject.transform:Find('mountPoint0') ~= nil"));
}

// Guards: the label not centred on the projected point (its left edge 50 units left for a
// 100-wide label, its top edge on the point, y flipped), SceneUIManager not reaching the
// object's placement, or the tween move not placing the label and calling back.
TEST_F(BaseObjectTest, LabelFollowsTheObject) {
  auto& cm = vastmoor::CameraManager::Instance();
  cm.ActiveCamera(static_cast<int>(vastmoor::SceneType::WORLD));
  engine::Camera* cam = cm.getCamera(static_cast<int>(vastmoor::SceneType::WORLD));
  auto expectAt = [&](engine::Vector3 above) {
    engine::Vector3 s = cam->WorldToScreenPoint(above);
    EXPECT_NEAR(eval<float>("return label.x"), s.x - 50.0f, 1e-2f);
    EXPECT_NEAR(eval<float>("return label.y"), 1080.0f - s.y, 1e-2f);
  };
  run(R"(
    o = BaseObject('flag', 31, SceneType.NONE)
    o:UpdateUIPosition()
    label = UI.GObject.New()
    label:SetSize(100, 20)
    o:SetPosition(79.674, 0, 79.674)
    o:SetUIObject(label, 7, 0)
    o:UpdateUIPosition())");
  expectAt({79.674f, 0, 79.674f});
  run("o:SetUIObject(label, 0, 1) o:SetPosition(80, 0, 79) SceneUIManager.ApplyAll()");
  expectAt({80, 1, 79});
  run("o:TweenMove(81, 0, 79, 0.1, 1, function() moved = true end)");
  ASSERT_TRUE(stepUntil([&] { return eval<bool>("return moved == true"); }, 60));
  EXPECT_FLOAT_EQ(eval<float>("return o:GetPosition().x"), 81.0f);
  expectAt({81, 1, 79});
  EXPECT_NE(errorOf("o:TweenMove(0, 0, 0, 1, 99, nil)").find("ease must be 0 to 35"), std::string::npos);
  // A tween cut short by Dispose calls nobody back.
  run("o:TweenMove(3, 0, 10, 0.1, 1, function() late = true end) o:Dispose()");
  steps(10);
  EXPECT_FALSE(eval<bool>("return late == true"));
}

// Guards: a raising script hook unwinding through the load, or Dispose running the script's
// hook more than once.
TEST_F(BaseObjectTest, RaisingHooksAreLoggedAndDisposeRunsOnce) {
  run(std::string(R"(
    Bad = BaseObject.Extend()
    function Bad:LoadComplete() error('hook failed') end
    b = Bad('bad', 41, 0) b:CreateObject()") +
      kHero + ")");
  ASSERT_TRUE(stepUntil([&] { return eval<bool>("return b.modelObject ~= nil"); }));
  run("h = Hero('hero', 42, 0) h:Dispose() h:Dispose()");
  EXPECT_EQ(eval<int>("return disposed"), 1);
  EXPECT_NE(errorOf("BaseObject.Extend(5)").find("must be a table or nil"), std::string::npos);
}

}  // namespace

namespace {

// Guards: the scripts not reaching the clip-list component's states, modes and cross-fade.
TEST_F(BaseObjectTest, AnimationComponentFromScripts) {
  run(std::string("h = Hero('hero', 51, 0) h:CreateObject(") + kHero + ")");
  ASSERT_TRUE(waitLoaded());
  run(R"(
    a = h._animation
    ok = a:Play('walk', Engine.PlayMode.StopAll)
    s = a:GetState('walk')
    s.normalizedTime = 0.5
    s.wrapMode = Engine.WrapMode.PingPong
    a:Sample()
    faded = a:CrossFade('idle', 0.2)
    missing = a:Play('fly'))");
  EXPECT_TRUE(eval<bool>("return ok and faded and not missing"));
  EXPECT_EQ(eval<int>("return a:GetClipCount()"), 2);
  EXPECT_FLOAT_EQ(eval<float>("return s.time"), 0.5f);
  EXPECT_NEAR(eval<float>("return h.modelObject.transform:Find('Arm').localPosition.x"), 0.5f, 1e-5f);
  EXPECT_EQ(eval<std::string>("return s.clip.name"), "walk");
  EXPECT_FLOAT_EQ(eval<float>("return s.clip.length"), 1.0f);
  steps(8);
  EXPECT_FALSE(eval<bool>("return a:IsPlaying('walk')"));
  EXPECT_TRUE(eval<bool>("return a:IsPlaying('idle') and a.isPlaying"));
  run("a:Stop()");
  EXPECT_FALSE(eval<bool>("return a.isPlaying"));
}

}  // namespace
