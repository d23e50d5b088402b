#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/Log.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/pack/BundlePacker.h"
#include "engine/assets/pack/PackFiles.h"
#include "engine/assets/test/assets_test_support.h"
#include "engine/assets/test/gltf_skin_writer.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"
#include "luabind/Log.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;

class SkinLua : public LuaExportTest {
 protected:
  SkinLua() {
    logId_ = engine::Log::subscribe([this](const std::string& text, const std::string&, engine::LogType type) {
      if (type != engine::LogType::Log) errors.push_back(text);
    });
    luabind::setErrorLogger([this](std::string_view m) { errors.emplace_back(m); });
  }
  ~SkinLua() override {
    luabind::setErrorLogger(nullptr);
    engine::Log::unsubscribe(logId_);
  }
  // The skinned figure model packed as a user packs it, its bundle handed to the scripts.
  void packFigure() {
    engine::packfiles::write(src.path / "models/figure.gltf", assetstest::gltfFigure());
    src.write("bundles.json", R"({"format": 1, "bundles": [{"name": "model/figure.ab", "assets": ["models/*"]}]})");
    engine::BundlePacker::pack(src.path.string(), out.path.string(), {});
    engine::AssetBundle* b = engine::AssetBundle::LoadFromFile(out.file("model/figure.ab"));
    ASSERT_NE(b, nullptr);
    lua.setGlobal("bundle", b);
  }

  assetstest::UnloadAll cleanup;
  assetstest::ScratchDir src{"skinlua"}, out{"skinluaout"};
  std::vector<std::string> errors;

 private:
  int logId_ = 0;
};

// Guards against the skeletal-animation component not reaching the scripts: the template's component found by name,
// clips played and cross-faded from Lua, its listeners called with the entry and the event's values, and a raising
// listener logged while the component goes on.
TEST_F(SkinLua, ScriptsPlayTheModelsClipsAndHearItsEvents) {
  ASSERT_NO_FATAL_FAILURE(packFigure());
  run(R"(
    fig = bundle:LoadAsset("Assets/Game/models/figure.gltf#prefab"):Instantiate()
    anim = fig:GetComponent("SkeletonAnimation")
    skin = fig.transform:Find("Body"):GetComponent(Engine.SkinnedMeshRenderer)
    arm = fig.transform:Find("Root/Arm")
    heard = {}
    local state = anim.AnimationState
    state.Start = function(e) heard[#heard + 1] = "start " .. e.AnimationName end
    state.Complete = function(e)
      heard[#heard + 1] = "complete " .. e.AnimationName .. " " .. e.TrackIndex
      error("a raising listener")
    end
    state.Event = function(e, ev)
      heard[#heard + 1] = string.format("event %s %d %.2f %s %s", ev.Name, ev.Int, ev.Float, ev.String, ev.Data.Name)
    end
    state:SetMix("bend", "still", 0.5)
    entry = state:SetAnimation(0, "bend", false)
  )");
  EXPECT_TRUE(eval<bool>("return anim ~= nil and skin ~= nil and #skin.bones == 2 and skin.rootBone == fig.transform:Find('Root')"));
  EXPECT_TRUE(eval<bool>("return entry.AnimationName == 'bend' and entry.AnimationEnd == 1 and anim.AnimationName == 'bend'"));
  engine.setHeadlessStep(0.25);
  for (int i = 0; i < 4; ++i) engine.step();  // to 1 s: the event at 0.5, the end at 1
  EXPECT_TRUE(eval<bool>("return #heard == 3 and heard[1] == 'start bend'")) << eval<std::string>("return table.concat(heard, '|')");
  EXPECT_EQ(eval<std::string>("return heard[2]"), "event Swing 2 0.25 up Swing");
  EXPECT_EQ(eval<std::string>("return heard[3]"), "complete bend 0");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("a raising listener"));
  EXPECT_NEAR(eval<float>("return arm.localEulerAngles.z"), 270.0f, 1e-2f);
  // The cross-fade to "still" goes half way in a quarter second, then all the way.
  run("anim.AnimationState:SetAnimation(0, 'still', true)");
  engine.step();
  EXPECT_NEAR(eval<float>("return arm.localEulerAngles.z"), 315.0f, 1e-2f);
  engine.step();
  EXPECT_NEAR(eval<float>("return arm.localEulerAngles.z % 360"), 0.0f, 1e-2f);
  // An unknown clip: nil and one error line, nothing changes.
  errors.clear();
  EXPECT_TRUE(eval<bool>("return anim.AnimationState:SetAnimation(0, 'fly', true) == nil and anim.AnimationName == 'still'"));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("no animation \"fly\""));
  // The entry that ended is gone for the scripts, not a dangling pointer.
  engine.step();
  EXPECT_TRUE(eval<bool>("return entry == nil or not pcall(function() return entry.AnimationName end)"));
  // Set by name, and queued.
  run(R"(
    anim.loop = true
    anim.AnimationName = "bend"
    queued = anim.state:AddAnimation(0, "still", false, 0.5)
  )");
  EXPECT_TRUE(eval<bool>("return queued.Delay == 0.5 and anim.state:GetCurrent(0).Loop"));
  engine.step();
  engine.step();
  EXPECT_EQ(eval<std::string>("return anim.AnimationName"), "still");
  // The state and its entries go with the component, not with a script's Destroy.
  run("Engine.Object.Destroy(anim.AnimationState) Engine.Object.Destroy(anim.state:GetCurrent(0))");
  engine.step();
  EXPECT_TRUE(eval<bool>("return anim.state:GetCurrent(0).AnimationName == 'still'"));
}

}  // namespace
}  // namespace vastmoor::testing
