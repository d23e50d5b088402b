/*
 * Gives display objects their transforms, hit tests, events and disposal. The parent_ links form a
 * chain that the coordinate conversions, root() and bubbling walk. HitTest converts a stage point
 * to local space and hands it to HitTestLocal. BubbleEvent calls DispatchEvent on the object and
 * then its ancestors, and DispatchEvent runs OnEvent before the listener. Dispose leaves the
 * parent and clears the listeners.
 */
#include "ui/GObject.h"

#include <numbers>
#include <vector>

#include "ui/Description.h"
#include "ui/GComponent.h"
#include "ui/GRoot.h"
#include "ui/Stats.h"

namespace ui {

GObject::GObject() {
  ++Stats::ObjectCount;
  ++Stats::LatestObjectCreation;
}

GObject::~GObject() { --Stats::ObjectCount; }

EventListener* GObject::GetListener(EventType type) {
  switch (type) {
    case EventType::Click: return &onClick;
    case EventType::TouchBegin: return &onTouchBegin;
    case EventType::TouchMove: return &onTouchMove;
    case EventType::TouchEnd: return &onTouchEnd;
    case EventType::RollOver: return &onRollOver;
    case EventType::RollOut: return &onRollOut;
    case EventType::MouseWheel: return &onMouseWheel;
    case EventType::FocusIn: return &onFocusIn;
    case EventType::FocusOut: return &onFocusOut;
    case EventType::Changed: return &onChanged;
    // Submit has no listener here; callers test for null or leave this type out.
    case EventType::Submit: return nullptr;
  }
  return nullptr;
}

void GObject::SetSize(float w, float h) {
  if (w == width_ && h == height_) return;
  width_ = w;
  height_ = h;
  HandleSizeChanged();
}

GRoot* GObject::root() const {
  const GObject* p = this;
  while (p->parent_) p = p->parent_;
  return const_cast<GRoot*>(dynamic_cast<const GRoot*>(p));
}

void GObject::RemoveFromParent() {
  if (parent_) parent_->RemoveChild(this);
}

void GObject::Dispose() {
  if (disposed_) return;
  // Set first, so a Dispose reached again from the calls below returns at once.
  disposed_ = true;
  auto keep = weak_from_this().lock();  // the parent may hold the last reference
  RemoveFromParent();
  for (EventType t :
       {EventType::Click, EventType::TouchBegin, EventType::TouchMove, EventType::TouchEnd, EventType::RollOver,
        EventType::RollOut, EventType::MouseWheel, EventType::FocusIn, EventType::FocusOut, EventType::Changed})
    GetListener(t)->Clear();
}

// Scales, rotates and then moves, with the pivot as the fixed point. With size 100 by 50, pivot
// (0.5, 0.5), scale 2, no rotation and position (10, 20), the point (0, 0) becomes (-50, -25),
// then (-100, -50), and ends at (-40, -5).
Vec2 GObject::LocalToParent(Vec2 p) const {
  Vec2 pivot{pivotX_ * width_, pivotY_ * height_};
  Vec2 q = p - pivot;
  q.x *= scaleX_;
  q.y *= scaleY_;
  if (rotation_ != 0) {
    float r = rotation_ * std::numbers::pi_v<float> / 180.f;
    float c = std::cos(r), s = std::sin(r);
    q = {q.x * c - q.y * s, q.x * s + q.y * c};
  }
  return q + pivot + Vec2{x_, y_};
}

// Undoes LocalToParent in reverse order: position, rotation by the negative angle, scale. The
// (-40, -5) from the example there becomes (-100, -50), then (-50, -25), then (0, 0).
Vec2 GObject::ParentToLocal(Vec2 p) const {
  Vec2 pivot{pivotX_ * width_, pivotY_ * height_};
  Vec2 q = p - Vec2{x_, y_} - pivot;
  if (rotation_ != 0) {
    float r = -rotation_ * std::numbers::pi_v<float> / 180.f;
    float c = std::cos(r), s = std::sin(r);
    q = {q.x * c - q.y * s, q.x * s + q.y * c};
  }
  // A zero scale has no inverse; the point lands nowhere (NaN fails every bounds test).
  q.x = scaleX_ != 0 ? q.x / scaleX_ : std::nanf("");
  q.y = scaleY_ != 0 ? q.y / scaleY_ : std::nanf("");
  return q + pivot;
}

Vec2 GObject::LocalToGlobal(Vec2 p) const {
  for (const GObject* o = this; o; o = o->parent_) p = o->LocalToParent(p);
  return p;
}

Vec2 GObject::GlobalToLocal(Vec2 p) const {
  std::vector<const GObject*> chain;
  for (const GObject* o = this; o; o = o->parent_) chain.push_back(o);
  // ParentToLocal needs a point in the parent's space, so the chain is walked from the topmost
  // object down.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->ParentToLocal(p);
  return p;
}

GObject* GObject::HitTest(Vec2 stagePoint) {
  // HitTestLocal does not look at ancestors, so hidden or untouchable ones have to be ruled out
  // here.
  for (const GObject* o = this; o; o = o->parent_)
    if (!o->visible_ || !o->touchable_ || o->disposed_) return nullptr;
  return HitTestLocal(GlobalToLocal(stagePoint));
}

GObject* GObject::HitTestLocal(Vec2 p) { return Rect{0, 0, width_, height_}.Contains(p) ? this : nullptr; }

// Starts at the parent, so an object is not its own ancestor; null gives false.
bool GObject::IsAncestorOf(const GObject* other) const {
  for (const GObject* o = other ? other->parent_ : nullptr; o; o = o->parent_)
    if (o == this) return true;
  return false;
}

void GObject::DispatchEvent(EventType type, EventContext& context) {
  context.type = type;
  context.sender = this;
  if (!context.initiator) context.initiator = this;
  OnEvent(type, context);
  EventListener* l = GetListener(type);
  // disposed_ is tested after OnEvent, which may have disposed the object.
  if (l && !l->isEmpty() && !disposed_) l->Call(context);
}

void GObject::BubbleEvent(EventType type, EventContext& context) {
  // Hold the whole chain: a callback may remove or dispose any of them.
  std::vector<GObject*> chain;
  std::vector<std::shared_ptr<GObject>> keep;
  // The path is fixed here, so reparenting during a callback does not change which ancestors are
  // visited.
  for (GObject* o = this; o; o = o->parent_) {
    chain.push_back(o);
    if (auto held = o->weak_from_this().lock()) keep.push_back(std::move(held));
  }
  context.initiator = this;
  for (GObject* o : chain) {
    if (o->disposed_) continue;
    o->DispatchEvent(type, context);
    if (context.isPropagationStopped()) break;
  }
}

void GObject::SetupFromDescription(const nlohmann::json& n) {
  name_ = desc::Str(n, "name", name_);
  id_ = desc::Str(n, "id", id_);
  x_ = desc::Num(n, "x", x_);
  y_ = desc::Num(n, "y", y_);
  // A missing member keeps the current value, so the texture size GImage sets beforehand survives
  // a node without "width" and "height".
  SetSize(desc::Num(n, "width", width_), desc::Num(n, "height", height_));
  Vec2 s = desc::Pair(n, "scale", {scaleX_, scaleY_});
  SetScale(s.x, s.y);
  rotation_ = desc::Num(n, "rotation", rotation_);
  Vec2 p = desc::Pair(n, "pivot", {pivotX_, pivotY_});
  SetPivot(p.x, p.y);
  alpha_ = desc::Num(n, "alpha", alpha_);
  visible_ = desc::Bool(n, "visible", visible_);
  touchable_ = desc::Bool(n, "touchable", touchable_);
}

}  // namespace ui
