/*
 * Plays the part of the host against engine::Input: a test calls beginFrame, feeds raw touches,
 * keys, buttons or scroll, then reads the state back and compares it with a literal. The order
 * matters, because beginFrame ages what the last frame showed and whatever is fed afterwards
 * belongs to the new frame. Touch and key results are flattened to short strings, so one
 * comparison covers a whole frame. Each test builds its own Input, so nothing carries over between
 * tests.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "engine/Input.h"

namespace {

using engine::Input;
using engine::KeyCode;
using engine::TouchPhase;

// One raw touch report, passed field by field to feedTouch. Positions are absolute; the deltas and
// tap counts in the expected strings are worked out by Input.
struct Feed {
  int id;
  TouchPhase phase;
  float x, y;
};

// "id phase x,y delta dx,dy taps" for every touch, joined by "; ".
std::string describe(const Input& input) {
  std::string out;
  for (int i = 0; i < input.touchCount(); ++i) {
    // The result is dereferenced unchecked, which holds only because i stays below touchCount();
    // other indexes give an empty result.
    auto t = *input.GetTouch(i);
    if (!out.empty()) out += "; ";
    out += fmt::format("{} {} {},{} d{},{} t{}", t.fingerId, engine::touchPhaseName(t.phase), t.position.x,
                       t.position.y, t.deltaPosition.x, t.deltaPosition.y, t.tapCount);
  }
  return out;
}

// Guards: touch phases age frame by frame: stationary without news, ends shown once, none lost.
TEST(SvcInput, TouchPhasesAcrossFrames) {
  struct Scenario {
    const char* name;
    // The outer list is frames and the inner one the reports fed in that frame; an empty inner
    // list is a frame without news.
    std::vector<std::vector<Feed>> frames;
    std::vector<std::string> expected;
  };
  const auto B = TouchPhase::Began, M = TouchPhase::Moved, S = TouchPhase::Stationary, E = TouchPhase::Ended,
             C = TouchPhase::Canceled;
  // In "drag", frame 3 feeds two moves, 15,20 and 18,24, yet shows one touch: its delta 8,4 runs
  // from 10,20, where the previous frame left the finger. The "quick taps" case presses at 2,2
  // soon after a lift at 0,0 and gets t2, while the press at 300,0 starts again at t1.
  const Scenario scenarios[] = {
      {"drag",
       {{{0, B, 10, 20}}, {}, {{0, M, 15, 20}, {0, M, 18, 24}}, {{0, S, 18, 24}}, {{0, E, 20, 24}}, {}},
       {"0 began 10,20 d0,0 t1", "0 stationary 10,20 d0,0 t1", "0 moved 18,24 d8,4 t1", "0 stationary 18,24 d0,0 t1",
        "0 ended 20,24 d2,0 t1", ""}},
      {"end in the frame of the beginning shows a frame later",
       {{{3, B, 1, 1}, {3, E, 5, 1}}, {}, {}},
       {"3 began 1,1 d0,0 t1", "3 ended 5,1 d4,0 t1", ""}},
      {"two fingers, one canceled",
       {{{0, B, 0, 0}, {1, B, 100, 0}}, {{1, C, 100, 0}, {0, M, 1, 0}}, {}},
       {"0 began 0,0 d0,0 t1; 1 began 100,0 d0,0 t1", "0 moved 1,0 d1,0 t1; 1 canceled 100,0 d0,0 t1",
        "0 stationary 1,0 d0,0 t1"}},
      {"moved for an unknown finger begins it; end of an unknown finger is dropped",
       {{{7, M, 3, 3}, {8, E, 0, 0}}, {}},
       {"7 began 3,3 d0,0 t1", "7 stationary 3,3 d0,0 t1"}},
      {"a finger lifted and pressed again in one frame keeps both",
       {{{0, B, 0, 0}}, {{0, E, 0, 0}, {0, B, 0, 0}}, {}},
       {"0 began 0,0 d0,0 t1", "0 ended 0,0 d0,0 t1; 0 began 0,0 d0,0 t2", "0 stationary 0,0 d0,0 t2"}},
      {"quick taps count up, a far one does not",
       {{{0, B, 0, 0}}, {{0, E, 0, 0}}, {{0, B, 2, 2}}, {{0, E, 2, 2}}, {{0, B, 300, 0}}},
       {"0 began 0,0 d0,0 t1", "0 ended 0,0 d0,0 t1", "0 began 2,2 d0,0 t2", "0 ended 2,2 d0,0 t2",
        "0 began 300,0 d0,0 t1"}},
  };
  for (const auto& s : scenarios) {
    Input input;
    // Stops the test before expected[f] could be read past its end.
    ASSERT_EQ(s.frames.size(), s.expected.size()) << s.name;
    for (size_t f = 0; f < s.frames.size(); ++f) {
      input.beginFrame();
      for (const auto& feed : s.frames[f]) input.feedTouch(feed.id, feed.phase, feed.x, feed.y);
      EXPECT_EQ(describe(input), s.expected[f]) << s.name << ", frame " << f + 1;
    }
  }
  Input input;
  EXPECT_FALSE(input.GetTouch(0));
  EXPECT_FALSE(input.GetTouch(-1));
}

// Guards: taps too far apart in frames start a new count.
TEST(SvcInput, TapWindowInFrames) {
  Input input;
  // The first argument limits the frames between taps. The finger lifts in frame 2 and presses
  // again in frame 5, a gap of 3 against a limit of 2, so the count restarts at 1.
  input.setTapWindow(2, 10);
  input.beginFrame();
  input.feedTouch(0, TouchPhase::Began, 0, 0);
  input.beginFrame();
  input.feedTouch(0, TouchPhase::Ended, 0, 0);
  // Only time passes here: the second press lands on the same point, so distance cannot be what
  // restarts the count.
  for (int i = 0; i < 3; ++i) input.beginFrame();
  input.feedTouch(0, TouchPhase::Began, 0, 0);
  EXPECT_EQ(input.GetTouch(0)->tapCount, 1);
}

// Guards: key and button flags: down and up last one frame, a press released in its own frame is held once.
TEST(SvcInput, KeyAndButtonFlags) {
  struct Step {
    std::vector<std::pair<bool, bool>> feeds;  // (is mouse button 0, down)
    const char* expected;                      // key: held down up, button: held down up
  };
  // The steps run in order on one Input, so each row depends on those before it. Row 6 presses and
  // releases within a frame and reads 110; the release appears in row 7 as 001. In row 8 the key
  // goes down, up and down again, so row 9 reads 100: still held, with no release reported.
  const Step steps[] = {
      {{{false, true}, {true, true}}, "110 110"},
      {{}, "100 100"},
      {{{false, true}}, "100 100"},  // a repeated down while held is no new press
      {{{false, false}, {true, false}}, "001 001"},
      {{}, "000 000"},
      {{{false, true}, {false, false}, {true, true}, {true, false}}, "110 110"},
      {{}, "001 001"},
      {{{false, true}, {false, false}, {false, true}}, "110 000"},
      {{}, "100 000"},
  };
  Input input;
  int n = 0;
  for (const auto& step : steps) {
    input.beginFrame();
    for (auto [mouse, down] : step.feeds) {
      if (mouse)
        EXPECT_TRUE(input.setMouseButton(0, down));
      else
        input.setKey(KeyCode::Space, down);
    }
    // Reads the key by two spellings of its name and by its code, which must all reach the same
    // state; {:d} prints each flag as 0 or 1.
    std::string got = fmt::format("{:d}{:d}{:d} {:d}{:d}{:d}", input.GetKey("Space"), input.GetKeyDown("space"),
                                  input.GetKeyUp(KeyCode::Space), input.GetMouseButton(0), input.GetMouseButtonDown(0),
                                  input.GetMouseButtonUp(0));
    EXPECT_EQ(got, step.expected) << "step " << ++n;
    // Mouse buttons are also keys, so both ways of asking must agree in every step.
    EXPECT_EQ(input.GetKey(KeyCode::Mouse0), input.GetMouseButton(0));
  }
  EXPECT_FALSE(input.setMouseButton(7, true));
  EXPECT_FALSE(input.setMouseButton(-1, true));
  EXPECT_FALSE(input.GetMouseButton(99));
  EXPECT_FALSE(input.GetKey("NotAKey"));
  // A code far outside the key range must be ignored. The last step fed nothing, so a key reported
  // as newly down could only come from this call.
  input.setKey(static_cast<KeyCode>(100000), true);
  EXPECT_FALSE(input.anyKeyDown());
}

// Guards: key names map to the engine's key numbers the scripts use.
TEST(SvcInput, KeyNames) {
  struct Case {
    const char* name;
    int code;
  };
  // Letters map to their lowercase ASCII codes whichever case the name uses: "A" is 97 and "z" is
  // 122.
  const Case cases[] = {{"Keypad1", 257}, {"Escape", 27},  {"A", 97},         {"z", 122},     {"Space", 32},
                        {"Mouse0", 323},  {"Mouse6", 329}, {"F12", 293},      {"Alpha0", 48}, {"Return", 13},
                        {"UpArrow", 273}, {"Menu", 319},   {"LeftShift", 304}};
  for (const auto& c : cases) {
    auto code = engine::keyCodeFromName(c.name);
    ASSERT_TRUE(code) << c.name;
    EXPECT_EQ(static_cast<int>(*code), c.code) << c.name;
    // Compares codes, not text, so the name handed back may be spelled differently from the one
    // looked up.
    EXPECT_EQ(engine::keyCodeFromName(engine::keyCodeName(*code)), code) << c.name;
  }
  // Lookup takes whole names: "A " with its trailing space is not trimmed, and "Mouse7" lies one
  // past the last button.
  for (const char* bad : {"", "Keypad", "Mouse7", "A ", "Enter"}) EXPECT_FALSE(engine::keyCodeFromName(bad)) << bad;
  EXPECT_EQ(engine::keyCodeName(static_cast<KeyCode>(314)), "");
}

// Guards: scroll is per frame and the mouse position stays until moved.
TEST(SvcInput, MouseScrollAndPosition) {
  Input input;
  input.beginFrame();
  input.setMousePosition(5, 6);
  input.addMouseScroll(0, 1);
  input.addMouseScroll(0, 2);
  // Scroll fed twice in a frame adds up, 1 + 2 = 3, where a mouse position would simply be
  // replaced.
  EXPECT_EQ(input.mouseScrollDelta(), (engine::ScreenPoint{0, 3}));
  input.beginFrame();
  EXPECT_EQ(input.mouseScrollDelta(), (engine::ScreenPoint{0, 0}));
  EXPECT_EQ(input.mousePosition(), (engine::ScreenPoint{5, 6}));
}

}  // namespace
