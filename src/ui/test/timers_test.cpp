#include <string>
#include <vector>

#include "ui/Timers.h"
#include "ui/test/UiTestSupport.h"

namespace ui::test {
namespace {

using TimersTest = UiTest;

// Guards: timers fire once per interval for their repeat count, at most once per update, get
// their parameter, and may remove themselves or others from inside a callback.
TEST_F(TimersTest, RepeatAndRemovalInsideCallback) {
  Timers& t = Timers::inst();
  std::vector<std::string> got;
  int every = 0, other = 0;
  t.Add(
      0.5f, 3, [&](const std::any& p) { got.push_back(std::any_cast<std::string>(p)); }, std::string("tick"));
  other = t.AddUpdate([&](const std::any&) { got.push_back("other"); });
  every = t.AddUpdate([&](const std::any&) {
    got.push_back("frame");
    t.Remove(every);
    t.Remove(other);
  });
  for (int i = 0; i < 5; ++i) Stage::inst().update(0.3f);  // 0.3 0.6 0.9 1.2 1.5
  Stage::inst().update(2.0f);                              // one firing, not four
  EXPECT_EQ(got, (std::vector<std::string>{"other", "frame", "tick", "tick", "tick"}));
  EXPECT_FALSE(t.Exists(every));

  int runs = 0;
  int id = t.Add(0.1f, 0, [&](const std::any&) { ++runs; });
  for (int i = 0; i < 4; ++i) Stage::inst().update(0.1f);
  EXPECT_EQ(runs, 4);
  t.Remove(id);
  Stage::inst().update(0.1f);
  EXPECT_EQ(runs, 4);
}

}  // namespace
}  // namespace ui::test
