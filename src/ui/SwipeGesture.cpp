#include "ui/SwipeGesture.h"

#include <algorithm>
#include <cmath>

#include "ui/Stage.h"
#include "ui/UIConfig.h"

namespace ui {

namespace {
// A finger resting this long before it lifts releases with no velocity.
constexpr float kRestTime = 0.25f;
// Share of the newest move in the smoothed velocity.
constexpr float kSmoothing = 0.5f;
// Moves that arrive within one frame are timed as one frame at 60 frames per second.
constexpr float kMinStep = 1.f / 60;
}  // namespace

SwipeGesture::SwipeGesture(GObject* host) : Gesture(host) {
  // Any second finger, wherever it lands, ends a one-finger swipe.
  beginListener_ = Stage::inst().onTouchBegin.Add([this](EventContext& c) {
    if (tracking_ && c.inputEvent.touchId != finger_) Finish(c, false);
  });
}

SwipeGesture::~SwipeGesture() { Stage::inst().onTouchBegin.Remove(beginListener_); }

void SwipeGesture::TouchBegin(EventContext& ctx) {
  if (Stage::inst().touchCount() != 1) return;
  tracking_ = true;
  started_ = false;
  finger_ = ctx.inputEvent.touchId;
  last_ = position = Local({ctx.inputEvent.x, ctx.inputEvent.y});
  lastTime_ = Stage::inst().time();
  delta = velocity = {};
}

void SwipeGesture::TouchMove(EventContext& ctx) {
  if (!tracking_ || ctx.inputEvent.touchId != finger_) return;
  Stage& s = Stage::inst();
  Vec2 p = Local({ctx.inputEvent.x, ctx.inputEvent.y});
  Vec2 d = p - last_;
  last_ = p;
  float step = std::max(s.time() - lastTime_, kMinStep);
  lastTime_ = s.time();
  if (!started_) {
    float threshold = s.touchScreen ? UIConfig::touchDragSensitivity : UIConfig::mouseDragSensitivity;
    if (std::abs(d.x) < threshold && std::abs(d.y) < threshold) return;
    started_ = true;
    velocity = delta = {};
    position = p;
    Fire(onBegin, ctx.inputEvent);
    if (!tracking_) return;
  }
  velocity = velocity * (1 - kSmoothing) + (d / step) * kSmoothing;
  delta = d;
  position = p;
  Fire(onMove, ctx.inputEvent);
}

void SwipeGesture::TouchEnd(EventContext& ctx) {
  if (!tracking_ || ctx.inputEvent.touchId != finger_) return;
  Finish(ctx, true);
}

void SwipeGesture::Finish(EventContext& ctx, bool keepVelocity) {
  bool wasStarted = started_;
  tracking_ = started_ = false;
  if (!wasStarted) return;
  float rest = Stage::inst().time() - lastTime_;
  if (!keepVelocity)
    velocity = {};
  else
    velocity = velocity * std::clamp(1 - rest / kRestTime, 0.f, 1.f);
  delta = {};
  Fire(onEnd, ctx.inputEvent);
}

}  // namespace ui
