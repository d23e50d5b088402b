#pragma once
// One-finger swipe on a host object. It begins once the finger moves, within one move, at
// least the drag threshold on either axis; every move then reports `delta` (host
// coordinates since the previous move) and the end reports the smoothed `velocity` (host
// units per second). A second finger ends the swipe with zero velocity.
#include <memory>

#include "ui/Events.h"
#include "ui/Types.h"

namespace ui {

class GObject;

class SwipeGesture {
 public:
  explicit SwipeGesture(GObject* host);
  ~SwipeGesture();
  SwipeGesture(const SwipeGesture&) = delete;
  SwipeGesture& operator=(const SwipeGesture&) = delete;

  EventListener onBegin, onMove, onEnd;
  Vec2 delta;
  Vec2 velocity;
  Vec2 position;  // host coordinates of the finger
  bool started() const { return started_; }
  GObject* host() const;

 private:
  void TouchBegin(EventContext& ctx);
  void TouchMove(EventContext& ctx);
  void TouchEnd(EventContext& ctx);
  void Finish(EventContext& ctx, bool keepVelocity);
  void Fire(EventListener& l, EventContext& from);
  Vec2 Local(const EventContext& ctx) const;

  std::weak_ptr<GObject> host_;
  int hostListener_ = 0, moveListener_ = 0, endListener_ = 0, beginListener_ = 0;
  int finger_ = 0;
  bool tracking_ = false, started_ = false;
  Vec2 last_;
  float lastTime_ = 0;
};

}  // namespace ui
