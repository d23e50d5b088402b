#pragma once
// What the recognizers share: for as long as one lives it hears its host's touch-begin and
// every touch move and end of the stage, and fires its listeners with the host as sender.
#include <memory>

#include "ui/Events.h"
#include "ui/Types.h"

namespace ui {

class GObject;

class Gesture {
 public:
  virtual ~Gesture();
  Gesture(const Gesture&) = delete;
  Gesture& operator=(const Gesture&) = delete;

  // The host, or null once it is gone.
  GObject* host() const;

 protected:
  explicit Gesture(GObject* host);

  virtual void TouchBegin(EventContext& ctx) = 0;
  virtual void TouchMove(EventContext& ctx) = 0;
  virtual void TouchEnd(EventContext& ctx) = 0;

  void Fire(EventListener& l, const InputEvent& input) const;
  // A stage point in host coordinates (unchanged once the host is gone).
  Vec2 Local(Vec2 stagePoint) const;

 private:
  std::weak_ptr<GObject> host_;
  int hostListener_ = 0, moveListener_ = 0, endListener_ = 0;
};

}  // namespace ui
