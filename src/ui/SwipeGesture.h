#pragma once
// One-finger swipe on a host object. It begins once the finger moves, within one move, at
// least the drag threshold on either axis; every move then reports `delta` (host
// coordinates since the previous move) and the end reports the smoothed `velocity` (host
// units per second). A second finger ends the swipe with zero velocity.
#include "ui/Gesture.h"

namespace ui {

class SwipeGesture : public Gesture {
 public:
  explicit SwipeGesture(GObject* host);
  ~SwipeGesture() override;

  EventListener onBegin, onMove, onEnd;
  Vec2 delta;
  Vec2 velocity;
  Vec2 position;  // host coordinates of the finger
  bool started() const { return started_; }

 private:
  void TouchBegin(EventContext& ctx) override;
  void TouchMove(EventContext& ctx) override;
  void TouchEnd(EventContext& ctx) override;
  void Finish(EventContext& ctx, bool keepVelocity);

  int beginListener_ = 0;
  int finger_ = 0;
  bool tracking_ = false, started_ = false;
  Vec2 last_;
  float lastTime_ = 0;
};

}  // namespace ui
