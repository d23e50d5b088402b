/*
 * Routes pointer input to display objects and to stage-wide listeners, and holds what input events
 * share: the fingers down, the focus, the hovered object and the latest pointer position. The feed
 * methods turn host input into Begin, Move and End, with the mouse's button 0 treated as one more
 * finger. A touch stays bound to the object it began on, wherever the finger goes. Objects are
 * held weakly between events and pinned by a shared pointer during dispatch, because listeners may
 * release them.
 */
#include "ui/Stage.h"

#include <algorithm>

#include "engine/GameObject.h"
#include "engine/events/Canvas.h"
#include "engine/render/RenderSystem.h"
#include "ui/GRoot.h"
#include "ui/Stats.h"
#include "ui/Timers.h"
#include "ui/render/StageRenderer.h"

namespace ui {

namespace {
// Null gives an empty weak pointer, so later lock() calls yield null without a special case. An
// object that no shared_ptr owns gives an empty one too and cannot be tracked.
std::weak_ptr<GObject> WeakOf(GObject* o) { return o ? o->weak_from_this() : std::weak_ptr<GObject>(); }
}  // namespace

SceneObjectTarget::SceneObjectTarget(engine::GameObject* object) : object_(object) {
  if (object) setName(object->name());
}

engine::GameObject* SceneObjectTarget::sceneObject() const { return object_.get(); }

Stage& Stage::inst() {
  static Stage* stage = new Stage();  // lives for the process; objects may outlive static teardown
  return *stage;
}

void Stage::reset() { inst().Reset(); }

Stage::Stage() {
  Reset();
  // Drawn over the frame after the cameras.
  auto& rs = engine::render::RenderSystem::instance();
  // Both callbacks look the stage up when they run. They must not run before this constructor
  // returns, since inst() would then re-enter the initialization of its own static.
  rs.setOverlay([] { StageRenderer::inst().Draw(Stage::inst()); });
  // Idle needs both sources to be empty: no children under the root and nothing in the canvas draw
  // list.
  rs.setOverlayIdle([] {
    const GRoot* root = Stage::inst().root();
    return (!root || root->numChildren() == 0) && engine::Canvas::DrawList().empty();
  });
}

// Also serves as the constructor's body, when there is no root or scene target yet. Afterwards
// root_ is non-null, which SetSize and the hit tests rely on.
void Stage::Reset() {
  if (root_) root_->Dispose();
  touches_.clear();
  focus_.reset();
  hover_.reset();
  for (auto* l : {&onTouchBegin, &onTouchMove, &onTouchEnd, &onMouseWheel}) l->Clear();
  // Timer ids keep counting up across a Clear, so an id kept from before cannot match a newer
  // timer.
  Timers::inst().Clear();
  touchScreen = true;
  wxWheelValue = 0;
  hitTestCamera_ = nullptr;
  sceneHitTest_ = nullptr;
  if (sceneTarget_) sceneTarget_->Dispose();
  sceneTarget_.reset();
  time_ = 0;
  lastPos_ = {};
  width_ = 1920;
  height_ = 1080;
  root_ = std::make_shared<GRoot>();
  root_->ApplyStageSize(width_, height_);
}

void Stage::SetSize(float w, float h) {
  width_ = w;
  height_ = h;
  root_->ApplyStageSize(w, h);
}

// A disposed object that someone still holds counts as no focus, so both the weak pointer and the
// disposed flag are checked.
GObject* Stage::focus() const {
  auto f = focus_.lock();
  return f && !f->isDisposed() ? f.get() : nullptr;
}

// The new focus is stored before any event goes out, so a focus-out listener already sees it
// through focus().
void Stage::setFocus(GObject* object) {
  GObject* old = focus();
  if (old == object) return;
  // Pins the old object for its own focus-out event, whose listeners may drop its last owner.
  auto keepOld = old ? old->weak_from_this().lock() : nullptr;
  focus_ = WeakOf(object);
  if (old) {
    EventContext ctx;
    old->DispatchEvent(EventType::FocusOut, ctx);
  }
  // A focus-out listener may have moved the focus elsewhere or destroyed the object; focus-in is
  // sent only if the object still has the focus.
  if (object && focus() == object) {
    EventContext ctx;
    object->DispatchEvent(EventType::FocusIn, ctx);
  }
}

EventContext Stage::Context(int id, Vec2 p, int button) const {
  EventContext ctx;
  ctx.inputEvent.touchId = id;
  ctx.inputEvent.x = p.x;
  ctx.inputEvent.y = p.y;
  ctx.inputEvent.button = button;
  return ctx;
}

// The result points into touches_ and goes stale once a touch is added or removed. Listeners can
// cause that, so callers take what they need from it before dispatching.
Stage::Touch* Stage::Find(int id) {
  auto it = std::find_if(touches_.begin(), touches_.end(), [id](const Touch& t) { return t.id == id; });
  return it == touches_.end() ? nullptr : &*it;
}

void Stage::feedTouch(int id, TouchPhase phase, float x, float y) {
  Vec2 p{x, y};
  switch (phase) {
    case TouchPhase::Began: Begin(id, p, 0); break;
    case TouchPhase::Moved: Move(id, p); break;
    case TouchPhase::Stationary: break;
    case TouchPhase::Ended: End(id, p, false, 0); break;
    case TouchPhase::Canceled: End(id, p, true, 0); break;
  }
}

void Stage::feedMouse(float x, float y, int button, std::optional<bool> down) {
  Vec2 p{x, y};
  if (!down) {
    // Hover listeners run before lastPos_ changes: touchPosition() still gives the earlier point
    // while the event carries the new one.
    UpdateHover(p);
    if (Find(kMouseTouchId)) Move(kMouseTouchId, p);
    // Move records the position only while the button is held; this covers the mouse moving with
    // no button down.
    lastPos_ = p;
    return;
  }
  if (button != 0) return;  // other buttons carry no touch meaning
  if (*down)
    Begin(kMouseTouchId, p, button);
  else
    End(kMouseTouchId, p, false, button);
}

void Stage::feedWheel(float delta) {
  // A wheel step brings no position of its own, so it goes to where the pointer was last seen.
  EventContext ctx = Context(kMouseTouchId, lastPos_);
  ctx.inputEvent.mouseWheelDelta = delta;
  if (GObject* target = DispatchTarget(lastPos_)) {
    auto keep = target->weak_from_this().lock();
    target->BubbleEvent(EventType::MouseWheel, ctx);
  }
  // The stage listeners get a context of their own, so nothing a bubbling handler did to the first
  // one reaches them.
  EventContext stageCtx = Context(kMouseTouchId, lastPos_);
  stageCtx.type = EventType::MouseWheel;
  stageCtx.inputEvent.mouseWheelDelta = delta;
  onMouseWheel.Call(stageCtx);
}

void Stage::Begin(int id, Vec2 p, int button) {
  if (Find(id)) End(id, p, true, button);  // a repeated down: the old touch is gone
  lastPos_ = p;
  GObject* target = DispatchTarget(p);
  // The touch is registered before any event is sent, so touchCount() includes the new finger
  // during TouchBegin. SwipeGesture depends on this: it starts only when the count is exactly 1.
  touches_.push_back(Touch{id, p, p, WeakOf(target)});
  auto keep = target ? target->weak_from_this().lock() : nullptr;

  // Climbs to the nearest focusable ancestor, the target included. If there is none, the press
  // clears the focus.
  GObject* focusable = target;
  while (focusable && !focusable->focusable()) focusable = focusable->parent();
  setFocus(focusable);

  // The focus listeners have just run and may have disposed the target.
  if (target && !target->isDisposed()) {
    EventContext ctx = Context(id, p, button);
    target->BubbleEvent(EventType::TouchBegin, ctx);
  }
  EventContext ctx = Context(id, p, button);
  ctx.type = EventType::TouchBegin;
  // Comes after the bubbling, so a swipe that began with this touch already knows its finger id
  // and does not take it for a second finger.
  onTouchBegin.Call(ctx);
}

void Stage::Move(int id, Vec2 p) {
  Touch* t = Find(id);
  if (!t) return;  // a move without a press is nothing to the stage
  t->pos = p;
  lastPos_ = p;
  auto target = t->target.lock();
  EventContext ctx = Context(id, p);
  ctx.type = EventType::TouchMove;
  // Here the stage listeners come before the target, the reverse of Begin and End. They may
  // dispose the target, hence the check that follows.
  onTouchMove.Call(ctx);
  if (target && !target->isDisposed()) {
    EventContext tctx = Context(id, p);
    target->BubbleEvent(EventType::TouchMove, tctx);
  }
}

void Stage::End(int id, Vec2 p, bool canceled, int button) {
  Touch* t = Find(id);
  if (!t) return;
  auto target = t->target.lock();
  // Erasing makes t stale, so the target was locked first.
  touches_.erase(touches_.begin() + (t - touches_.data()));
  lastPos_ = p;
  if (target && !target->isDisposed()) {
    EventContext ctx = Context(id, p, button);
    target->BubbleEvent(EventType::TouchEnd, ctx);
  }
  EventContext ctx = Context(id, p, button);
  ctx.type = EventType::TouchEnd;
  onTouchEnd.Call(ctx);
  // A click needs a real release and a target that survived the end listeners.
  if (canceled || !target || target->isDisposed()) return;
  GObject* over = DispatchTarget(p);
  // Releasing over a descendant still clicks: press a panel, lift over its child, and the panel is
  // clicked. Press the child and lift over the bare panel, and nothing is. A press on blank stage
  // has the root as its target.
  if (over == target.get() || target->IsAncestorOf(over)) {
    EventContext cctx = Context(id, p, button);
    target->BubbleEvent(EventType::Click, cctx);
  }
}

void Stage::UpdateHover(Vec2 p) {
  // The root does not count as hovered, so moving onto blank stage sends a roll-out with no
  // roll-over.
  GObject* now = HitTest(p);
  auto old = hover_.lock();
  if (old.get() == now) return;
  hover_ = WeakOf(now);
  auto keep = hover_.lock();  // a RollOut listener may drop the last owner of `now`
  if (old && !old->isDisposed()) {
    EventContext ctx = Context(kMouseTouchId, p);
    old->DispatchEvent(EventType::RollOut, ctx);
  }
  if (now && !now->isDisposed()) {
    EventContext ctx = Context(kMouseTouchId, p);
    now->DispatchEvent(EventType::RollOver, ctx);
  }
}

void Stage::update(float dt) {
  // The counters are cleared before the timers run, so objects made by this update's callbacks
  // stay counted until the next update.
  Stats::LatestObjectCreation = 0;
  Stats::LatestGraphicsCreation = 0;
  time_ += dt;
  Timers::inst().Update(dt);
}

std::vector<int> Stage::GetAllTouch() const {
  std::vector<int> ids;
  for (auto& t : touches_) ids.push_back(t.id);
  return ids;
}

std::optional<Vec2> Stage::GetTouchPosition(int id) const {
  for (auto& t : touches_)
    if (t.id == id) return t.pos;
  return std::nullopt;
}

GObject* Stage::DispatchTarget(Vec2 p) const {
  GObject* hit = root_->HitTest(p);
  return hit ? hit : root_.get();
}

GObject* Stage::touchTarget() const {
  if (GObject* hit = HitTest(lastPos_)) return hit;
  engine::GameObject* found = nullptr;
  if (engine::Object* camera = hitTestCamera(); camera && sceneHitTest_) found = sceneHitTest_(camera, lastPos_);
  // The last scene target is kept while the pointer is over nothing, so returning to the same
  // scene object gives the same pointer.
  if (!found) return nullptr;
  if (!sceneTarget_ || sceneTarget_->sceneObject() != found) {
    // The previous target stays a disposed object for whoever still holds it.
    if (sceneTarget_) sceneTarget_->Dispose();
    sceneTarget_ = std::make_shared<SceneObjectTarget>(found);
  }
  return sceneTarget_.get();
}

GObject* Stage::HitTest(Vec2 p) const {
  GObject* hit = root_->HitTest(p);
  return hit == root_.get() ? nullptr : hit;
}

bool Stage::isTouchOnUI() const { return HitTest(lastPos_) != nullptr; }

}  // namespace ui
