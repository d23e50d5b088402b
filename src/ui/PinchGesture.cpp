/*
 * Tracks two fingers in host coordinates and reports the ratio of their current distance to the
 * starting one. Small changes are held back until the drag sensitivity is exceeded, and then
 * onBegin precedes the first onAction.
 */
#include "ui/PinchGesture.h"

#include <cmath>

#include "ui/Stage.h"
#include "ui/UIConfig.h"

namespace ui {

void PinchGesture::TouchBegin(EventContext&) {
  Stage& s = Stage::inst();
  // Counts touches on the whole stage, so the first finger may be outside the host.
  if (tracking_ || s.touchCount() != 2) return;
  auto ids = s.GetAllTouch();
  for (int i = 0; i < 2; ++i) {
    fingers_[i] = ids[static_cast<size_t>(i)];
    pos_[i] = Local(*s.GetTouchPosition(fingers_[i]));
  }
  startDistance_ = distance(pos_[0], pos_[1]);
  tracking_ = true;
  started_ = false;
  scale = 1;
  delta = 0;
}

void PinchGesture::TouchMove(EventContext& ctx) {
  if (!tracking_) return;
  int id = ctx.inputEvent.touchId;
  int which = id == fingers_[0] ? 0 : id == fingers_[1] ? 1 : -1;
  if (which < 0) return;
  pos_[which] = Local({ctx.inputEvent.x, ctx.inputEvent.y});
  float d = distance(pos_[0], pos_[1]);
  if (!started_) {
    if (std::abs(d - startDistance_) <= UIConfig::touchDragSensitivity) return;
    started_ = true;
    scale = 1;
    Fire(onBegin, ctx.inputEvent);
    if (!tracking_) return;
  }
  // Two fingers that went down on one point have no scale to give.
  float now = startDistance_ > 0 ? d / startDistance_ : 1;
  // The step since the last report: from a start of 100, moving from 120 to 150 gives scale 1.5
  // and delta 0.3.
  delta = now - scale;
  scale = now;
  Fire(onAction, ctx.inputEvent);
}

void PinchGesture::TouchEnd(EventContext& ctx) {
  if (!tracking_) return;
  int id = ctx.inputEvent.touchId;
  if (id != fingers_[0] && id != fingers_[1]) return;
  bool wasStarted = started_;
  // Either finger's lift ends the pinch; onEnd fires only if onBegin did.
  tracking_ = started_ = false;
  if (wasStarted) Fire(onEnd, ctx.inputEvent);
}

}  // namespace ui
