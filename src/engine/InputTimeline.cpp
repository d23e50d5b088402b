/*
 * Reads a script of input events, one JSON object per line, and plays it into an Input and two
 * callbacks frame by frame. parse() splits the text, skips blank and comment lines and hands the
 * others to readLine(), which picks the reader that fits the event and fills a TimelineEvent. Bad
 * content leaves the readers as a LineError, which parse() turns into an InputTimelineError with
 * the line number; load() puts the file name before that. Events end up sorted by frame, and
 * deliver() relies on this to find a frame's group by binary search.
 */
#include "engine/InputTimeline.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/FileBytes.h"

namespace engine {

namespace {

using nlohmann::json;

// A failure inside one line; the caller adds the line number.
struct LineError {
  std::string message;
};

[[noreturn]] void fail(std::string message) { throw LineError{std::move(message)}; }

// Refuses members outside the list, so a misspelled optional one such as "scrol" is an error and
// isn't silently ignored. An empty where means the top level of the line.
void onlyMembers(const json& object, std::initializer_list<std::string_view> allowed, std::string_view where) {
  for (const auto& [name, value] : object.items()) {
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
      fail(where.empty() ? fmt::format("unknown member \"{}\"", name)
                         : fmt::format("unknown member \"{}\" in \"{}\"", name, where));
  }
}

long long integer(const json& object, const char* name, long long low, long long high, std::string_view what) {
  auto it = object.find(name);
  if (it == object.end()) fail(fmt::format("{} is missing", what));
  bool ok = false;
  long long value = 0;
  // Non-negative JSON integers are stored as unsigned and also answer true to is_number_integer(),
  // so this check comes first. Comparing before the cast keeps 18446744073709551615 from turning
  // into -1, and needs a high that isn't negative. A number with a fraction part, even 1.0,
  // matches neither branch and fails.
  if (it->is_number_unsigned()) {
    auto u = it->get<unsigned long long>();
    ok = u <= static_cast<unsigned long long>(high);
    value = static_cast<long long>(ok ? u : 0);
  } else if (it->is_number_integer()) {
    value = it->get<long long>();
    ok = true;
  }
  if (!ok || value < low || value > high) fail(fmt::format("{} must be an integer from {} to {}", what, low, high));
  return value;
}

float number(const json& object, const char* name, std::string_view what) {
  auto it = object.find(name);
  if (it == object.end()) fail(fmt::format("{} is missing", what));
  if (!it->is_number()) fail(fmt::format("{} must be a number", what));
  double v = it->get<double>();
  // Checked as a double, since a value such as 1e39 is finite there but too large for the float it
  // becomes.
  if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
    fail(fmt::format("{} is out of range", what));
  return static_cast<float>(v);
}

bool boolean(const json& value, std::string_view what) {
  if (!value.is_boolean()) fail(fmt::format("{} must be true or false", what));
  return value.get<bool>();
}

void readTouch(const json& touch, TimelineEvent& e) {
  if (!touch.is_object()) fail("\"touch\" must be an object");
  onlyMembers(touch, {"id", "phase", "x", "y"}, "touch");
  e.kind = TimelineEvent::Kind::Touch;
  e.id = static_cast<int>(integer(touch, "id", 0, std::numeric_limits<int>::max(), "touch \"id\""));
  auto phase = touch.find("phase");
  if (phase == touch.end()) fail("touch \"phase\" is missing");
  auto parsed = phase->is_string() ? touchPhaseFromName(phase->get<std::string>()) : std::nullopt;
  if (!parsed) fail("touch \"phase\" must be one of began, moved, stationary, ended, canceled");
  e.phase = *parsed;
  e.x = number(touch, "x", "touch \"x\"");
  e.y = number(touch, "y", "touch \"y\"");
}

void readMouse(const json& mouse, TimelineEvent& e) {
  if (!mouse.is_object()) fail("\"mouse\" must be an object");
  onlyMembers(mouse, {"x", "y", "button", "down", "scroll"}, "mouse");
  e.kind = TimelineEvent::Kind::Mouse;
  // The position is required even on a line that just clicks or scrolls, because deliver() sets it
  // for each mouse event.
  e.x = number(mouse, "x", "mouse \"x\"");
  e.y = number(mouse, "y", "mouse \"y\"");
  // button stays 0 when absent, so "down" alone means button 0. "button" without "down" changes no
  // button, because deliver() acts on hasDown.
  if (mouse.contains("button"))
    e.button = static_cast<int>(integer(mouse, "button", 0, Input::kMouseButtons - 1, "mouse \"button\""));
  if (auto down = mouse.find("down"); down != mouse.end()) {
    e.hasDown = true;
    e.down = boolean(*down, "mouse \"down\"");
  }
  if (mouse.contains("scroll")) e.scroll = number(mouse, "scroll", "mouse \"scroll\"");
}

void readKey(const json& line, TimelineEvent& e) {
  onlyMembers(line, {"frame", "key", "down"}, {});
  e.kind = TimelineEvent::Kind::Key;
  const json& key = line["key"];
  if (!key.is_string()) fail("\"key\" must be a key name such as \"Keypad1\"");
  auto code = keyCodeFromName(key.get<std::string>());
  // "None" is a known name, but setKey() ignores that code, so it is refused here and not left
  // without effect.
  if (!code || *code == KeyCode::None) fail(fmt::format("unknown key \"{}\"", key.get<std::string>()));
  e.key = *code;
  auto down = line.find("down");
  if (down == line.end()) fail("\"down\" (true or false) is required with \"key\"");
  e.hasDown = true;
  e.down = boolean(*down, "\"down\"");
}

void readHost(const json& line, TimelineEvent& e) {
  onlyMembers(line, {"frame", "host", "method", "text"}, {});
  e.kind = TimelineEvent::Kind::Host;
  const json& host = line["host"];
  if (!host.is_string() || host.get<std::string>().empty()) fail("\"host\" must be a non-empty object name");
  e.object = host.get<std::string>();
  auto method = line.find("method");
  if (method == line.end() || !method->is_string() || method->get<std::string>().empty())
    fail("\"method\" (a non-empty entry name) is required with \"host\"");
  e.method = method->get<std::string>();
  // Without "text" the host sink still gets its call, with an empty string.
  if (auto text = line.find("text"); text != line.end()) {
    if (!text->is_string()) fail("\"text\" must be a string");
    e.text = text->get<std::string>();
  }
}

// [x, y, z] or [x, y, z, w] of finite numbers.
std::vector<float> numbers(const json& value, size_t count, std::string_view what) {
  if (!value.is_array() || value.size() != count) fail(fmt::format("{} must be an array of {} numbers", what, count));
  std::vector<float> out;
  for (const json& v : value) {
    // NAN stands in for anything that isn't a number, so one test catches wrong types and values
    // too large for a float.
    double d = v.is_number() ? v.get<double>() : NAN;
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max())
      fail(fmt::format("{} must be an array of {} numbers", what, count));
    out.push_back(static_cast<float>(d));
  }
  return out;
}

void readGyro(const json& gyro, TimelineEvent& e) {
  if (!gyro.is_object()) fail("\"gyro\" must be an object");
  onlyMembers(gyro, {"attitude", "rate", "supported"}, "gyro");
  if (gyro.empty()) fail("\"gyro\" needs \"attitude\", \"rate\" or \"supported\"");
  e.kind = TimelineEvent::Kind::Gyro;
  // Readings that are absent stay unset, and deliver() then leaves those values in Input alone.
  if (auto a = gyro.find("attitude"); a != gyro.end()) {
    auto q = numbers(*a, 4, "gyro \"attitude\"");
    e.attitude = GyroAttitude{q[0], q[1], q[2], q[3]};
  }
  if (auto r = gyro.find("rate"); r != gyro.end()) {
    auto v = numbers(*r, 3, "gyro \"rate\"");
    e.rate = GyroRate{v[0], v[1], v[2]};
  }
  if (auto s = gyro.find("supported"); s != gyro.end()) e.supported = boolean(*s, "gyro \"supported\"");
}

TimelineEvent readLine(std::string_view text) {
  json line;
  try {
    line = json::parse(text.begin(), text.end());
  } catch (const json::exception& error) {  // also number overflow (out_of_range)
    fail(fmt::format("not valid JSON ({})", error.what()));
  }
  if (!line.is_object()) fail("expected a JSON object");
  TimelineEvent e;
  e.frame = static_cast<int>(integer(line, "frame", 1, std::numeric_limits<int>::max(), "\"frame\""));

  const char* found = nullptr;
  // Goes on after the first match, so that a line with two events is refused with both kinds
  // named.
  for (const char* kind : {"touch", "mouse", "key", "focus", "host", "gyro"}) {
    if (!line.contains(kind)) continue;
    if (found) fail(fmt::format("more than one event (\"{}\" and \"{}\")", found, kind));
    found = kind;
  }
  if (!found) fail("no event: expected one of \"touch\", \"mouse\", \"key\", \"focus\", \"host\", \"gyro\"");

  std::string_view kind = found;
  if (kind == "touch") {
    onlyMembers(line, {"frame", "touch"}, {});
    readTouch(line["touch"], e);
  } else if (kind == "mouse") {
    onlyMembers(line, {"frame", "mouse"}, {});
    readMouse(line["mouse"], e);
  } else if (kind == "key") {
    readKey(line, e);
  } else if (kind == "focus") {
    onlyMembers(line, {"frame", "focus"}, {});
    e.kind = TimelineEvent::Kind::Focus;
    e.down = boolean(line["focus"], "\"focus\"");
  } else if (kind == "gyro") {
    onlyMembers(line, {"frame", "gyro"}, {});
    readGyro(line["gyro"], e);
  } else {
    readHost(line, e);
  }
  return e;
}

bool isComment(std::string_view line) {
  size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return true;
  line.remove_prefix(first);
  // An event line has to begin with a brace, so neither comment mark can hide one.
  return line.front() == '#' || line.substr(0, 2) == "//";
}

}  // namespace

InputTimeline InputTimeline::parse(std::string_view text) {
  InputTimeline timeline;
  // Drops a UTF-8 byte order mark, which would otherwise stand before the first line's text and
  // keep a comment there from being recognised.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  int number = 0;
  size_t pos = 0;
  // The <= lets through the text after the last newline; if nothing is left, it counts as a blank
  // line. pos is then one past the size, which ends the loop.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++number;
    // Must come before isComment(), or a blank line with CRLF endings would be taken for JSON.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (isComment(line)) continue;
    try {
      TimelineEvent e = readLine(line);
      e.line = number;
      timeline.events_.push_back(std::move(e));
    } catch (const LineError& error) {
      throw InputTimelineError(fmt::format("line {}: {}", number, error.message));
    }
  }
  // A stable sort keeps the lines of one frame in file order, so a began stays before its ended
  // even when frames were written out of order.
  std::stable_sort(timeline.events_.begin(), timeline.events_.end(),
                   [](const TimelineEvent& a, const TimelineEvent& b) { return a.frame < b.frame; });
  return timeline;
}

InputTimeline InputTimeline::load(const std::filesystem::path& file) {
  std::error_code why;
  std::optional<std::string> text = readFileText(file, why);
  if (!text)
    throw InputTimelineError(fmt::format("input timeline \"{}\": cannot read: {}", file.string(), why.message()));
  try {
    return parse(*text);
  } catch (const InputTimelineError& error) {
    throw InputTimelineError(fmt::format("input timeline \"{}\": {}", file.string(), error.what()));
  }
}

int InputTimeline::deliver(int frame, Input& input, const Sinks& sinks) const {
  auto byFrame = [](const TimelineEvent& e, int f) { return e.frame < f; };
  // No position is kept between calls: a frame passed over is not made up for, and a repeated one
  // is delivered again. With events in frames 1, 3, 3 and 7, frame 3 delivers two and frame 4
  // none. Events whose sink is unset are counted as well.
  auto it = std::lower_bound(events_.begin(), events_.end(), frame, byFrame);
  int count = 0;
  for (; it != events_.end() && it->frame == frame; ++it, ++count) {
    const TimelineEvent& e = *it;
    switch (e.kind) {
      // A began and an ended due in the same frame both arrive here, but Input holds the end back
      // until its next beginFrame().
      case TimelineEvent::Kind::Touch: input.feedTouch(e.id, e.phase, e.x, e.y); break;
      case TimelineEvent::Kind::Mouse:
        input.setMousePosition(e.x, e.y);
        if (e.hasDown) input.setMouseButton(e.button, e.down);
        if (e.scroll != 0) input.addMouseScroll(0, e.scroll);
        break;
      case TimelineEvent::Kind::Key: input.setKey(e.key, e.down); break;
      case TimelineEvent::Kind::Focus:
        if (sinks.focus) sinks.focus(e.down);
        break;
      case TimelineEvent::Kind::Host:
        if (sinks.host) sinks.host(e.object, e.method, e.text);
        break;
      case TimelineEvent::Kind::Gyro:
        if (e.supported) input.setSupportsGyroscope(*e.supported);
        if (e.attitude) input.setGyroAttitude(*e.attitude);
        if (e.rate) input.setGyroRotationRateUnbiased(*e.rate);
        break;
    }
  }
  return count;
}

}  // namespace engine
