/*
 * Turns raw touch, key, button and scroll reports into records and flags that can be polled during
 * a frame. beginFrame() ages what the last frame left: finished touches go, one-frame flags drop
 * and releases that were held back take effect. The feeding methods then change touches_, keys_
 * and the scroll sum, and the const getters read them. Mouse buttons have no storage of their own;
 * they are key codes in keys_, so setKey() and the key getters do their work. The counter advanced
 * in beginFrame() also times repeated taps through lastTaps_.
 */
#include "engine/Input.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace engine {

namespace {

struct KeyName {
  KeyCode code;
  std::string_view name;
};

// Searched from the top in both directions, so a second name for one code would be understood but
// never given back. None is listed too, which tells the name "None" from an unknown one.
constexpr KeyName kKeyNames[] = {
    {KeyCode::None, "None"},
    {KeyCode::Backspace, "Backspace"},
    {KeyCode::Tab, "Tab"},
    {KeyCode::Clear, "Clear"},
    {KeyCode::Return, "Return"},
    {KeyCode::Pause, "Pause"},
    {KeyCode::Escape, "Escape"},
    {KeyCode::Space, "Space"},
    {KeyCode::Exclaim, "Exclaim"},
    {KeyCode::DoubleQuote, "DoubleQuote"},
    {KeyCode::Hash, "Hash"},
    {KeyCode::Dollar, "Dollar"},
    {KeyCode::Percent, "Percent"},
    {KeyCode::Ampersand, "Ampersand"},
    {KeyCode::Quote, "Quote"},
    {KeyCode::LeftParen, "LeftParen"},
    {KeyCode::RightParen, "RightParen"},
    {KeyCode::Asterisk, "Asterisk"},
    {KeyCode::Plus, "Plus"},
    {KeyCode::Comma, "Comma"},
    {KeyCode::Minus, "Minus"},
    {KeyCode::Period, "Period"},
    {KeyCode::Slash, "Slash"},
    {KeyCode::Alpha0, "Alpha0"},
    {KeyCode::Alpha1, "Alpha1"},
    {KeyCode::Alpha2, "Alpha2"},
    {KeyCode::Alpha3, "Alpha3"},
    {KeyCode::Alpha4, "Alpha4"},
    {KeyCode::Alpha5, "Alpha5"},
    {KeyCode::Alpha6, "Alpha6"},
    {KeyCode::Alpha7, "Alpha7"},
    {KeyCode::Alpha8, "Alpha8"},
    {KeyCode::Alpha9, "Alpha9"},
    {KeyCode::Colon, "Colon"},
    {KeyCode::Semicolon, "Semicolon"},
    {KeyCode::Less, "Less"},
    {KeyCode::Equals, "Equals"},
    {KeyCode::Greater, "Greater"},
    {KeyCode::Question, "Question"},
    {KeyCode::At, "At"},
    {KeyCode::LeftBracket, "LeftBracket"},
    {KeyCode::Backslash, "Backslash"},
    {KeyCode::RightBracket, "RightBracket"},
    {KeyCode::Caret, "Caret"},
    {KeyCode::Underscore, "Underscore"},
    {KeyCode::BackQuote, "BackQuote"},
    {KeyCode::A, "A"},
    {KeyCode::B, "B"},
    {KeyCode::C, "C"},
    {KeyCode::D, "D"},
    {KeyCode::E, "E"},
    {KeyCode::F, "F"},
    {KeyCode::G, "G"},
    {KeyCode::H, "H"},
    {KeyCode::I, "I"},
    {KeyCode::J, "J"},
    {KeyCode::K, "K"},
    {KeyCode::L, "L"},
    {KeyCode::M, "M"},
    {KeyCode::N, "N"},
    {KeyCode::O, "O"},
    {KeyCode::P, "P"},
    {KeyCode::Q, "Q"},
    {KeyCode::R, "R"},
    {KeyCode::S, "S"},
    {KeyCode::T, "T"},
    {KeyCode::U, "U"},
    {KeyCode::V, "V"},
    {KeyCode::W, "W"},
    {KeyCode::X, "X"},
    {KeyCode::Y, "Y"},
    {KeyCode::Z, "Z"},
    {KeyCode::Delete, "Delete"},
    {KeyCode::Keypad0, "Keypad0"},
    {KeyCode::Keypad1, "Keypad1"},
    {KeyCode::Keypad2, "Keypad2"},
    {KeyCode::Keypad3, "Keypad3"},
    {KeyCode::Keypad4, "Keypad4"},
    {KeyCode::Keypad5, "Keypad5"},
    {KeyCode::Keypad6, "Keypad6"},
    {KeyCode::Keypad7, "Keypad7"},
    {KeyCode::Keypad8, "Keypad8"},
    {KeyCode::Keypad9, "Keypad9"},
    {KeyCode::KeypadPeriod, "KeypadPeriod"},
    {KeyCode::KeypadDivide, "KeypadDivide"},
    {KeyCode::KeypadMultiply, "KeypadMultiply"},
    {KeyCode::KeypadMinus, "KeypadMinus"},
    {KeyCode::KeypadPlus, "KeypadPlus"},
    {KeyCode::KeypadEnter, "KeypadEnter"},
    {KeyCode::KeypadEquals, "KeypadEquals"},
    {KeyCode::UpArrow, "UpArrow"},
    {KeyCode::DownArrow, "DownArrow"},
    {KeyCode::RightArrow, "RightArrow"},
    {KeyCode::LeftArrow, "LeftArrow"},
    {KeyCode::Insert, "Insert"},
    {KeyCode::Home, "Home"},
    {KeyCode::End, "End"},
    {KeyCode::PageUp, "PageUp"},
    {KeyCode::PageDown, "PageDown"},
    {KeyCode::F1, "F1"},
    {KeyCode::F2, "F2"},
    {KeyCode::F3, "F3"},
    {KeyCode::F4, "F4"},
    {KeyCode::F5, "F5"},
    {KeyCode::F6, "F6"},
    {KeyCode::F7, "F7"},
    {KeyCode::F8, "F8"},
    {KeyCode::F9, "F9"},
    {KeyCode::F10, "F10"},
    {KeyCode::F11, "F11"},
    {KeyCode::F12, "F12"},
    {KeyCode::F13, "F13"},
    {KeyCode::F14, "F14"},
    {KeyCode::F15, "F15"},
    {KeyCode::Numlock, "Numlock"},
    {KeyCode::CapsLock, "CapsLock"},
    {KeyCode::ScrollLock, "ScrollLock"},
    {KeyCode::RightShift, "RightShift"},
    {KeyCode::LeftShift, "LeftShift"},
    {KeyCode::RightControl, "RightControl"},
    {KeyCode::LeftControl, "LeftControl"},
    {KeyCode::RightAlt, "RightAlt"},
    {KeyCode::LeftAlt, "LeftAlt"},
    {KeyCode::RightCommand, "RightCommand"},
    {KeyCode::LeftCommand, "LeftCommand"},
    {KeyCode::LeftWindows, "LeftWindows"},
    {KeyCode::RightWindows, "RightWindows"},
    {KeyCode::AltGr, "AltGr"},
    {KeyCode::Help, "Help"},
    {KeyCode::Print, "Print"},
    {KeyCode::SysReq, "SysReq"},
    {KeyCode::Break, "Break"},
    {KeyCode::Menu, "Menu"},
    {KeyCode::Mouse0, "Mouse0"},
    {KeyCode::Mouse1, "Mouse1"},
    {KeyCode::Mouse2, "Mouse2"},
    {KeyCode::Mouse3, "Mouse3"},
    {KeyCode::Mouse4, "Mouse4"},
    {KeyCode::Mouse5, "Mouse5"},
    {KeyCode::Mouse6, "Mouse6"},
};

bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The position in this list is the number of the TouchPhase, and both lookups cast between the
// two, so the order must follow the enum: index 3 is "ended" and Ended is 3.
constexpr const char* kPhaseNames[] = {"began", "moved", "stationary", "ended", "canceled"};

bool isEnd(TouchPhase phase) { return phase == TouchPhase::Ended || phase == TouchPhase::Canceled; }

std::unique_ptr<Input>& slot() {
  static std::unique_ptr<Input> input;
  return input;
}

}  // namespace

std::optional<KeyCode> keyCodeFromName(std::string_view name) {
  for (const auto& entry : kKeyNames)
    if (sameNoCase(entry.name, name)) return entry.code;
  return std::nullopt;
}

std::string_view keyCodeName(KeyCode code) {
  for (const auto& entry : kKeyNames)
    if (entry.code == code) return entry.name;
  return {};
}

// Unlike key names, phase names must match by case, so "Began" gives nullopt.
std::optional<TouchPhase> touchPhaseFromName(std::string_view name) {
  for (int i = 0; i < 5; ++i)
    if (name == kPhaseNames[i]) return static_cast<TouchPhase>(i);
  return std::nullopt;
}

const char* touchPhaseName(TouchPhase phase) {
  int i = static_cast<int>(phase);
  return i >= 0 && i < 5 ? kPhaseNames[i] : "unknown";
}

Input& Input::current() {
  auto& input = slot();
  if (!input) input = std::make_unique<Input>();
  return *input;
}

// Destroys the old state, so a reference kept from an earlier current() dangles afterwards. The
// tap window goes back to its defaults as well.
void Input::resetCurrent() { slot() = std::make_unique<Input>(); }

void Input::beginFrame() {
  ++frame_;
  // Ended touches stayed readable for the whole previous frame and go now. This has to run before
  // the loop, which turns pending ends into ended touches that must last until the next call.
  std::erase_if(touches_, [](const TouchState& s) { return isEnd(s.touch.phase); });
  for (auto& s : touches_) {
    s.touch.deltaPosition = {};
    s.begunThisFrame = false;
    // The finger came down and lifted within the last frame, which showed it as began. Its end
    // appears now, with the delta running from the last shown position to the lift point: shown at
    // x 10, lifted at 14, delta 4.
    if (s.pendingEnd) {
      TouchPhase phase = *s.pendingEnd;
      s.pendingEnd.reset();
      s.frameStart = s.touch.position;
      endTouch(s, phase, s.pendingPosition);
    } else if (s.touch.phase == TouchPhase::Began || s.touch.phase == TouchPhase::Moved) {
      s.touch.phase = TouchPhase::Stationary;
    }
    s.frameStart = s.touch.position;
  }
  for (auto& k : keys_) {
    k.down = false;
    k.up = false;
    // held stayed true through the frame of the press so that GetKey() could see it. The release
    // shows now and its up flag lasts until the next call.
    if (k.pendingUp) {
      k.pendingUp = false;
      k.held = false;
      k.up = true;
    }
  }
  scroll_ = {};
}

Input::TouchState* Input::activeTouch(int fingerId) {
  // A touch waiting for its end no longer counts as active, so a new began for that finger in the
  // same frame gets its own entry and doesn't overwrite the one whose end is still to be shown.
  for (auto& s : touches_)
    if (s.touch.fingerId == fingerId && !isEnd(s.touch.phase) && !s.pendingEnd) return &s;
  return nullptr;
}

void Input::beginTouch(TouchState& s, int fingerId, ScreenPoint at) {
  int taps = 1;
  if (auto it = lastTaps_.find(fingerId); it != lastTaps_.end()) {
    const LastTap& last = it->second;
    float dx = at.x - last.position.x, dy = at.y - last.position.y;
    // Both limits are inclusive, and the distance runs from where the last touch ended to where
    // this one begins. With 10 frames and 40 pixels, an end in frame 20 and a start in frame 30,
    // 24 across and 32 up (distance 40), makes tap 2; a start in frame 31 is tap 1 again.
    if (frame_ - last.frame <= tapFrames_ && std::sqrt(dx * dx + dy * dy) <= tapDistance_) taps = last.count + 1;
  }
  // The fresh state also sets begunThisFrame and clears the pending end, so a restarted finger
  // keeps nothing of its old touch.
  s = TouchState{};
  s.touch.fingerId = fingerId;
  s.touch.position = at;
  s.touch.phase = TouchPhase::Began;
  s.touch.tapCount = taps;
  s.frameStart = at;
}

void Input::endTouch(TouchState& s, TouchPhase phase, ScreenPoint at) {
  s.touch.position = at;
  s.touch.deltaPosition = {at.x - s.frameStart.x, at.y - s.frameStart.y};
  s.touch.phase = phase;
  lastTaps_[s.touch.fingerId] = LastTap{frame_, at, s.touch.tapCount};
}

void Input::feedTouch(int fingerId, TouchPhase phase, float x, float y) {
  ScreenPoint at{x, y};
  TouchState* s = activeTouch(fingerId);
  switch (phase) {
    case TouchPhase::Began:
      if (!s) s = &touches_.emplace_back();
      beginTouch(*s, fingerId, at);
      return;
    case TouchPhase::Moved:
    case TouchPhase::Stationary:
      if (!s) {
        beginTouch(touches_.emplace_back(), fingerId, at);
        return;
      }
      s->touch.position = at;
      // Measured from the start of the frame, not from the last report: going from 100 through 105
      // to 112 gives 12, not 7.
      s->touch.deltaPosition = {at.x - s->frameStart.x, at.y - s->frameStart.y};
      // Began and moved outrank stationary within one frame.
      if (!s->begunThisFrame && (phase == TouchPhase::Moved || s->touch.phase != TouchPhase::Moved))
        s->touch.phase = phase;
      return;
    case TouchPhase::Ended:
    case TouchPhase::Canceled:
      if (!s) return;
      // Ending it at once would overwrite began before a reader saw it, so phase and position wait
      // for beginFrame().
      if (s->begunThisFrame) {
        s->pendingEnd = phase;
        s->pendingPosition = at;
      } else {
        endTouch(*s, phase, at);
      }
      return;
  }
}

std::optional<Touch> Input::GetTouch(int index) const {
  // The index is a place in the list, not a finger id, and it can shift when beginFrame() removes
  // finished touches.
  if (index < 0 || index >= touchCount()) return std::nullopt;
  return touches_[static_cast<size_t>(index)].touch;
}

void Input::setMousePosition(float x, float y) { mouse_ = {x, y}; }

bool Input::setMouseButton(int button, bool down) {
  // Without this check, -1 would land on the code just below Mouse0 and 7 on one past the last
  // slot.
  if (button < 0 || button >= kMouseButtons) return false;
  setKey(static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button), down);
  return true;
}

void Input::addMouseScroll(float dx, float dy) {
  scroll_.x += dx;
  scroll_.y += dy;
}

void Input::setKey(KeyCode code, bool down) {
  int index = static_cast<int>(code);
  // None is refused so that its slot stays released and asking for it reads false.
  if (code == KeyCode::None || index < 0 || index >= static_cast<int>(keys_.size())) return;
  KeyState& k = keys_[static_cast<size_t>(index)];
  if (down) {
    // A press of a key that is already held changes nothing, so repeated down reports don't raise
    // the down flag again.
    if (k.pendingUp)
      k.pendingUp = false;  // released and pressed again within the frame
    else if (!k.held)
      k.held = k.down = true;
  } else if (k.held && !k.pendingUp) {
    // A key pressed in this very frame keeps held until beginFrame(), or the press would be over
    // before it was read. One held since an earlier frame is released at once; pressed again in
    // the same frame, it shows up and down together.
    if (k.down)
      k.pendingUp = true;
    else {
      k.held = false;
      k.up = true;
    }
  }
}

const Input::KeyState* Input::key(KeyCode code) const {
  int index = static_cast<int>(code);
  if (index < 0 || index >= static_cast<int>(keys_.size())) return nullptr;
  return &keys_[static_cast<size_t>(index)];
}

bool Input::GetKey(KeyCode code) const {
  auto* k = key(code);
  return k && k->held;
}
bool Input::GetKeyDown(KeyCode code) const {
  auto* k = key(code);
  return k && k->down;
}
bool Input::GetKeyUp(KeyCode code) const {
  auto* k = key(code);
  return k && k->up;
}

bool Input::GetKey(std::string_view name) const {
  auto code = keyCodeFromName(name);
  return code && GetKey(*code);
}
bool Input::GetKeyDown(std::string_view name) const {
  auto code = keyCodeFromName(name);
  return code && GetKeyDown(*code);
}
bool Input::GetKeyUp(std::string_view name) const {
  auto code = keyCodeFromName(name);
  return code && GetKeyUp(*code);
}

static KeyCode mouseKey(int button) { return static_cast<KeyCode>(static_cast<int>(KeyCode::Mouse0) + button); }

bool Input::GetMouseButton(int button) const {
  return button >= 0 && button < kMouseButtons && GetKey(mouseKey(button));
}
bool Input::GetMouseButtonDown(int button) const {
  return button >= 0 && button < kMouseButtons && GetKeyDown(mouseKey(button));
}
bool Input::GetMouseButtonUp(int button) const {
  return button >= 0 && button < kMouseButtons && GetKeyUp(mouseKey(button));
}

// Mouse buttons count too, since they live in keys_.
bool Input::anyKey() const {
  return std::any_of(keys_.begin(), keys_.end(), [](const KeyState& k) { return k.held; });
}

bool Input::anyKeyDown() const {
  return std::any_of(keys_.begin(), keys_.end(), [](const KeyState& k) { return k.down; });
}

void Input::setTapWindow(int frames, float distance) {
  // Negative limits become 0. With 0 frames, a tap counts up only if it starts in the very frame
  // the last one ended.
  tapFrames_ = frames < 0 ? 0 : frames;
  tapDistance_ = distance < 0 ? 0 : distance;
}

}  // namespace engine
