/*
 * Turns touch events from the UI stage and its swipe and pinch recognizers into calls on callback
 * lists. The constructor attaches to the current stage root, and adding a callback attaches again
 * when that root has changed. Swipe moves pass through a gate, isTouch, which is set at swipe
 * begin and cleared at swipe end; the other events are passed on ungated.
 */
#include "framework/input/TouchManager.h"

#include "ui/GRoot.h"
#include "ui/PinchGesture.h"
#include "ui/Stage.h"
#include "ui/SwipeGesture.h"

namespace vastmoor {

TouchManager::TouchManager() {
  checkTouchUI = true;
  Attach();
}

TouchManager::~TouchManager() = default;

void TouchManager::Attach() {
  ui::Stage& stage = ui::Stage::inst();
  // Old hooks go before new ones are made, so attaching twice does not double a notification. The
  // callback lists are left alone, so subscribers survive a move to a new root.
  stage.onTouchBegin.Remove(_stageBeginListener);
  stage.onTouchEnd.Remove(_stageEndListener);
  _swipeGesture.reset();
  _pinchGesture.reset();

  _swipeGesture = std::make_unique<ui::SwipeGesture>(stage.root());
  _pinchGesture = std::make_unique<ui::PinchGesture>(stage.root());
  _stageBeginListener = stage.onTouchBegin.Add([this](ui::EventContext&) { OnTouchBegin(); });
  _stageEndListener = stage.onTouchEnd.Add([this](ui::EventContext&) { OnTouchEnd(); });
  _swipeGesture->onBegin.Add([this](ui::EventContext&) { OnSwipeBegin(); });
  _swipeGesture->onMove.Add([this](ui::EventContext&) { OnSwipeMove(); });
  _swipeGesture->onEnd.Add([this](ui::EventContext&) { OnSwipeEnd(); });
  _pinchGesture->onBegin.Add([this](ui::EventContext&) { OnPinchBegin(); });
  _pinchGesture->onAction.Add([this](ui::EventContext&) { OnPinchAction(); });
  _pinchGesture->onEnd.Add([this](ui::EventContext&) { OnPinchEnd(); });
}

void TouchManager::EnsureAttached() {
  if (_swipeGesture->host() != ui::Stage::inst().root()) Attach();
}

void TouchManager::OnTouchBegin() { _touchBeginCallback.Invoke(); }

void TouchManager::OnTouchEnd() { _touchEndCallback.Invoke(); }

// Subscribers hear every swipe begin, even one on UI, and decide for themselves; the gate
// only decides whether the moves reach them.
void TouchManager::OnSwipeBegin() {
  _swipeBeginCallback.Invoke();
  // Runs after the subscribers, so a begin callback that changes checkTouchUI affects this same
  // swipe.
  isTouch = !(ui::Stage::inst().isTouchOnUI() && checkTouchUI);
}

void TouchManager::OnSwipeMove() {
  if (!isTouch) return;
  _swipeMoveCallback.Invoke(_swipeGesture->delta.x, _swipeGesture->delta.y);
}

void TouchManager::OnSwipeEnd() {
  // Called even for a swipe whose moves were held back; isTouch is cleared afterwards, so an end
  // callback can still tell the two cases apart.
  _swipeEndCallback.Invoke(_swipeGesture->velocity.x, _swipeGesture->velocity.y);
  isTouch = false;
}

void TouchManager::OnPinchBegin() { _pinchBeginCallback.Invoke(); }

void TouchManager::OnPinchAction() { _pinchActionCallback.Invoke(_pinchGesture->scale); }

void TouchManager::OnPinchEnd() { _pinchEndCallback.Invoke(); }

void TouchManager::ResetForTests() {
  for (auto* l :
       {&_touchBeginCallback, &_touchEndCallback, &_pinchBeginCallback, &_pinchEndCallback, &_swipeBeginCallback})
    l->Clear();
  _pinchActionCallback.Clear();
  _swipeMoveCallback.Clear();
  _swipeEndCallback.Clear();
  isTouch = false;
  checkTouchUI = true;
  // Attaches even when the root is unchanged, so the recognizers start anew as well.
  Attach();
}

}  // namespace vastmoor
