#pragma once
// The one place the scene cameras hear touches from: the UI stage's touch begin and end and
// the toolkit's swipe and pinch recognizers on the UI root, re-published as eight plain
// callback lists. A swipe that starts on UI may be kept from moving the scene. Main thread.
#include <memory>

#include "framework/boot/Singleton.h"
#include "framework/input/CallbackList.h"

namespace ui {
class SwipeGesture;
class PinchGesture;
class EventContext;
}  // namespace ui

namespace vastmoor {

class TouchManager : public Singleton<TouchManager> {
public:
  using Callback = TouchHandler<>;
  using SwipeCallback = TouchHandler<float, float>;  // x, y
  using PinchCallback = TouchHandler<float>;         // scale

  // A swipe is in progress that may move the scene.
  bool isTouch = false;
  // When set, a swipe that begins while the touch is on UI does not set isTouch.
  bool checkTouchUI = true;

  // Each add first removes the same (receiver, method) and then appends it; each remove
  // drops it and is nothing when it is absent.
  void AddTouchBegin(Callback cb) {
    EnsureAttached();
    _touchBeginCallback.Add(std::move(cb));
  }
  void RemoveTouchBegin(const Callback& cb) { _touchBeginCallback.Remove(cb); }
  void AddTouchEnd(Callback cb) {
    EnsureAttached();
    _touchEndCallback.Add(std::move(cb));
  }
  void RemoveTouchEnd(const Callback& cb) { _touchEndCallback.Remove(cb); }
  void AddSwipeBegin(Callback cb) {
    EnsureAttached();
    _swipeBeginCallback.Add(std::move(cb));
  }
  void RemoveSwipeBegin(const Callback& cb) { _swipeBeginCallback.Remove(cb); }
  void AddSwipeMove(SwipeCallback cb) {
    EnsureAttached();
    _swipeMoveCallback.Add(std::move(cb));
  }
  void RemoveSwipeMove(const SwipeCallback& cb) { _swipeMoveCallback.Remove(cb); }
  void AddSwipeEnd(SwipeCallback cb) {
    EnsureAttached();
    _swipeEndCallback.Add(std::move(cb));
  }
  void RemoveSwipeEnd(const SwipeCallback& cb) { _swipeEndCallback.Remove(cb); }
  void AddPinchBegin(Callback cb) {
    EnsureAttached();
    _pinchBeginCallback.Add(std::move(cb));
  }
  void RemovePinchBegin(const Callback& cb) { _pinchBeginCallback.Remove(cb); }
  void AddPinchAction(PinchCallback cb) {
    EnsureAttached();
    _pinchActionCallback.Add(std::move(cb));
  }
  void RemovePinchAction(const PinchCallback& cb) { _pinchActionCallback.Remove(cb); }
  void AddPinchEnd(Callback cb) {
    EnsureAttached();
    _pinchEndCallback.Add(std::move(cb));
  }
  void RemovePinchEnd(const Callback& cb) { _pinchEndCallback.Remove(cb); }

  // The lists as they stand (read only).
  const CallbackList<>& touchBeginCallback() const { return _touchBeginCallback; }
  const CallbackList<>& touchEndCallback() const { return _touchEndCallback; }
  const CallbackList<>& swipeBeginCallback() const { return _swipeBeginCallback; }
  const CallbackList<float, float>& swipeMoveCallback() const { return _swipeMoveCallback; }
  const CallbackList<float, float>& swipeEndCallback() const { return _swipeEndCallback; }
  const CallbackList<>& pinchBeginCallback() const { return _pinchBeginCallback; }
  const CallbackList<float>& pinchActionCallback() const { return _pinchActionCallback; }
  const CallbackList<>& pinchEndCallback() const { return _pinchEndCallback; }

  // The recognizers on the UI root, for what a subscriber wants beyond its arguments:
  // swipe `delta`, `velocity` and `position`, pinch `scale` and `delta` (UI root units).
  const ui::SwipeGesture& swipeGesture() const { return *_swipeGesture; }
  const ui::PinchGesture& pinchGesture() const { return *_pinchGesture; }

  // The handlers hooked to the stage and the recognizers.
  void OnTouchBegin();
  void OnTouchEnd();
  void OnSwipeBegin();
  void OnSwipeMove();
  void OnSwipeEnd();
  void OnPinchBegin();
  void OnPinchAction();
  void OnPinchEnd();

  // Back to a fresh instance on the current stage (tests reset the stage between cases).
  void ResetForTests();

private:
  friend class Singleton<TouchManager>;
  TouchManager();
  ~TouchManager();
  void Attach();
  // The recognizers follow the stage's root when the stage was reset since they were made.
  void EnsureAttached();

  std::unique_ptr<ui::SwipeGesture> _swipeGesture;
  std::unique_ptr<ui::PinchGesture> _pinchGesture;
  int _stageBeginListener = 0, _stageEndListener = 0;

  CallbackList<> _touchBeginCallback;
  CallbackList<> _touchEndCallback;
  CallbackList<> _pinchBeginCallback;
  CallbackList<float> _pinchActionCallback;
  CallbackList<> _pinchEndCallback;
  CallbackList<> _swipeBeginCallback;
  CallbackList<float, float> _swipeMoveCallback;
  CallbackList<float, float> _swipeEndCallback;
};

}  // namespace vastmoor
