/*
 * Holds a shape as a type, colours and polygon points, and tests touches against it. The Draw
 * methods and SetupFromDescription set shape_, which picks the test in HitTestLocal. Ellipses and
 * polygons have outline tests, while rectangles and empty shapes use the base rectangle.
 */
#include "ui/GGraph.h"

#include "ui/Description.h"
#include "ui/Stats.h"

namespace ui {

GGraph::GGraph() {
  ++Stats::GraphicsCount;
  ++Stats::LatestGraphicsCreation;
}

GGraph::~GGraph() { --Stats::GraphicsCount; }

void GGraph::DrawRect(float w, float h, float line, Color lineC, Color fill) {
  SetSize(w, h);
  shape_ = ShapeType::Rect;
  lineSize = line;
  lineColor = lineC;
  fillColor = fill;
  points_.clear();
}

void GGraph::DrawEllipse(float w, float h, Color fill) {
  SetSize(w, h);
  shape_ = ShapeType::Ellipse;
  fillColor = fill;
  points_.clear();
}

void GGraph::DrawPolygon(std::vector<Vec2> points, Color fill) {
  shape_ = ShapeType::Polygon;
  fillColor = fill;
  points_ = std::move(points);
}

void GGraph::Clear() {
  shape_ = ShapeType::Empty;
  points_.clear();
}

GObject* GGraph::HitTestLocal(Vec2 p) {
  switch (shape_) {
    case ShapeType::Ellipse: {
      if (width() <= 0 || height() <= 0) return nullptr;
      // Scales the ellipse to a unit circle: at 100 by 50, the point (75, 25) gives dx 0.5 and dy
      // 0, a hit.
      float dx = (p.x - width() / 2) / (width() / 2), dy = (p.y - height() / 2) / (height() / 2);
      return dx * dx + dy * dy <= 1 ? this : nullptr;
    }
    case ShapeType::Polygon: {
      bool inside = false;  // even-odd crossing test
      // j trails i, starting at the last point to close the outline. Without points size() - 1
      // wraps, but the body never runs.
      for (size_t i = 0, j = points_.size() - 1; i < points_.size(); j = i++) {
        Vec2 a = points_[i], b = points_[j];
        // Counts the edges that cross the row of p to its right. The first test skips level edges,
        // so b.y - a.y is not zero. In the square from (0, 0) to (10, 10), the point (5, 5) has
        // one such edge, at x = 10, and is inside.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) inside = !inside;
      }
      return inside ? this : nullptr;
    }
    default: return GObject::HitTestLocal(p);
  }
}

void GGraph::SetupFromDescription(const nlohmann::json& n) {
  GObject::SetupFromDescription(n);
  std::string s = desc::Str(n, "shape", "rect");
  fillColor = desc::ColorOf(n, "fillColor", fillColor);
  lineColor = desc::ColorOf(n, "lineColor", lineColor);
  lineSize = desc::Num(n, "lineSize", lineSize);
  if (s == "rect")
    shape_ = ShapeType::Rect;
  else if (s == "ellipse")
    shape_ = ShapeType::Ellipse;
  else if (s == "polygon") {
    shape_ = ShapeType::Polygon;
    points_.clear();
    // The list is flat: [0, 0, 10, 0, 5] gives (0, 0) and (10, 0), and the odd last number is
    // dropped.
    if (auto it = n.find("points"); it != n.end() && it->is_array())
      for (size_t i = 0; i + 1 < it->size(); i += 2)
        if ((*it)[i].is_number() && (*it)[i + 1].is_number())
          points_.push_back({(*it)[i].get<float>(), (*it)[i + 1].get<float>()});
  } else
    shape_ = ShapeType::Empty;
}

}  // namespace ui
