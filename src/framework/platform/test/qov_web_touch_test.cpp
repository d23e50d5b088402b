#include <gtest/gtest.h>

#include "framework/platform/QovWebTouch.h"
#include "framework/test_support/LogCapture.h"

using vastmoor::QovWebTouch;

namespace {

struct RecordingPage : vastmoor::QovWebPage {
  std::vector<std::string> calls;
  void QovOnTouchStart(Entry) override { calls.push_back("onStart"); }
  void QovOnTouchMove(Entry) override { calls.push_back("onMove"); }
  void QovOffTouchMove() override { calls.push_back("offMove"); }
  void QovOffTouchStart() override { calls.push_back("offStart"); }
};

QovWebTouch::Callback make(std::vector<std::string>& into, std::string tag) {
  return std::make_shared<std::function<void(const std::string&)>>(
      [&into, tag](const std::string& m) { into.push_back(tag + ":" + m); });
}

// Guards: the page is asked once per kind, every subscriber hears each text in order,
// empty texts reach nobody, and removing the last subscriber stops the page.
TEST(QovWebTouch, SubscribesOncePerKindAndDeliversInOrder) {
  QovWebTouch::ResetForTests();
  auto page = std::make_shared<RecordingPage>();
  QovWebTouch::SetPage(page);
  std::vector<std::string> heard;
  auto a = make(heard, "a"), b = make(heard, "b");
  QovWebTouch::Instance().OnTouchStart(a);
  QovWebTouch::Instance().OnTouchStart(b);
  QovWebTouch::_OnTouchStartCallback("{}");
  QovWebTouch::_OnTouchStartCallback("");
  EXPECT_EQ(heard, (std::vector<std::string>{"a:{}", "b:{}"}));

  QovWebTouch::Instance().OffTouchStart(a);
  QovWebTouch::Instance().OnTouchMove(a);
  QovWebTouch::Instance().OnTouchMove(b);
  QovWebTouch::Instance().OffTouchMove();  // no callback: empties the list
  heard.clear();
  QovWebTouch::_OnTouchMoveCallback("m");
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(page->calls, (std::vector<std::string>{"onStart", "onMove", "offMove"}));
  QovWebTouch::ResetForTests();
}

// Guards: a callback subscribed twice loses one subscription per Off, and the page is told to
// stop only when none is left.
TEST(QovWebTouch, OffRemovesOneSubscriptionAtATime) {
  QovWebTouch::ResetForTests();
  auto page = std::make_shared<RecordingPage>();
  QovWebTouch::SetPage(page);
  std::vector<std::string> heard;
  auto a = make(heard, "a"), b = make(heard, "b");
  auto& touch = QovWebTouch::Instance();
  touch.OnTouchStart(a);
  touch.OnTouchStart(b);
  touch.OnTouchStart(a);
  struct Step {
    QovWebTouch::Callback off;
    std::vector<std::string> heard;
    std::vector<std::string> pageCalls;
  };
  const Step steps[] = {
      {a, {"a:1", "b:1"}, {"onStart"}},  // the latest a goes, the first stays
      {a, {"b:2"}, {"onStart"}},
      {a, {"b:3"}, {"onStart"}},  // not subscribed any more: nothing changes
      {b, {}, {"onStart", "offStart"}},
  };
  int n = 0;
  for (const Step& s : steps) {
    touch.OffTouchStart(s.off);
    heard.clear();
    QovWebTouch::_OnTouchStartCallback(std::to_string(++n));
    EXPECT_EQ(heard, s.heard) << "step " << n;
    EXPECT_EQ(page->calls, s.pageCalls) << "step " << n;
  }
  QovWebTouch::ResetForTests();
}

// Guards: outside the web build the page functions only log, and subscriptions still work.
TEST(QovWebTouch, StubPageLogs) {
  QovWebTouch::ResetForTests();
  vastmoor::testing::LogCapture cap;
  std::vector<std::string> heard;
  QovWebTouch::Instance().OnTouchEnd(make(heard, "x"));
  QovWebTouch::Instance().OffTouchEnd();
  EXPECT_EQ(cap.texts(), (std::vector<std::string>{"QovOnTouchEnd", "QovOnTouchEnd not support", "QovOffTouchEnd not support"}));
  QovWebTouch::ResetForTests();
}

// Guards: the touch text parses into its records; malformed texts raise, not crash.
TEST(QovWebTouch, ParsesEvents) {
  auto e = vastmoor::OnQovTouchCallback::Parse(
      R"({"changedTouches":[{"clientX":1.5,"clientY":2,"identifier":7,"pageX":3,"pageY":4}],"timeStamp":123456789012,"touches":[]})");
  ASSERT_EQ(e.changedTouches.size(), 1u);
  EXPECT_EQ(e.changedTouches[0].identifier, 7);
  EXPECT_FLOAT_EQ(e.changedTouches[0].clientX, 1.5f);
  EXPECT_EQ(e.timeStamp, 123456789012LL);
  for (const char* bad : {"", "[]", R"({"touches":5})", R"({"touches":[1]})", R"({"timeStamp":"x"})"}) {
    EXPECT_THROW(vastmoor::OnQovTouchCallback::Parse(bad), std::runtime_error) << bad;
  }
}

}  // namespace
