#pragma once
// Two-finger pinch on a host object. It begins once the finger distance has changed by more
// than the drag threshold since the second finger went down; each step reports `scale`
// (current distance / distance when the second finger went down) and `delta` (change of
// scale since the previous step). Lifting either finger ends it.
#include "ui/Gesture.h"

namespace ui {

class PinchGesture : public Gesture {
 public:
  explicit PinchGesture(GObject* host) : Gesture(host) {}

  EventListener onBegin, onAction, onEnd;
  float scale = 1;
  float delta = 0;
  bool started() const { return started_; }

 private:
  void TouchBegin(EventContext& ctx) override;
  void TouchMove(EventContext& ctx) override;
  void TouchEnd(EventContext& ctx) override;

  int fingers_[2] = {0, 0};
  Vec2 pos_[2];
  bool tracking_ = false, started_ = false;
  float startDistance_ = 0;
};

}  // namespace ui
