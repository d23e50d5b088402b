#include "ui/GRoot.h"

#include <algorithm>

#include "ui/Stage.h"

namespace ui {

GRoot::GRoot() {
  setName("GRoot");
  setOpaque(true);
}

GRoot* GRoot::inst() { return Stage::inst().root(); }

void GRoot::SetContentScaleFactor(float designWidth, float designHeight) {
  designWidth_ = designWidth;
  designHeight_ = designHeight;
  ApplyStageSize(Stage::inst().width(), Stage::inst().height());
}

void GRoot::ApplyStageSize(float w, float h) {
  float s = 1;
  if (designWidth_ > 0 && designHeight_ > 0 && w > 0 && h > 0) s = std::min(w / designWidth_, h / designHeight_);
  SetScale(s, s);
  SetSize(w / s, h / s);
}

GObject* GRoot::HitTestLocal(Vec2 p) {
  // Outside its own bounds the root still owns the point: the stage has nothing else.
  GObject* hit = GComponent::HitTestLocal(p);
  return hit ? hit : this;
}

}  // namespace ui
