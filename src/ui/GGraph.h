#pragma once
// A plain shape: a rectangle, an ellipse or a filled polygon.
#include <vector>

#include "ui/GObject.h"

namespace ui {

enum class ShapeType { Empty, Rect, Ellipse, Polygon };

class GGraph : public GObject {
 public:
  GGraph();
  ~GGraph() override;

  ShapeType shape() const { return shape_; }
  Color fillColor;
  Color lineColor;
  float lineSize = 0;
  const std::vector<Vec2>& points() const { return points_; }

  void DrawRect(float width, float height, float lineSize, Color lineColor, Color fillColor);
  void DrawEllipse(float width, float height, Color fillColor);
  // Points in the object's own coordinates; the size does not change.
  void DrawPolygon(std::vector<Vec2> points, Color fillColor);
  void Clear();

  // Ellipses and polygons catch touches only inside their outline.
  GObject* HitTestLocal(Vec2 localPoint) override;
  void SetupFromDescription(const nlohmann::json& node) override;

 private:
  ShapeType shape_ = ShapeType::Empty;
  std::vector<Vec2> points_;
};

}  // namespace ui
