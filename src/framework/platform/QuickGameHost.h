#pragma once
// The quick-game host runtime's touch and keyboard services. No host of this kind runs on
// the desktop; PlatformSDK then only logs and keeps its handlers.
#include <functional>
#include <memory>
#include <string>

#include "framework/platform/QovWebTouch.h"

namespace vastmoor {

struct KeyboardOptions {
  std::string defaultValue;
  int maxLength = -1;  // none
  bool multiple = false;
  bool confirmHold = false;
  std::string confirmType = "done";
};

class QuickGameHost {
public:
  using TouchHandler = std::shared_ptr<std::function<void(const OnQovTouchCallback&)>>;
  using TextHandler = std::shared_ptr<std::function<void(const std::string&)>>;
  virtual ~QuickGameHost() = default;

  virtual void OnTouchStart(TouchHandler h) = 0;
  virtual void OnTouchMove(TouchHandler h) = 0;
  virtual void OnTouchEnd(TouchHandler h) = 0;
  virtual void OnTouchCancel(TouchHandler h) = 0;

  virtual void OnKeyboardConfirm(TextHandler h) = 0;
  virtual void OnKeyboardComplete(TextHandler h) = 0;
  virtual void OnKeyboardInput(TextHandler h) = 0;
  virtual void OffKeyboardConfirm(TextHandler h) = 0;
  virtual void OffKeyboardComplete(TextHandler h) = 0;
  virtual void OffKeyboardInput(TextHandler h) = 0;
  virtual void ShowKeyboard(const KeyboardOptions& options) = 0;
  virtual void HideKeyboard() = 0;
};

}  // namespace vastmoor
