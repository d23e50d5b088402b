#include "ui/LongPressGesture.h"

#include "ui/GObject.h"
#include "ui/Stage.h"
#include "ui/Timers.h"
#include "ui/UIConfig.h"

namespace ui {

LongPressGesture::LongPressGesture(GObject* host) : host_(host ? host->weak_from_this() : std::weak_ptr<GObject>()) {
  if (host) hostListener_ = host->onTouchBegin.Add([this](EventContext& c) { TouchBegin(c); });
  Stage& s = Stage::inst();
  moveListener_ = s.onTouchMove.Add([this](EventContext& c) { TouchMove(c); });
  endListener_ = s.onTouchEnd.Add([this](EventContext& c) { TouchEnd(c); });
}

LongPressGesture::~LongPressGesture() {
  if (auto h = host_.lock()) h->onTouchBegin.Remove(hostListener_);
  Stage& s = Stage::inst();
  s.onTouchMove.Remove(moveListener_);
  s.onTouchEnd.Remove(endListener_);
  if (timer_) Timers::inst().Remove(timer_);
}

void LongPressGesture::Cancel() {
  if (timer_) Timers::inst().Remove(timer_);
  timer_ = 0;
  tracking_ = false;
}

void LongPressGesture::TouchBegin(EventContext& ctx) {
  if (tracking_) return;
  tracking_ = true;
  finger_ = ctx.inputEvent.touchId;
  start_ = {ctx.inputEvent.x, ctx.inputEvent.y};
  last_ = ctx.inputEvent;
  // The timer is removed by Cancel and the destructor, so the raw capture stays valid.
  timer_ = Timers::inst().Add(trigger, 1, [this](const std::any&) {
    timer_ = 0;
    if (interval > 0) timer_ = Timers::inst().Add(interval, 0, [this](const std::any&) { Fire(onAction); });
    Fire(onAction);
  });
  Fire(onBegin);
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
  Cancel();
  Fire(onEnd);
}

void LongPressGesture::Fire(EventListener& l) {
  EventContext ctx;
  ctx.inputEvent = last_;
  ctx.sender = ctx.initiator = host_.lock().get();
  l.Call(ctx);
}

}  // namespace ui
