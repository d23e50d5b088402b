#pragma once
// Events of the toolkit: a listener is an ordered list of callbacks; objects bubble their
// events to their parents until a callback stops the propagation.
#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace ui {

class GObject;

enum class EventType {
  Click,
  TouchBegin,
  TouchMove,
  TouchEnd,
  RollOver,
  RollOut,
  MouseWheel,
  FocusIn,
  FocusOut,
  Changed,
  Submit,
};

struct InputEvent {
  int touchId = 0;
  float x = 0;  // stage point
  float y = 0;
  int button = 0;
  float mouseWheelDelta = 0;
};

class EventContext {
 public:
  EventType type = EventType::Click;
  GObject* sender = nullptr;     // the object whose listener runs now (null for stage events)
  GObject* initiator = nullptr;  // the object the event started at
  InputEvent inputEvent;
  std::any data;

  void StopPropagation() { stopped_ = true; }
  bool isPropagationStopped() const { return stopped_; }

 private:
  bool stopped_ = false;
};

class EventListener {
 public:
  using Callback = std::function<void(EventContext&)>;

  // Returns an id for Remove; ids are unique across all listeners of the process.
  int Add(Callback callback);
  void Remove(int id);
  void Clear();
  bool isEmpty() const;
  // Calls every callback present when the call starts and not removed before its turn,
  // in the order they were added. Stopping the propagation stops the bubbling to parents,
  // not the other callbacks of this listener.
  void Call(EventContext& context) const;

 private:
  struct Entry {
    int id;
    Callback callback;
    bool alive = true;
  };
  std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace ui
