/*
 * Checks that a text timeline, one JSON object per line, becomes a frame-ordered event list and is
 * then played into an Input. The path is load or parse first, then one deliver call per frame,
 * made after beginFrame; deliver changes the Input, calls the sinks for focus and host events, and
 * returns how many events the frame had. Malformed text is reported by throwing
 * InputTimelineError, whose message places the problem by line and, for load, by file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/InputTimeline.h"

namespace {

using engine::Input;
using engine::InputTimeline;
using engine::InputTimelineError;
using engine::TimelineEvent;

// VM_SOURCE_DIR must be defined as a string literal at compile time. Building paths from it keeps
// the tests independent of the folder they are run from.
const std::string kData = std::string(VM_SOURCE_DIR) + "/src/engine/test/data/";

// Guards: the documented format loads, comments are skipped and events sort by frame in file order.
TEST(SvcInputTimeline, LoadsAndSortsByFrame) {
  auto timeline = InputTimeline::load(kData + "svc_timeline.jsonl");
  // Pairs each event's frame with its source line, so one comparison proves both the sorting and
  // the line numbering.
  std::vector<std::pair<int, int>> frameAndLine;
  for (const auto& e : timeline.events()) frameAndLine.emplace_back(e.frame, e.line);
  EXPECT_EQ(frameAndLine,
            (std::vector<std::pair<int, int>>{
                {1, 5}, {1, 10}, {3, 4}, {3, 6}, {4, 7}, {5, 8}, {5, 9}, {6, 11}, {7, 12}, {8, 13}, {9, 14}, {9, 15}}));
  EXPECT_EQ(timeline.lastFrame(), 9);
  // Zero can stand for "no events" because a valid frame number starts at 1.
  EXPECT_EQ(InputTimeline::parse("").lastFrame(), 0);
  // A leading UTF-8 byte order mark, CRLF line ends and a blank line must all be accepted.
  EXPECT_EQ(InputTimeline::parse("\xEF\xBB\xBF{\"frame\": 2, \"focus\": true}\r\n\r\n").lastFrame(), 2);
}

// Guards: each frame's events reach the input state and the sinks, and only that frame's.
TEST(SvcInputTimeline, DeliversIntoInputAndSinks) {
  auto timeline = InputTimeline::load(kData + "svc_timeline.jsonl");
  Input input;
  std::vector<std::string> heard;
  InputTimeline::Sinks sinks;
  sinks.focus = [&](bool f) { heard.push_back(f ? "focus on" : "focus off"); };
  sinks.host = [&](const std::string& o, const std::string& m, const std::string& t) {
    heard.push_back(o + "." + m + "(" + t + ")");
  };
  std::vector<std::string> seen;
  // Runs one frame past the last to show that nothing more is delivered and that earlier flags
  // have gone.
  for (int frame = 1; frame <= timeline.lastFrame() + 1; ++frame) {
    // Must come before deliver: it clears the one-frame flags, so calling it afterwards would wipe
    // what the events had just set.
    input.beginFrame();
    int n = timeline.deliver(frame, input, sinks);
    auto touch = input.GetTouch(0);
    // Builds one summary per frame: the event count, the phase of the first touch or "-", then a
    // mark for each flag. "2:began kd" means two events, a touch that began and Keypad1 going
    // down.
    seen.push_back(std::to_string(n) + ":" + (touch ? engine::touchPhaseName(touch->phase) : "-") +
                   (input.GetKeyDown("Keypad1") ? " kd" : "") + (input.GetKeyUp("Keypad1") ? " ku" : "") +
                   (input.GetMouseButtonDown(1) ? " md" : "") + (input.GetMouseButtonUp(1) ? " mu" : "") +
                   (input.mouseScrollDelta().y != 0 ? " scroll" : ""));
  }
  // A count beside a bare dash, such as the first "2:-", stands for events this summary does not
  // display. Frame 7 shows that a single event can carry both a button press and scroll.
  EXPECT_EQ(seen, (std::vector<std::string>{"2:-", "0:-", "2:began kd", "1:moved", "2:ended ku", "1:-", "1:- md scroll",
                                            "1:- mu", "2:-", "0:-"}));
  // The position outlives the frame that set it, unlike the button and scroll marks above.
  EXPECT_EQ(input.mousePosition(), (engine::ScreenPoint{11, 21}));
  EXPECT_EQ(heard, (std::vector<std::string>{"focus off", "focus on",
                                             "GameStart.OnSDKCallback({\"event\":\"x\",\"params\":{}})",
                                             "GameStart.OnHostCall()"}));
  // Unset sinks drop their events.
  EXPECT_EQ(timeline.deliver(9, input, {}), 2);
}

// Guards: gyroscope readings in a timeline not reaching the input state, or a partial reading clearing the rest.
TEST(SvcInputTimeline, GyroscopeReadings) {
  // Attitude is listed as x, y, z, w, so 0.6 lands in y and 0.8 in w. The second line gives a rate
  // alone, to show which values a partial reading leaves untouched.
  auto timeline = InputTimeline::parse(
      "{\"frame\": 1, \"gyro\": {\"supported\": true, \"attitude\": [0, 0.6, 0, 0.8], \"rate\": [0.5, 0, -1]}}\n"
      "{\"frame\": 2, \"gyro\": {\"rate\": [0, 2, 0]}}\n");
  Input input;
  // A fresh Input has no gyroscope until an event says it is supported.
  EXPECT_FALSE(input.supportsGyroscope());
  EXPECT_EQ(timeline.deliver(1, input, {}), 1);
  EXPECT_TRUE(input.supportsGyroscope());
  EXPECT_FLOAT_EQ(input.gyroAttitude().y, 0.6f);
  EXPECT_FLOAT_EQ(input.gyroAttitude().w, 0.8f);
  EXPECT_FLOAT_EQ(input.gyroRotationRateUnbiased().z, -1.0f);
  timeline.deliver(2, input, {});
  // The attitude and the supported flag keep their frame 1 values, while the rate is replaced as a
  // whole: x drops from 0.5 to 0 and is not merged.
  EXPECT_FLOAT_EQ(input.gyroAttitude().y, 0.6f);
  EXPECT_FLOAT_EQ(input.gyroRotationRateUnbiased().x, 0.0f);
  EXPECT_FLOAT_EQ(input.gyroRotationRateUnbiased().y, 2.0f);
  EXPECT_TRUE(input.supportsGyroscope());
}

// Guards: a malformed line fails the whole load with its line number and the problem.
TEST(SvcInputTimeline, RejectsMalformedLines) {
  const std::string good = "{\"frame\": 1, \"focus\": true}\n# comment\n";
  struct Case {
    const char* line;
    // A fragment to find inside the error text, not the whole message.
    const char* message;
  };
  // Several numbers sit just past a limit. 1e999 does not fit a double and fails as JSON, while
  // 1e300 parses but is then out of range for a coordinate. Frame 18446744073709551615 is the
  // largest unsigned 64-bit value, which a careless cast would turn into -1. "None" is refused as
  // a key to press.
  const Case cases[] = {
      {"{\"frame\": 1, \"focus\": true", "line 3: not valid JSON"},
      {"{\"frame\": 1, \"touch\": {\"id\": 0, \"phase\": \"began\", \"x\": 1e999, \"y\": 1}}",
       "line 3: not valid JSON"},
      {"[1, 2]", "line 3: expected a JSON object"},
      {"{\"focus\": true}", "line 3: \"frame\" is missing"},
      {"{\"frame\": 0, \"focus\": true}", "line 3: \"frame\" must be an integer from 1 to 2147483647"},
      {"{\"frame\": 1.5, \"focus\": true}", "line 3: \"frame\" must be an integer"},
      {"{\"frame\": 99999999999, \"focus\": true}", "line 3: \"frame\" must be an integer"},
      {"{\"frame\": 18446744073709551615, \"focus\": true}", "line 3: \"frame\" must be an integer"},
      {"{\"frame\": \"2\", \"focus\": true}", "line 3: \"frame\" must be an integer"},
      {"{\"frame\": 1}", "line 3: no event"},
      {"{\"frame\": 1, \"focus\": true, \"key\": \"A\", \"down\": true}", "line 3: more than one event"},
      {"{\"frame\": 1, \"focus\": 1}", "line 3: \"focus\" must be true or false"},
      {"{\"frame\": 1, \"focus\": true, \"extra\": 1}", "line 3: unknown member \"extra\""},
      {"{\"frame\": 1, \"touch\": [0]}", "line 3: \"touch\" must be an object"},
      {"{\"frame\": 1, \"touch\": {\"phase\": \"began\", \"x\": 1, \"y\": 1}}", "line 3: touch \"id\" is missing"},
      {"{\"frame\": 1, \"touch\": {\"id\": -1, \"phase\": \"began\", \"x\": 1, \"y\": 1}}", "touch \"id\" must be"},
      {"{\"frame\": 1, \"touch\": {\"id\": 0, \"phase\": \"tap\", \"x\": 1, \"y\": 1}}",
       "line 3: touch \"phase\" must be one of began, moved, stationary, ended, canceled"},
      {"{\"frame\": 1, \"touch\": {\"id\": 0, \"phase\": \"began\", \"x\": \"1\", \"y\": 1}}",
       "touch \"x\" must be a number"},
      {"{\"frame\": 1, \"touch\": {\"id\": 0, \"phase\": \"began\", \"x\": 1}}", "touch \"y\" is missing"},
      {"{\"frame\": 1, \"touch\": {\"id\": 0, \"phase\": \"began\", \"x\": 1e300, \"y\": 1}}", "out of range"},
      {"{\"frame\": 1, \"touch\": {\"id\": 0, \"phase\": \"began\", \"x\": 1, \"y\": 1, \"z\": 0}}",
       "unknown member \"z\" in \"touch\""},
      {"{\"frame\": 1, \"mouse\": {\"x\": 1, \"y\": 1, \"button\": 7, \"down\": true}}",
       "mouse \"button\" must be an integer from 0 to 6"},
      {"{\"frame\": 1, \"mouse\": {\"x\": 1, \"y\": 1, \"down\": \"yes\"}}", "mouse \"down\" must be true or false"},
      {"{\"frame\": 1, \"key\": \"Keypad10\", \"down\": true}", "line 3: unknown key \"Keypad10\""},
      {"{\"frame\": 1, \"key\": 5, \"down\": true}", "\"key\" must be a key name"},
      {"{\"frame\": 1, \"key\": \"A\"}", "\"down\" (true or false) is required"},
      {"{\"frame\": 1, \"key\": \"None\", \"down\": true}", "unknown key \"None\""},
      {"{\"frame\": 1, \"host\": \"\", \"method\": \"M\"}", "\"host\" must be a non-empty object name"},
      {"{\"frame\": 1, \"host\": \"GameStart\"}", "\"method\" (a non-empty entry name) is required"},
      {"{\"frame\": 1, \"host\": \"GameStart\", \"method\": \"M\", \"text\": {}}", "\"text\" must be a string"},
      {"{\"frame\": 1, \"method\": \"M\", \"focus\": true}", "unknown member \"method\""},
      {"{\"frame\": 1, \"gyro\": {}}", "\"gyro\" needs \"attitude\", \"rate\" or \"supported\""},
      {"{\"frame\": 1, \"gyro\": [0]}", "\"gyro\" must be an object"},
      {"{\"frame\": 1, \"gyro\": {\"attitude\": [0, 0, 1]}}", "gyro \"attitude\" must be an array of 4 numbers"},
      {"{\"frame\": 1, \"gyro\": {\"rate\": [0, \"1\", 0]}}", "gyro \"rate\" must be an array of 3 numbers"},
      {"{\"frame\": 1, \"gyro\": {\"rate\": [0, 1e300, 0]}}", "gyro \"rate\" must be an array of 3 numbers"},
      {"{\"frame\": 1, \"gyro\": {\"supported\": 1}}", "gyro \"supported\" must be true or false"},
      {"{\"frame\": 1, \"gyro\": {\"gravity\": [0, 0, 0]}}", "unknown member \"gravity\" in \"gyro\""},
  };
  for (const auto& c : cases) {
    try {
      // Valid lines surround the bad one, so the error must stop the load even though good events
      // come before and after it.
      InputTimeline::parse(good + c.line + "\n" + good);
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.line;
    } catch (const InputTimelineError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << c.line << "\n -> " << error.what();
      // rfind with position 0 is a "starts with" test. It holds every case to the line prefix,
      // including those whose fragment leaves it out.
      EXPECT_EQ(std::string(error.what()).rfind("line 3: ", 0), 0u) << error.what();
    }
  }
}

// Guards: a missing or broken file names the file in its error.
TEST(SvcInputTimeline, FileErrorsNameTheFile) {
  // The first path is missing and the second is a .json file that must not pass as a timeline;
  // both have to end in the same exception type.
  for (const std::string& file : {kData + "no_such_timeline.jsonl", kData + "svc_settings_bad.json"}) {
    try {
      InputTimeline::load(file);
      ADD_FAILURE() << "loaded " << file;
    } catch (const InputTimelineError& error) {
      // The closing colon and space are part of the match, so the path must be set off from the
      // detail that follows it.
      EXPECT_NE(std::string(error.what()).find("input timeline \"" + file + "\": "), std::string::npos) << error.what();
    }
  }
}

}  // namespace
