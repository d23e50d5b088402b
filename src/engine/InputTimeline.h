#pragma once
// An input timeline: JSON lines of touches, mouse, keys, focus changes, host messages and
// gyroscope readings, each due at a frame (counted from 1). Loading is all or nothing: a bad line fails the
// whole file with an error naming the line. The format is in docs/formats.md.
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Input.h"

namespace engine {

class InputTimelineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TimelineEvent {
  enum class Kind { Touch, Mouse, Key, Focus, Host, Gyro };
  int frame = 1;
  int line = 0;  // where it stood in the file
  Kind kind = Kind::Touch;
  // Touch: id, phase, x, y. Mouse: x, y, button (with hasButton), down (with hasDown), scroll.
  int id = 0;
  TouchPhase phase = TouchPhase::Began;
  float x = 0, y = 0;
  int button = 0;
  bool hasDown = false;
  bool down = false;
  float scroll = 0;
  // Key: key, down. Focus: down holds the focus value.
  KeyCode key = KeyCode::None;
  // Host: object, method, text.
  std::string object, method, text;
  // Gyro: what the reading sets; the rest stays as it was.
  std::optional<GyroAttitude> attitude;
  std::optional<GyroRate> rate;
  std::optional<bool> supported;
};

class InputTimeline {
 public:
  struct Sinks {
    std::function<void(bool)> focus;
    std::function<void(const std::string& object, const std::string& method, const std::string& text)> host;
  };

  InputTimeline() = default;

  // Throws InputTimelineError ("line 3: ...") for the first bad line.
  static InputTimeline parse(std::string_view text);
  // As parse, with the file's name in front of the message; also for an unreadable file.
  static InputTimeline load(const std::filesystem::path& file);

  // Feeds the events due at frame into input and the sinks, in file order; returns how many.
  // Unset sinks drop their events.
  int deliver(int frame, Input& input, const Sinks& sinks) const;

  // The last frame holding an event, 0 when empty.
  int lastFrame() const { return events_.empty() ? 0 : events_.back().frame; }
  const std::vector<TimelineEvent>& events() const { return events_; }

 private:
  std::vector<TimelineEvent> events_;  // by frame, file order within a frame
};

}  // namespace engine
