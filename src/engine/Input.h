#pragma once
// The engine's input state for one frame: touches, mouse, keys and the gyroscope. The frame
// loop calls beginFrame() once per frame before feeding that frame's events; readers then see
// the frame's state. Down and up flags last one frame; a touch that ended or was canceled is
// gone the frame after; a touch without news becomes stationary. Main thread only.
#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

namespace engine {

// The engine's key codes, numbered as the scripts know them.
enum class KeyCode : int {
  None = 0,
  Backspace = 8,
  Tab = 9,
  Clear = 12,
  Return = 13,
  Pause = 19,
  Escape = 27,
  Space = 32,
  Exclaim = 33,
  DoubleQuote = 34,
  Hash = 35,
  Dollar = 36,
  Percent = 37,
  Ampersand = 38,
  Quote = 39,
  LeftParen = 40,
  RightParen = 41,
  Asterisk = 42,
  Plus = 43,
  Comma = 44,
  Minus = 45,
  Period = 46,
  Slash = 47,
  Alpha0 = 48,
  Alpha1,
  Alpha2,
  Alpha3,
  Alpha4,
  Alpha5,
  Alpha6,
  Alpha7,
  Alpha8,
  Alpha9,
  Colon = 58,
  Semicolon = 59,
  Less = 60,
  Equals = 61,
  Greater = 62,
  Question = 63,
  At = 64,
  LeftBracket = 91,
  Backslash = 92,
  RightBracket = 93,
  Caret = 94,
  Underscore = 95,
  BackQuote = 96,
  A = 97,
  B,
  C,
  D,
  E,
  F,
  G,
  H,
  I,
  J,
  K,
  L,
  M,
  N,
  O,
  P,
  Q,
  R,
  S,
  T,
  U,
  V,
  W,
  X,
  Y,
  Z,
  Delete = 127,
  Keypad0 = 256,
  Keypad1,
  Keypad2,
  Keypad3,
  Keypad4,
  Keypad5,
  Keypad6,
  Keypad7,
  Keypad8,
  Keypad9,
  KeypadPeriod = 266,
  KeypadDivide = 267,
  KeypadMultiply = 268,
  KeypadMinus = 269,
  KeypadPlus = 270,
  KeypadEnter = 271,
  KeypadEquals = 272,
  UpArrow = 273,
  DownArrow = 274,
  RightArrow = 275,
  LeftArrow = 276,
  Insert = 277,
  Home = 278,
  End = 279,
  PageUp = 280,
  PageDown = 281,
  F1 = 282,
  F2,
  F3,
  F4,
  F5,
  F6,
  F7,
  F8,
  F9,
  F10,
  F11,
  F12,
  F13,
  F14,
  F15,
  Numlock = 300,
  CapsLock = 301,
  ScrollLock = 302,
  RightShift = 303,
  LeftShift = 304,
  RightControl = 305,
  LeftControl = 306,
  RightAlt = 307,
  LeftAlt = 308,
  RightCommand = 309,
  LeftCommand = 310,
  LeftWindows = 311,
  RightWindows = 312,
  AltGr = 313,
  Help = 315,
  Print = 316,
  SysReq = 317,
  Break = 318,
  Menu = 319,
  Mouse0 = 323,
  Mouse1,
  Mouse2,
  Mouse3,
  Mouse4,
  Mouse5,
  Mouse6,
};

// Names compare without regard to case ("keypad1" is Keypad1); unknown names give nullopt.
std::optional<KeyCode> keyCodeFromName(std::string_view name);
// The code's name, or "" for a number without one.
std::string_view keyCodeName(KeyCode code);

enum class TouchPhase : int { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

// "began", "moved", "stationary", "ended", "canceled".
std::optional<TouchPhase> touchPhaseFromName(std::string_view name);
const char* touchPhaseName(TouchPhase phase);

// Engine screen pixels, origin at the bottom left.
struct ScreenPoint {
  float x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

enum class TouchType : int { Direct = 0, Indirect = 1, Stylus = 2 };

struct Touch {
  int fingerId = 0;
  ScreenPoint position;
  ScreenPoint deltaPosition;  // since the previous frame
  TouchPhase phase = TouchPhase::Began;
  int tapCount = 1;
  // The rest of the engine's touch record, for hosts that deliver touches themselves.
  ScreenPoint rawPosition;
  float deltaTime = 0;
  TouchType type = TouchType::Direct;
  float pressure = 1;
  float maximumPossiblePressure = 1;
  float radius = 0;
  float radiusVariance = 0;
  float altitudeAngle = 0;
  float azimuthAngle = 0;
};

// Gyroscope attitude as a quaternion (x, y, z, w) and rotation rate in radians per second.
struct GyroAttitude {
  float x = 0, y = 0, z = 0, w = 1;
};
struct GyroRate {
  float x = 0, y = 0, z = 0;
};

class Input {
 public:
  static constexpr int kMouseButtons = 7;

  // The process-wide state the frame loop feeds.
  static Input& current();
  static void resetCurrent();

  void beginFrame();

  // Feeding. A began for a finger already down restarts it; moved or stationary for an
  // unknown finger begins it; an end for an unknown finger is dropped. An end (or key or
  // button release) in the frame of its beginning shows one frame later, so none is missed.
  void feedTouch(int fingerId, TouchPhase phase, float x, float y);
  void setMousePosition(float x, float y);
  // Buttons 0-6 (also keys Mouse0-Mouse6); false for another button.
  bool setMouseButton(int button, bool down);
  void addMouseScroll(float dx, float dy);
  void setKey(KeyCode key, bool down);

  int touchCount() const { return static_cast<int>(touches_.size()); }
  // nullopt when index is not below touchCount().
  std::optional<Touch> GetTouch(int index) const;

  ScreenPoint mousePosition() const { return mouse_; }
  ScreenPoint mouseScrollDelta() const { return scroll_; }
  bool GetMouseButton(int button) const;
  bool GetMouseButtonDown(int button) const;
  bool GetMouseButtonUp(int button) const;

  bool GetKey(KeyCode key) const;
  bool GetKeyDown(KeyCode key) const;
  bool GetKeyUp(KeyCode key) const;
  // By key name; an unknown name reads as not pressed.
  bool GetKey(std::string_view name) const;
  bool GetKeyDown(std::string_view name) const;
  bool GetKeyUp(std::string_view name) const;
  bool anyKey() const;
  bool anyKeyDown() const;

  // Taps of one finger within frames of each other and distance pixels apart count up.
  void setTapWindow(int frames, float distance);

  bool supportsGyroscope() const { return gyroSupported_; }
  void setSupportsGyroscope(bool supported) { gyroSupported_ = supported; }
  bool gyroEnabled() const { return gyroEnabled_; }
  void setGyroEnabled(bool enabled) { gyroEnabled_ = enabled; }
  GyroAttitude gyroAttitude() const { return attitude_; }
  void setGyroAttitude(GyroAttitude attitude) { attitude_ = attitude; }
  GyroRate gyroRotationRateUnbiased() const { return rate_; }
  void setGyroRotationRateUnbiased(GyroRate rate) { rate_ = rate; }

 private:
  struct KeyState {
    bool held = false, down = false, up = false, pendingUp = false;
  };
  struct TouchState {
    Touch touch;
    ScreenPoint frameStart;
    bool begunThisFrame = true;
    std::optional<TouchPhase> pendingEnd;
    ScreenPoint pendingPosition;
  };
  struct LastTap {
    long frame = 0;
    ScreenPoint position;
    int count = 0;
  };

  const KeyState* key(KeyCode code) const;
  TouchState* activeTouch(int fingerId);
  void beginTouch(TouchState& state, int fingerId, ScreenPoint at);
  void endTouch(TouchState& state, TouchPhase phase, ScreenPoint at);

  std::array<KeyState, static_cast<int>(KeyCode::Mouse6) + 1> keys_{};
  std::vector<TouchState> touches_;
  std::map<int, LastTap> lastTaps_;
  long frame_ = 0;
  int tapFrames_ = 10;
  float tapDistance_ = 40.0f;
  ScreenPoint mouse_, scroll_;
  bool gyroSupported_ = false, gyroEnabled_ = false;
  GyroAttitude attitude_;
  GyroRate rate_;
};

}  // namespace engine
