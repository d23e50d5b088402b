/*
 * Keeps a list of touch records fed by two sources and ties the host keyboard to one text field.
 * The handlers built by both register methods lead to HandleTouches, which finds or creates a
 * record by finger identifier and updates it; readers use WebglTouchCount and GetWebGLTouch, and
 * UpdateWebGLTouches then ages the list. InitTextCom must name a field before ShowKeyboard does
 * anything.
 */
#include "framework/platform/PlatformSDK.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "engine/Log.h"
#include "ui/GTextInput.h"
#include "ui/Stage.h"

namespace vastmoor {

using engine::TouchPhase;

void PlatformSDK::OnHostCall(const std::string& json) {
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw std::runtime_error("host call is not a JSON object: " + json);
  auto ev = doc.find("event");
  auto par = doc.find("params");
  if (ev == doc.end() || par == doc.end()) throw std::runtime_error("host call lacks \"event\" or \"params\": " + json);
  // An event that is not a string is taken as its JSON text, so it is not rejected; it just
  // matches no known name.
  std::string event = ev->is_string() ? ev->get<std::string>() : ev->dump();
  // "params" is read as text, so it may be an object or a string holding one.
  nlohmann::json params = par->is_string() ? nlohmann::json::parse(par->get<std::string>(), nullptr, false) : *par;
  if (params.is_discarded() || !params.is_object()) throw std::runtime_error("host call params is not an object: " + json);
  engine::Log::info("PlatformSDKData\xEF\xBC\x9A" + json);
  if (event == "setOS") {
    auto os = params.find("os");
    // Only the exact text "PC" turns touch off; no value turns it back on here.
    if (os != params.end() && os->is_string() && *os == "PC") ui::Stage::inst().touchScreen = false;
  }
}

void PlatformSDK::RegisterQuickGameTouchEvent() {
  engine::Log::error("TouchEventInit");
  auto make = [this](TouchKind kind) {
    return std::make_shared<std::function<void(const OnQovTouchCallback&)>>(
        [this, kind](const OnQovTouchCallback& e) { HandleTouches(kind, e.changedTouches, e.timeStamp); });
  };
  if (!_touchStartAction) _touchStartAction = make(TouchKind::Start);
  if (!_touchMoveAction) _touchMoveAction = make(TouchKind::Move);
  if (!_touchEndAction) _touchEndAction = make(TouchKind::End);
  if (!_touchCancelAction) _touchCancelAction = make(TouchKind::Cancel);
  // The handlers are built even without a host; a later call, once a host is set, reuses them.
  if (!_host) return;
  _host->OnTouchStart(_touchStartAction);
  _host->OnTouchMove(_touchMoveAction);
  _host->OnTouchEnd(_touchEndAction);
  _host->OnTouchCancel(_touchCancelAction);
}

void PlatformSDK::RegisterQovTouchEvent() {
  auto make = [](TouchKind kind) {
    return std::make_shared<std::function<void(const std::string&)>>([kind](const std::string& text) {
      auto e = OnQovTouchCallback::Parse(text);
      // These handlers are static members, so they look the singleton up on each event instead of
      // holding this.
      PlatformSDK::Instance().HandleTouches(kind, e.touches, e.timeStamp);
    });
  };
  if (!_touchQovStartAction) _touchQovStartAction = make(TouchKind::Start);
  if (!_touchQovMoveAction) _touchQovMoveAction = make(TouchKind::Move);
  if (!_touchQovCancelAction) _touchQovCancelAction = make(TouchKind::Cancel);
  if (!_touchQovEndAction) _touchQovEndAction = make(TouchKind::End);
  auto& web = QovWebTouch::Instance();
  web.OnTouchStart(_touchQovStartAction);
  web.OnTouchMove(_touchQovMoveAction);
  web.OnTouchCancel(_touchQovCancelAction);
  web.OnTouchEnd(_touchQovEndAction);
}

engine::Touch PlatformSDK::GetWebGLTouch(int index) const {
  if (index < 0 || index >= WebglTouchCount()) throw std::out_of_range("web touch index out of range");
  return _webTouches[static_cast<size_t>(index)].touch;
}

// The returned reference is good only until the list next grows or shrinks. An unknown identifier
// gets a new record at whatever event it first appears, not just at Start.
QuickTouchData& PlatformSDK::Record(int identifier) {
  for (auto& d : _webTouches) {
    if (d.touch.fingerId == identifier) return d;
  }
  QuickTouchData d;
  d.touch.fingerId = identifier;
  d.touch.pressure = 1;
  d.touch.maximumPossiblePressure = 1;
  d.touch.type = engine::TouchType::Direct;
  d.touch.tapCount = 1;
  _webTouches.push_back(d);
  return _webTouches.back();
}

void PlatformSDK::UpdateTouch(QuickTouchData& d, engine::ScreenPoint p, int64_t t, TouchPhase phase) {
  d.touch.phase = phase;
  // Taken before position is overwritten: going from x 10 to x 14 gives a delta of 4.
  d.touch.deltaPosition = {p.x - d.touch.position.x, p.y - d.touch.position.y};
  d.touch.position = p;
  // Measured from the start of the touch: the record's time stamp is not advanced.
  d.touch.deltaTime = static_cast<float>(t - d.timeStamp) / 1000000.0f;
}

void PlatformSDK::HandleTouches(TouchKind kind, const std::vector<QovTouch>& points, int64_t timeStamp) {
  for (const auto& pt : points) {
    QuickTouchData& d = Record(pt.identifier);
    engine::ScreenPoint p{pt.clientX, pt.clientY};  // as delivered: no flip, no scaling
    switch (kind) {
      case TouchKind::Start:
        d.touch.phase = TouchPhase::Began;
        d.touch.position = p;
        d.touch.rawPosition = p;
        d.timeStamp = timeStamp;
        break;
      case TouchKind::Move:
        // A Move that arrives before the next UpdateWebGLTouches keeps Began, so a reader still
        // sees the touch begin.
        UpdateTouch(d, p, timeStamp, d.touch.phase == TouchPhase::Began ? TouchPhase::Began : TouchPhase::Moved);
        break;
      case TouchKind::End: UpdateTouch(d, p, timeStamp, TouchPhase::Ended); break;
      case TouchKind::Cancel: UpdateTouch(d, p, timeStamp, TouchPhase::Canceled); break;
    }
  }
}

// Has to run after the records were read: an Ended or Canceled touch stays listed until this call
// and is gone after it, and the indexes behind it shift down.
void PlatformSDK::UpdateWebGLTouches() {
  for (auto& d : _webTouches) {
    if (d.touch.phase == TouchPhase::Began) d.touch.phase = TouchPhase::Stationary;
  }
  if (_webTouches.empty()) return;
  std::erase_if(_webTouches, [](const QuickTouchData& d) {
    return d.touch.phase == TouchPhase::Ended || d.touch.phase == TouchPhase::Canceled;
  });
}

void PlatformSDK::InitTextCom(std::shared_ptr<ui::GTextInput> input) { inputTextField = input; }

void PlatformSDK::ShowKeyboard() {
  auto input = inputTextField.lock();
  if (!input) return;
  auto make = [this](bool replace) {
    return std::make_shared<std::function<void(const std::string&)>>([this, replace](const std::string& text) {
      // The field is looked up at each call through the weak pointer, so a handler that fires
      // after the field is gone does nothing.
      auto field = inputTextField.lock();
      if (!field) return;
      field->setText(text);
      if (replace) {
        field->ReplaceText(text);
      } else {
        ui::Stage::inst().setFocus(nullptr);
      }
    });
  };
  // A handler that exists counts as registered, so repeated ShowKeyboard calls before OnDeselect
  // add nothing twice and only show the keyboard again with the current text.
  if (!_confirmAction) {
    _confirmAction = make(false);
    if (_host) _host->OnKeyboardConfirm(_confirmAction);
  }
  if (!_completeAction) {
    _completeAction = make(false);
    if (_host) _host->OnKeyboardComplete(_completeAction);
  }
  if (!_inputAction) {
    _inputAction = make(true);
    if (_host) _host->OnKeyboardInput(_inputAction);
  }
  KeyboardOptions options;
  options.defaultValue = input->text();
  if (_host) _host->ShowKeyboard(options);
}

// The same pointer given to the On call goes to the matching Off call before it is dropped;
// clearing it lets the next ShowKeyboard register again.
void PlatformSDK::OnDeselect() {
  if (_confirmAction) {
    if (_host) _host->OffKeyboardConfirm(_confirmAction);
    _confirmAction = nullptr;
  }
  if (_completeAction) {
    if (_host) _host->OffKeyboardComplete(_completeAction);
    _completeAction = nullptr;
  }
  if (_inputAction) {
    if (_host) _host->OffKeyboardInput(_inputAction);
    _inputAction = nullptr;
  }
  if (_host) _host->HideKeyboard();
}

void PlatformSDK::ResetForTests() {
  _confirmAction = _completeAction = _inputAction = nullptr;
  inputTextField.reset();
  _touchStartAction = _touchMoveAction = _touchEndAction = _touchCancelAction = nullptr;
  _webTouches.clear();
  _host = nullptr;
  // Static, so they would otherwise carry over to the next registration.
  _touchQovStartAction = _touchQovMoveAction = _touchQovEndAction = _touchQovCancelAction = nullptr;
}

}  // namespace vastmoor
