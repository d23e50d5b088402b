#pragma once
// Serves the web and quick-game hosts: their touch events become engine touch records,
// the host keyboard edits one bound UI text input, and host calls are handled.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Input.h"
#include "framework/boot/Singleton.h"
#include "framework/platform/QovWebTouch.h"
#include "framework/platform/QuickGameHost.h"

namespace ui {
class GTextInput;
class InputTextField;
}  // namespace ui

namespace vastmoor {

struct QuickTouchData {
  engine::Touch touch;
  int64_t timeStamp = 0;  // host time of the event that began the touch
};

class PlatformSDK : public Singleton<PlatformSDK> {
public:
  void Init() {}
  void Dispose() {}
  void UnregisterQuickGameTouchEvent() {}

  // Throws std::runtime_error for text that is not an event envelope; nothing changes then.
  void OnHostCall(const std::string& json);

  void RegisterQuickGameTouchEvent();
  void RegisterQovTouchEvent();

  int WebglTouchCount() const { return static_cast<int>(_webTouches.size()); }
  // Throws std::out_of_range for an index outside the list.
  engine::Touch GetWebGLTouch(int index) const;
  void UpdateWebGLTouches();

  // Touch events as the hosts deliver them; the quick-game host walks changedTouches,
  // the web page walks touches.
  enum class TouchKind { Start, Move, End, Cancel };
  void HandleTouches(TouchKind kind, const std::vector<QovTouch>& points, int64_t timeStamp);

  void InitTextCom(std::shared_ptr<ui::GTextInput> input);
  void ShowKeyboard();
  void OnSelect() { ShowKeyboard(); }
  void OnPointerDown() { ShowKeyboard(); }
  void OnDeselect();

  // The quick-game host, none on the desktop.
  void SetQuickGameHost(std::shared_ptr<QuickGameHost> host) { _host = std::move(host); }
  void ResetForTests();

private:
  friend class Singleton<PlatformSDK>;
  PlatformSDK() = default;

  QuickTouchData& Record(int identifier);
  void UpdateTouch(QuickTouchData& data, engine::ScreenPoint p, int64_t t, engine::TouchPhase phase);

  QuickGameHost::TextHandler _confirmAction, _completeAction, _inputAction;
  std::weak_ptr<ui::GTextInput> inputTextField;
  QuickGameHost::TouchHandler _touchStartAction, _touchMoveAction, _touchEndAction, _touchCancelAction;
  std::vector<QuickTouchData> _webTouches;
  std::shared_ptr<QuickGameHost> _host;

  static inline QovWebTouch::Callback _touchQovStartAction, _touchQovMoveAction, _touchQovEndAction,
      _touchQovCancelAction;
};

}  // namespace vastmoor
