// FunctionUtil's UI points, tweens, UI helpers, fields and device functions, driven from Lua on
// the client's whole export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Ref.h"
#include "engine/assets/AudioClip.h"
#include "engine/tween/Ease.h"
#include "framework/luaapi/test/ToolboxFixture.h"
#include "ui/UIConfig.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

// Drives FunctionUtil from Lua snippets and compares the outcome with engine and toolkit state
// read from C++. Snippets leave their results in Lua globals, which later check, eval and errorOf
// calls in the same test read back, so the order of the calls within a test matters. Errors of a
// direct call come back through errorOf, while those raised inside tween callbacks are collected
// in luaErrors. Tween cases move time by chosen steps through Tweens, which lets positions be
// compared with exact fractions of a duration.
class FunctionUtilUiLua : public ToolboxTest {};

// Guards against UI points measured from the bottom, scaled, taken through the wrong camera, or a missing camera
// crashing.
TEST_F(FunctionUtilUiLua, ConverToUiPointCorners) {
  // This has to run before InitCameras below, as the error for a missing camera can only be seen
  // while CITY has none.
  EXPECT_THAT(errorOf("FunctionUtil.ConverToUiPoint(Engine.Vector3(0, 0, 0), SceneType.CITY)"),
              HasSubstr("no camera for scene kind 1"));
  // Each screen corner goes out to the world at depth 10 and back. UI points count y from the top,
  // so screen (0, 0) must return as (0, 1080) and screen (1920, 1080) as (1920, 0). NONE means the
  // active camera, which is why FIGHT is activated first. The three-part form also keeps the
  // depth: 10 for the corner, negative for a point 5 units behind the camera.
  run(R"(
    CameraManager.InitCameras()
    CameraManager.ActiveCamera(SceneType.FIGHT)
    for _, kind in ipairs({SceneType.CITY, SceneType.FIGHT, SceneType.NONE}) do
      local cam = kind == SceneType.NONE and CameraManager.getActiveCamera() or CameraManager.getCamera(kind)
      local corner = cam:ScreenToWorldPoint(Engine.Vector3(0, 0, 10))
      local p = FunctionUtil.ConverToUiPoint(corner, kind)
      local q = FunctionUtil.ConverToUiPoint3(corner, kind)
      local x, y = FunctionUtil.ConverToUiPointNoGc(corner, kind)
      assert(near(p.x, 0, 0.01) and near(p.y, 1080, 0.01), kind .. ": " .. p.x .. ", " .. p.y)
      assert(near(q.x, 0, 0.01) and near(q.y, 1080, 0.01) and near(q.z, 10, 0.001), kind .. " 3")
      assert(near(x, 0, 0.01) and near(y, 1080, 0.01), kind .. " NoGc")
      local top = cam:ScreenToWorldPoint(Engine.Vector3(1920, 1080, 10))
      x, y = FunctionUtil.ConverToUiPoint(top.x, top.y, top.z)
      if kind == SceneType.NONE then assert(near(x, 1920, 0.01) and near(y, 0, 0.01), "NONE x, y") end
      local behind = cam.transform.position - cam.transform.forward * 5
      assert(FunctionUtil.ConverToUiPoint3(behind, kind).z < 0, kind .. " behind")
    end
  )");
  // The cameras exist by now, so a refusal here comes from the kind itself, and its number has to
  // appear in the message.
  EXPECT_THAT(errorOf("FunctionUtil.ConverToUiPoint(Engine.Vector3(0, 0, 0), 9)"), HasSubstr("scene kind 9"));
}

// Guards against the ease numbers of TweenMove departing from the tween library's table, callbacks attached when
// nil, or the delay form ignoring its delay.
TEST_F(FunctionUtilUiLua, TweenEaseTable) {
  run("objs = {}");
  // One object per ease number moves from x = 0 to x = 1 in one second, so its x position is the
  // eased value itself.
  for (int e = 0; e < engine::tween::kEaseCount; ++e)
    run("objs[" + std::to_string(e) + "] = Engine.GameObject('o" + std::to_string(e) +
        "') FunctionUtil.TweenMove(objs[" + std::to_string(e) + "], 1, 0, 0, 1, " + std::to_string(e) + ")");
  // Two steps of 0.25 s bring the one-second tweens to their midpoint, matching the 0.5 given to
  // Evaluate below.
  Tweens(0.25f);
  Tweens(0.25f);
  for (int e = 0; e < engine::tween::kEaseCount; ++e) {
    auto ease = *engine::tween::easeFromInt(e);
    // Unset has no curve of its own and runs as the library's default ease, so the expected value
    // needs the same substitution.
    float want = engine::tween::Evaluate(ease == engine::tween::Ease::Unset ? engine::tween::kDefaultEase : ease, 0.5f);
    EXPECT_NEAR(eval<float>("return objs[" + std::to_string(e) + "].transform.position.x"), want, 1e-4)
        << engine::tween::easeName(ease);
  }
  // The two calls cover the vector form with complete and step callbacks, and the coordinate form
  // with a delay of 0.5 s after the ease. The complete handler of b raises an error on purpose: it
  // would show up in luaErrors if the killed tween were ever completed.
  run(R"(
    a, b = Engine.GameObject("a"), Engine.GameObject("b")
    ends, steps = {}, 0
    FunctionUtil.TweenMove(a, Engine.Vector3(0, 2, 0), 0.5, 1, function() ends[#ends + 1] = "a" end,
      function() steps = steps + 1 end)
    FunctionUtil.TweenMove(b, 0, 0, 4, 0.5, 1, 0.5, function() error("complete handler failed") end)
  )");
  // After 0.5 s the tween of a has run its whole duration, while b has only used up its delay and
  // must still be at 0.
  Tweens(0.5f);
  EXPECT_TRUE(check("near(a.transform.position.y, 2) and ends[1] == 'a' and steps > 0"));
  EXPECT_TRUE(check("b.transform.position.z == 0"));
  Tweens(0.25f);
  // Another 0.25 s is half of b's 0.5 s duration, so it stands at half of 4.
  EXPECT_TRUE(check("near(b.transform.position.z, 2)"));
  run("FunctionUtil.KillTween(b)");
  // This step is long enough to have finished b, so a position still at 2 proves that the kill
  // took effect.
  Tweens(0.5f);
  EXPECT_TRUE(check("near(b.transform.position.z, 2)"));  // killed, not completed
  EXPECT_TRUE(luaErrors.empty());
  // An error in a complete callback must be collected rather than escape from the step. The empty
  // luaErrors checked just before makes the count of one below meaningful.
  run("c = Engine.GameObject('c') FunctionUtil.TweenMove(c, 0, 0, 1, 0.1, 1, function() error('complete failed') end)");
  Tweens(0.2f);
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("complete failed"));
  EXPECT_THAT(errorOf("FunctionUtil.TweenMove(c, 0, 0, 1, 0.1, 36)"), HasSubstr("easeType must be 0 to 35"));
  // The earlier tween of c has ended, so a tween found here could only come from the refused call.
  // The ease number must be checked before anything is started.
  EXPECT_TRUE(check("not Engine.Tween.IsTweening(c.transform)"));
}

// Guards against UI conversions through the wrong object, polygon colours with a stray alpha, or the default
// button sound not reaching the toolkit.
TEST_F(FunctionUtilUiLua, UiHelpers) {
  // The touch is fed first so that GetStageTouchXY has a position to report. It stays in stage
  // units, untouched by the content scale set next.
  ui::Stage::inst().feedTouch(0, ui::TouchPhase::Began, 300, 200);
  run(R"(
    UI.GRoot.inst:SetContentScaleFactor(960, 540)
    gx, gy = FunctionUtil.UiGlobalToLocal(100, 50)
    bx, by = FunctionUtil.UiLocalToGlobal(gx, gy)
    tx, ty = FunctionUtil.GetStageTouchXY()
    g = UI.GGraph()
    UI.GRoot.inst:AddChild(g)
    g:SetXY(10, 20)
    lx, ly = FunctionUtil.GlobalToLocalNoGc(g, Engine.Vector2(100, 100))
    FunctionUtil.DrawPolygon(g, {Engine.Vector2(0, 0), Engine.Vector2(10, 0), Engine.Vector2(0, 10)}, 1, 0.5, 0)
  )");
  // The content scale is 2 here: global (100, 50) becomes (50, 25) in the root, and the way back
  // doubles it again.
  EXPECT_TRUE(check("near(gx, 50) and near(gy, 25) and near(bx, 100) and near(by, 50)"));
  EXPECT_TRUE(check("tx == 300 and ty == 200"));
  // Global (100, 100) is (50, 50) in the root, and taking off the graph's position (10, 20) leaves
  // (40, 30).
  EXPECT_TRUE(check("near(lx, 40) and near(ly, 30)"));
  EXPECT_THAT(errorOf("FunctionUtil.GlobalToLocalNoGc(nil, Engine.Vector2(1, 1))"), HasSubstr("GlobalToLocalNoGc"));
  EXPECT_THAT(errorOf("FunctionUtil.DrawPolygon(nil, {}, 1, 1, 1)"), HasSubstr("DrawPolygon"));
  EXPECT_THAT(errorOf("FunctionUtil.AddComponentUIPanel(Engine.GameObject('p'))"), HasSubstr("no UI panel"));

  engine::AudioClip clip("click", 1, 8000, std::vector<float>(8, 0.0f));
  lua.setGlobal("clip", &clip);
  run("FunctionUtil.SetDefaultButtonAudio(clip)");
  // any_cast matches the exact type only, so the sound must be stored as a Ref, one of the two
  // forms that the installed UI sound player accepts.
  auto* held = std::any_cast<engine::Ref<engine::AudioClip>>(&ui::UIConfig::buttonSound);
  ASSERT_TRUE(held);
  EXPECT_EQ(held->get(), &clip);
  run("FunctionUtil.SetDefaultButtonAudio(nil)");
  // Passing nil has to empty the setting itself; a stored empty Ref would still count as a value.
  EXPECT_FALSE(ui::UIConfig::buttonSound.has_value());
}

// Guards against fields that do not read back or write through, or a gyroscope answer read again after the first.
TEST_F(FunctionUtilUiLua, FieldsAndGyroscope) {
  // These are the starting values, so they must be read before the writes below.
  EXPECT_TRUE(check("FunctionUtil.IsUseAB == true and FunctionUtil.FRAMEWORK_VER == 8"));
  EXPECT_TRUE(check("FunctionUtil.CommandLineArgs == '' and FunctionUtil.ServerAddr == ''"));
  run("FunctionUtil.IsUseAB = false FunctionUtil.ServerAddr = '10.0.0.1:9000' FunctionUtil.CommandLineArgs = '-x'");
  EXPECT_FALSE(FunctionUtil::IsUseAB);
  EXPECT_EQ(FunctionUtil::ServerAddr, "10.0.0.1:9000");
  EXPECT_EQ(FunctionUtil::CommandLineArgs, "-x");

  auto& in = engine::Input::current();
  // Support is on for the first read and off for the second, so an answer that still says true can
  // only be the remembered one.
  in.setSupportsGyroscope(true);
  EXPECT_TRUE(check("FunctionUtil.supportsGyroscope == true"));
  in.setSupportsGyroscope(false);
  EXPECT_TRUE(check("FunctionUtil.supportsGyroscope == true"));  // read once
  // The attitude has length one (0.36 + 0.64 = 1), so normalising it would not change what is
  // compared.
  in.setGyroAttitude({0, 0.6f, 0, 0.8f});
  in.setGyroRotationRateUnbiased({0.1f, -0.2f, 0.3f});
  run("FunctionUtil.EnabledGyroscope(true)");
  EXPECT_TRUE(in.gyroEnabled());
  EXPECT_TRUE(check("FunctionUtil.GetGyroscopeAttitude() == Engine.Quaternion(0, 0.6, 0, 0.8)"));
  // Lua numbers are doubles and 0.1 stored as a float is not exactly 0.1, hence the comparison
  // with near.
  EXPECT_TRUE(
      check("(function() local r = FunctionUtil.GetGyroscopeRotationRateUnbiased() "
            "return near(r.x, 0.1) and near(r.y, -0.2) and near(r.z, 0.3) end)()"));
  run("FunctionUtil.EnabledGyroscope(false)");
  EXPECT_FALSE(in.gyroEnabled());
}

// Guards against GUIDs in another layout or repeating, a clipboard or frame rate that does not reach the engine,
// milliseconds in another unit, or a bone-weight count the engine cannot use being taken.
TEST_F(FunctionUtilUiLua, DeviceFunctions) {
  run("a, b = FunctionUtil.GetGuid(), FunctionUtil.GetGuid()");
  // The fixed 4 is the version digit of a random UUID, and 8, 9, a or b its variant digit.
  EXPECT_THAT(eval<std::string>("return a"),
              MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
  EXPECT_TRUE(check("a ~= b"));
  // The embedded zero byte shows that the text is passed by length. The expected string needs its
  // explicit 13 (7 + 1 + 5) because a plain C string would end at the zero.
  run("FunctionUtil.CopyText('copied \\0 text')");
  EXPECT_EQ(engine::Application::instance().systemCopyBuffer(), std::string("copied \0 text", 13));
  auto before =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  auto ms = eval<long long>("return FunctionUtil.GetMilliseconds()");
  auto after =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  EXPECT_GE(ms, before);
  // Both bounds are truncated to whole milliseconds, so one more is allowed for a result that was
  // rounded up.
  EXPECT_LE(ms, after + 1);
  // The range checks would also pass for a float, so the integer subtype is checked separately.
  EXPECT_TRUE(check("math.type(FunctionUtil.GetMilliseconds()) == 'integer'"));
  run("FunctionUtil.SetFrameRate(45)");
  EXPECT_EQ(engine::Application::instance().targetFrameRate(), 45);
  // The accepted values end with 4, which the last check relies on to show that the refused ones
  // changed nothing.
  for (int n : {1, 2, 4}) {
    run("FunctionUtil.SetBlendWeight(" + std::to_string(n) + ")");
    EXPECT_EQ(engine::Application::instance().skinWeights(), n);
  }
  for (const char* bad : {"0", "3", "8", "-1"})
    EXPECT_THAT(errorOf(std::string("FunctionUtil.SetBlendWeight(") + bad + ")"), HasSubstr("1, 2 or 4")) << bad;
  EXPECT_EQ(engine::Application::instance().skinWeights(), 4);
}

}  // namespace
}  // namespace vastmoor::testing
