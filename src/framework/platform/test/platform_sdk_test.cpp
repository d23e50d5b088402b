#include <gtest/gtest.h>

#include "framework/platform/PlatformSDK.h"
#include "framework/test_support/LogCapture.h"
#include "ui/GTextInput.h"
#include "ui/Stage.h"

using engine::TouchPhase;
using vastmoor::PlatformSDK;
using Kind = PlatformSDK::TouchKind;

namespace {

vastmoor::QovTouch pt(int id, float x, float y) { return {x, y, id, x, y}; }

struct PlatformFixture : ::testing::Test {
  PlatformSDK& sdk = PlatformSDK::Instance();
  PlatformFixture() { sdk.ResetForTests(); }
  ~PlatformFixture() override { sdk.ResetForTests(); }
};

// Guards: a touch keeps "began" through moves before the next frame, then ages to stationary,
// then a move makes it moved; the time delta is measured from the touch's start.
TEST_F(PlatformFixture, TouchPhasesAge) {
  sdk.HandleTouches(Kind::Start, {pt(3, 10, 20)}, 1000000);
  sdk.HandleTouches(Kind::Move, {pt(3, 15, 22)}, 1500000);
  auto t = sdk.GetWebGLTouch(0);
  EXPECT_EQ(t.phase, TouchPhase::Began);
  EXPECT_EQ(t.position, (engine::ScreenPoint{15, 22}));
  EXPECT_EQ(t.deltaPosition, (engine::ScreenPoint{5, 2}));
  EXPECT_EQ(t.rawPosition, (engine::ScreenPoint{10, 20}));
  EXPECT_FLOAT_EQ(t.deltaTime, 0.5f);
  EXPECT_FLOAT_EQ(t.pressure, 1.0f);
  sdk.UpdateWebGLTouches();
  EXPECT_EQ(sdk.GetWebGLTouch(0).phase, TouchPhase::Stationary);
  sdk.HandleTouches(Kind::Move, {pt(3, 16, 22)}, 3000000);
  EXPECT_EQ(sdk.GetWebGLTouch(0).phase, TouchPhase::Moved);
  EXPECT_FLOAT_EQ(sdk.GetWebGLTouch(0).deltaTime, 2.0f);
  sdk.HandleTouches(Kind::End, {pt(3, 16, 22)}, 3100000);
  EXPECT_EQ(sdk.GetWebGLTouch(0).phase, TouchPhase::Ended);  // readable until the next aging
  sdk.UpdateWebGLTouches();
  EXPECT_EQ(sdk.WebglTouchCount(), 0);
  sdk.UpdateWebGLTouches();  // an empty list ages quietly
  EXPECT_THROW(sdk.GetWebGLTouch(0), std::out_of_range);
}

// Guards: records keep the event's array order; unknown fingers that move or end get a record.
TEST_F(PlatformFixture, RecordsInArrayOrderAndUnknownFingers) {
  sdk.HandleTouches(Kind::Start, {pt(5, 1, 1), pt(2, 2, 2)}, 10);
  ASSERT_EQ(sdk.WebglTouchCount(), 2);
  EXPECT_EQ(sdk.GetWebGLTouch(0).fingerId, 5);
  EXPECT_EQ(sdk.GetWebGLTouch(1).fingerId, 2);
  sdk.HandleTouches(Kind::Move, {pt(9, 4, 4)}, 2000000);
  EXPECT_EQ(sdk.GetWebGLTouch(2).phase, TouchPhase::Began);
  EXPECT_FLOAT_EQ(sdk.GetWebGLTouch(2).deltaTime, 2.0f);  // start time stamp 0
  sdk.HandleTouches(Kind::Cancel, {pt(8, 0, 0)}, 1);
  EXPECT_EQ(sdk.GetWebGLTouch(3).phase, TouchPhase::Canceled);
}

// Guards: the web page's texts go through the bridge into records; touches (not changedTouches) count.
TEST_F(PlatformFixture, WebPageTextsBecomeRecords) {
  vastmoor::QovWebTouch::ResetForTests();
  vastmoor::testing::LogCapture cap;
  sdk.RegisterQovTouchEvent();
  vastmoor::QovWebTouch::_OnTouchStartCallback(
      R"({"changedTouches":[],"timeStamp":5,"touches":[{"clientX":7,"clientY":8,"identifier":1,"pageX":0,"pageY":0}]})");
  ASSERT_EQ(sdk.WebglTouchCount(), 1);
  EXPECT_EQ(sdk.GetWebGLTouch(0).position, (engine::ScreenPoint{7, 8}));
  vastmoor::QovWebTouch::ResetForTests();
}

// Guards: setOS with PC leaves touch mode, other values change nothing, bad texts raise before logging.
TEST_F(PlatformFixture, HostCalls) {
  vastmoor::testing::LogCapture cap;
  ui::Stage::inst().touchScreen = true;
  sdk.OnHostCall(R"({"event":"setOS","params":{"os":"Android"}})");
  EXPECT_TRUE(ui::Stage::inst().touchScreen);
  sdk.OnHostCall(R"({"event":"setOS","params":"{\"os\":\"PC\"}"})");
  EXPECT_FALSE(ui::Stage::inst().touchScreen);
  EXPECT_TRUE(cap.has("PlatformSDKData\xEF\xBC\x9A{\"event\":\"setOS\",\"params\":{\"os\":\"Android\"}}"));
  size_t lines = cap.lines.size();
  for (const char* bad : {"", "x", "[]", R"({"event":"setOS"})", R"({"params":{}})", R"({"event":"a","params":"nope"})"}) {
    EXPECT_THROW(sdk.OnHostCall(bad), std::runtime_error) << bad;
  }
  EXPECT_EQ(cap.lines.size(), lines);
  ui::Stage::inst().touchScreen = true;
}

struct FakeHost : vastmoor::QuickGameHost {
  std::vector<std::string> calls;
  void OnTouchStart(TouchHandler) override { calls.push_back("touchStart"); }
  void OnTouchMove(TouchHandler) override { calls.push_back("touchMove"); }
  void OnTouchEnd(TouchHandler) override { calls.push_back("touchEnd"); }
  void OnTouchCancel(TouchHandler) override { calls.push_back("touchCancel"); }
  void OnKeyboardConfirm(TextHandler) override { calls.push_back("onConfirm"); }
  void OnKeyboardComplete(TextHandler) override { calls.push_back("onComplete"); }
  void OnKeyboardInput(TextHandler h) override {
    calls.push_back("onInput");
    input = h;
  }
  void OffKeyboardConfirm(TextHandler) override { calls.push_back("offConfirm"); }
  void OffKeyboardComplete(TextHandler) override { calls.push_back("offComplete"); }
  void OffKeyboardInput(TextHandler) override { calls.push_back("offInput"); }
  void ShowKeyboard(const vastmoor::KeyboardOptions& o) override { calls.push_back("show:" + o.defaultValue); }
  void HideKeyboard() override { calls.push_back("hide"); }
  TextHandler input;
};

// Guards: showing the keyboard twice subscribes each handler once; typing edits the bound field.
TEST_F(PlatformFixture, KeyboardSubscribesOnce) {
  auto host = std::make_shared<FakeHost>();
  sdk.SetQuickGameHost(host);
  auto input = std::make_shared<ui::GTextInput>();
  input->setText("hi");
  sdk.InitTextCom(input);
  sdk.ShowKeyboard();
  sdk.OnSelect();
  ASSERT_TRUE(host->input);
  (*host->input)("typed");
  EXPECT_EQ(input->text(), "typed");
  sdk.OnDeselect();
  EXPECT_EQ(host->calls, (std::vector<std::string>{"onConfirm", "onComplete", "onInput", "show:hi", "show:hi",
                                                   "offConfirm", "offComplete", "offInput", "hide"}));
  sdk.RegisterQuickGameTouchEvent();
  sdk.RegisterQuickGameTouchEvent();
  EXPECT_EQ(std::count(host->calls.begin(), host->calls.end(), "touchStart"), 2);
}

}  // namespace
