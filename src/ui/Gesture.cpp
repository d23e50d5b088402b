/*
 * Connects a recognizer to its touch events from construction to destruction. Moves and ends come
 * from the stage, so a finger that leaves the host is still followed.
 */
#include "ui/Gesture.h"

#include "ui/GObject.h"
#include "ui/Stage.h"

namespace ui {

// The host must already be owned by a shared_ptr, because weak_from_this is empty before that.
Gesture::Gesture(GObject* host) : host_(host ? host->weak_from_this() : std::weak_ptr<GObject>()) {
  if (host) hostListener_ = host->onTouchBegin.Add([this](EventContext& c) { TouchBegin(c); });
  Stage& s = Stage::inst();
  moveListener_ = s.onTouchMove.Add([this](EventContext& c) { TouchMove(c); });
  endListener_ = s.onTouchEnd.Add([this](EventContext& c) { TouchEnd(c); });
}

// The listeners capture this, so they must not outlive the gesture.
Gesture::~Gesture() {
  if (auto h = host_.lock()) h->onTouchBegin.Remove(hostListener_);
  Stage& s = Stage::inst();
  s.onTouchMove.Remove(moveListener_);
  s.onTouchEnd.Remove(endListener_);
}

GObject* Gesture::host() const { return host_.lock().get(); }

void Gesture::Fire(EventListener& l, const InputEvent& input) const {
  EventContext ctx;
  ctx.inputEvent = input;
  ctx.sender = ctx.initiator = host();
  l.Call(ctx);
}

Vec2 Gesture::Local(Vec2 p) const {
  auto h = host_.lock();
  return h ? h->GlobalToLocal(p) : p;
}

}  // namespace ui
