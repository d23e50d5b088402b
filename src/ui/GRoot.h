#pragma once
// The UI root: the one top component of the stage. Its scale maps design points to stage
// points; it catches every touch that no child takes.
#include "ui/GComponent.h"

namespace ui {

class GRoot : public GComponent {
 public:
  GRoot();
  // The stage's root.
  static GRoot* inst();

  // Scales the root so that a design of that size fits the stage (the smaller ratio wins);
  // the root's size becomes the stage size in design points.
  void SetContentScaleFactor(float designWidth, float designHeight);
  float contentScaleFactor() const { return scaleX(); }
  // Follows the stage size (called by the stage).
  void ApplyStageSize(float stageWidth, float stageHeight);

  GObject* HitTestLocal(Vec2 localPoint) override;

 private:
  float designWidth_ = 0, designHeight_ = 0;
};

}  // namespace ui
