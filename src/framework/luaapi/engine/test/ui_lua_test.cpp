/*
 * Scripts build and change UI objects, C++ feeds touches into the shared stage, and Lua
 * expressions then read back the tree, the touch target and the event results. Stage and packages
 * outlive a single test, so the fixture resets the stage on both sides of each test and removes
 * the packages afterwards.
 */
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "framework/luaapi/engine/test/LuaExportFixture.h"
#include "ui/Stage.h"
#include "ui/UIPackage.h"

namespace vastmoor::testing {
namespace {

using ::testing::HasSubstr;

// Offers each test a fresh stage and the package description as the global desc. The text is only
// data until a script passes it to AddPackage.
class UiLua : public LuaExportTest {
 protected:
  UiLua() {
    ui::Stage::reset();
    // The positions and limits matter to the first test: the button covers x 10 to 110 and y 10 to
    // 50 of the view, clear of the input at y 200, and the input holds at most 3 characters.
    lua.setGlobal("desc", std::string(R"({"name": "T", "items": [
      {"name": "Ok", "type": "component", "extension": "button", "width": 100, "height": 40,
       "children": [{"type": "text", "name": "title", "text": "OK", "width": 100, "height": 40}]},
      {"name": "View", "type": "component", "width": 400, "height": 300,
       "controllers": [{"name": "tab", "pages": ["home", "shop"]}],
       "children": [
         {"type": "component", "name": "ok", "src": "Ok", "x": 10, "y": 10},
         {"type": "input", "name": "chat", "x": 0, "y": 200, "width": 300, "height": 30, "maxLength": 3}
       ]}]})"));
  }
  ~UiLua() override {
    // The Lua state belongs to the base fixture and outlives this body, so the tick runs while the
    // stage and packages still exist.
    lua.tick();
    ui::Stage::reset();
    ui::UIPackage::RemoveAllPackages();
  }
};

// Guards against a package-built tree that Lua cannot walk, change or receive events from.
TEST_F(UiLua, TreeFromPackageIsReadableAndDispatchesToLua) {
  // Names without local stay as globals for the later checks. ReplaceText("hello") is cut to "hel"
  // by maxLength 3, and page "shop", second in the list, gives selectedIndex 1.
  run(R"(
    local pkg = UI.UIPackage.AddPackage(desc, "T")
    view = UI.UIPackage.CreateObject("T", "View")
    UI.GRoot.inst:AddChild(view)
    ok = view:GetChild("ok")
    clicks = 0
    ok.onClick:Add(function(ctx) clicks = clicks + 1; sender = ctx.sender end)
    ok.title = "Go"
    tab = view:GetController("tab")
    tab.selectedPage = "shop"
    chat = view:GetChild("chat")
    chat:ReplaceText("hello")
    pkgName = pkg.name
  )");
  // Unknown controllers and components must come back as nil, not as errors.
  struct Case {
    const char* code;
    bool want;
  } cases[] = {
      {"return view.numChildren == 2 and view.width == 400 and ok.parent == view", true},
      {"return getmetatable(ok).__name == 'GButton' and ok:GetChild('title').text == 'Go'", true},
      {"return tab.selectedIndex == 1 and tab.pageCount == 2 and view:GetController('none') == nil", true},
      {"return chat.text == 'hel' and chat.maxLength == 3 and pkgName == 'T'", true},
      {"return view:GetChildAt(0) == ok and view.onStage and ok.resourceURL == 'ui://T/Ok'", true},
      {"return UI.UIPackage.CreateObject('T', 'Nope') == nil", true},
  };
  for (const auto& c : cases) EXPECT_EQ(eval<bool>(c.code), c.want) << c.code;

  // Press and release at the same point, inside the button, must count as exactly one click.
  ui::Stage::inst().feedTouch(0, ui::TouchPhase::Began, 20, 20);
  ui::Stage::inst().feedTouch(0, ui::TouchPhase::Ended, 20, 20);
  EXPECT_EQ(lua.getGlobal<int>("clicks"), 1);
  EXPECT_EQ(eval<bool>("return sender == ok"), true);

  // The error for a malformed description must carry the package name that was passed.
  EXPECT_THAT(errorOf("UI.UIPackage.AddPackage('{oops', 'B')"), HasSubstr("B"));
}

// Guards against scripts seeing the root as the touch target over blank stage, or not seeing
// the scene object the hit-test camera finds, or that object counted as UI.
TEST_F(UiLua, TouchTargetOverBlankStageAndSceneObjects) {
  engine::GameObject* camera = engine::GameObject::Create("CityCamera");
  engine::GameObject* building = engine::GameObject::Create("house");
  ui::Stage& s = ui::Stage::inst();
  // Decides by x alone and ignores the camera: beyond 1000 it finds the house, elsewhere nothing.
  // It refers to the local building, so touches must be fed within this test body.
  s.SetSceneHitTest([&](engine::Object*, ui::Vec2 p) { return p.x > 1000 ? building : nullptr; });
  s.SetHitTestCamera(camera);
  s.feedTouch(0, ui::TouchPhase::Began, 300, 300);
  EXPECT_TRUE(eval<bool>("return UI.Stage.inst.touchTarget == nil and not UI.Stage.inst.isTouchOnUI"));
  s.feedTouch(0, ui::TouchPhase::Moved, 1500, 300);
  EXPECT_TRUE(eval<bool>(R"(
    local t = UI.Stage.inst.touchTarget
    return t.sceneObject.name == 'house' and t.name == 'house' and not UI.Stage.inst.isTouchOnUI)"));
  // The box spans x 1450 to 1550 and y 250 to 350, so it covers the touch at (1500, 300). No touch
  // event follows before the check: the target must reflect the changed tree, with UI winning over
  // the house.
  run("box = UI.GGraph.New(); box:DrawRect(100, 100, 0, Engine.Color.black, Engine.Color.white); "
      "box:SetXY(1450, 250); UI.GRoot.inst:AddChild(box)");
  EXPECT_TRUE(eval<bool>("return UI.Stage.inst.touchTarget == box and box.sceneObject == nil"));
  s.feedTouch(0, ui::TouchPhase::Ended, 1500, 300);
}

// Guards against objects created from Lua dying while held, or a disposed one staying usable.
TEST_F(UiLua, ScriptHeldObjectsLiveUntilDisposed) {
  // Two collections, since Lua finalizes an object in one cycle and frees its memory in a later
  // one.
  run(R"(
    box = UI.GComponent.New()
    label = UI.GTextField.New()
    label.text = "hi"
    box:AddChild(label)
    collectgarbage(); collectgarbage()
  )");
  EXPECT_EQ(eval<std::string>("return box:GetChildAt(0).text"), "hi");
  run("box:RemoveChild(label); label = nil; collectgarbage(); collectgarbage()");
  // The listener is fetched before Dispose because reaching it through the disposed box would
  // already raise. This lets the listener's own check be tested separately.
  run("listener = box.onClick; box:Dispose()");
  EXPECT_THAT(errorOf("return box.numChildren"), HasSubstr("attempt to use a destroyed GComponent"));
  EXPECT_THAT(errorOf("listener:Add(function() end)"), HasSubstr("destroyed UI object"));
}

// Guards against a timer callback that is not a function being kept instead of refused by name.
TEST_F(UiLua, TimerCallbacksAreFunctionsOrNil) {
  // A nil callback is accepted: AddUpdate does not raise, and Exists answers true for what it
  // returned.
  EXPECT_TRUE(eval<bool>("return UI.Timers.inst:Exists(UI.Timers.inst:AddUpdate(nil))"));
  // Argument numbers leave out the object before the colon, so 'tick' is #3.
  const struct {
    const char* code;
    const char* error;
  } cases[] = {
      {"UI.Timers.inst:Add(1, 1, 'tick')", "bad argument #3 to 'Timers:Add' (function expected, got string)"},
      {"UI.Timers.inst:AddUpdate(7)", "bad argument #1 to 'Timers:AddUpdate' (function expected, got number)"},
  };
  for (const auto& c : cases) EXPECT_THAT(errorOf(c.code), HasSubstr(c.error)) << c.code;
}

}  // namespace
}  // namespace vastmoor::testing
