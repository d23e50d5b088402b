/*
 * Runs one press at a time: touch-begin arms a timer, the timer fires onAction, and a move out of
 * range or the lift goes through Cancel, which clears both timer and tracking.
 */
#include "ui/LongPressGesture.h"

#include "ui/Timers.h"
#include "ui/UIConfig.h"

namespace ui {

LongPressGesture::~LongPressGesture() {
  if (timer_) Timers::inst().Remove(timer_);
}

void LongPressGesture::Cancel() {
  if (timer_) Timers::inst().Remove(timer_);
  timer_ = 0;
  tracking_ = false;
}

void LongPressGesture::TouchBegin(EventContext& ctx) {
  // A second finger is ignored while one is tracked.
  if (tracking_) return;
  tracking_ = true;
  finger_ = ctx.inputEvent.touchId;
  start_ = {ctx.inputEvent.x, ctx.inputEvent.y};
  last_ = ctx.inputEvent;
  // The timer is removed by Cancel and the destructor, so the raw capture stays valid.
  timer_ = Timers::inst().Add(trigger, 1, [this](const std::any&) {
    timer_ = 0;
    // The repeating timer is set before onAction fires, so a listener that calls Cancel also stops
    // the repeats.
    if (interval > 0) timer_ = Timers::inst().Add(interval, 0, [this](const std::any&) { Fire(onAction, last_); });
    Fire(onAction, last_);
  });
  Fire(onBegin, last_);
}

void LongPressGesture::TouchMove(EventContext& ctx) {
  if (!tracking_ || ctx.inputEvent.touchId != finger_) return;
  last_ = ctx.inputEvent;
  float range = holdRangeRadius >= 0 ? holdRangeRadius : UIConfig::longPressHoldRange;
  if (distance(start_, {ctx.inputEvent.x, ctx.inputEvent.y}) > range) Cancel();
}

void LongPressGesture::TouchEnd(EventContext& ctx) {
  if (!tracking_ || ctx.inputEvent.touchId != finger_) return;
  last_ = ctx.inputEvent;
  // The state is cleared before onEnd fires, which happens even if the trigger time was never
  // reached.
  Cancel();
  Fire(onEnd, last_);
}

}  // namespace ui
