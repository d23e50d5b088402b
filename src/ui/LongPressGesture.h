#pragma once
// Press and hold on a host object: onBegin when the finger goes down, onAction once it has
// been held `trigger` seconds (then every `interval` seconds when interval > 0), onEnd when it
// lifts. Wandering farther than the hold range cancels the press without onEnd. Timed by the
// stage's timers.
#include "ui/Gesture.h"

namespace ui {

class LongPressGesture : public Gesture {
 public:
  explicit LongPressGesture(GObject* host) : Gesture(host) {}
  ~LongPressGesture() override;

  EventListener onBegin, onAction, onEnd;
  float trigger = 1.5f;
  float interval = 0;
  float holdRangeRadius = -1;  // below 0: the toolkit's UIConfig::longPressHoldRange

  void Cancel();

 private:
  void TouchBegin(EventContext& ctx) override;
  void TouchMove(EventContext& ctx) override;
  void TouchEnd(EventContext& ctx) override;

  int timer_ = 0;
  int finger_ = 0;
  bool tracking_ = false;
  Vec2 start_;
  InputEvent last_;
};

}  // namespace ui
