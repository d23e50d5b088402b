#pragma once
// Two-finger pinch on a host object. It begins once the finger distance has changed by more
// than the drag threshold since the second finger went down; each step reports `scale`
// (current distance / distance when the second finger went down) and `delta` (change of
// scale since the previous step). Lifting either finger ends it.
#include <memory>

#include "ui/Events.h"
#include "ui/Types.h"

namespace ui {

class GObject;

class PinchGesture {
 public:
  explicit PinchGesture(GObject* host);
  ~PinchGesture();
  PinchGesture(const PinchGesture&) = delete;
  PinchGesture& operator=(const PinchGesture&) = delete;

  EventListener onBegin, onAction, onEnd;
  float scale = 1;
  float delta = 0;
  bool started() const { return started_; }

 private:
  void TouchBegin(EventContext& ctx);
  void TouchMove(EventContext& ctx);
  void TouchEnd(EventContext& ctx);
  void Fire(EventListener& l, const EventContext& from);
  Vec2 Local(Vec2 stagePoint) const;

  std::weak_ptr<GObject> host_;
  int hostListener_ = 0, moveListener_ = 0, endListener_ = 0;
  int fingers_[2] = {0, 0};
  Vec2 pos_[2];
  bool tracking_ = false, started_ = false;
  float startDistance_ = 0;
};

}  // namespace ui
