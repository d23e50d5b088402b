#pragma once
// Press and hold on a host object: onBegin when the finger goes down, onAction once it has
// been held `trigger` seconds (then every `interval` seconds when interval > 0), onEnd when it
// lifts. Wandering farther than the hold range cancels the press without onEnd. Timed by the
// stage's timers.
#include <memory>

#include "ui/Events.h"
#include "ui/Types.h"

namespace ui {

class GObject;

class LongPressGesture {
 public:
  explicit LongPressGesture(GObject* host);
  ~LongPressGesture();
  LongPressGesture(const LongPressGesture&) = delete;
  LongPressGesture& operator=(const LongPressGesture&) = delete;

  EventListener onBegin, onAction, onEnd;
  float trigger = 1.5f;
  float interval = 0;
  float holdRangeRadius = -1;  // below 0: the toolkit's UIConfig::longPressHoldRange

  void Cancel();

 private:
  void TouchBegin(EventContext& ctx);
  void TouchMove(EventContext& ctx);
  void TouchEnd(EventContext& ctx);
  void Fire(EventListener& l);

  std::weak_ptr<GObject> host_;
  int hostListener_ = 0, moveListener_ = 0, endListener_ = 0;
  int timer_ = 0;
  int finger_ = 0;
  bool tracking_ = false;
  Vec2 start_;
  InputEvent last_;
};

}  // namespace ui
