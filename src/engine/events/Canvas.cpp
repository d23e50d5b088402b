/*
 * Decides which screen rectangles are drawn and in what order, and registers the canvas and
 * rectangle components with the setters that fill them from asset fields. DrawList visits the
 * loaded objects, asks Of for the canvas that governs each one, and sorts the rectangles by that
 * canvas's sortingOrder.
 */
#include "engine/events/Canvas.h"

#include <algorithm>

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/events/ScreenRect.h"

namespace engine {

Rect ScreenRect::screenRect() const {
  if (!fullScreen) return rect;
  const Application& app = Application::instance();
  return {0.0f, 0.0f, static_cast<float>(app.screenWidth()), static_cast<float>(app.screenHeight())};
}

// Starts at the object itself and climbs the parents, so the nearest canvas wins. It does not
// check whether that canvas is enabled; DrawList does.
Canvas* Canvas::Of(const GameObject* object) {
  for (const GameObject* g = object; g;) {
    if (auto* c = g->GetComponent<Canvas>()) return c;
    Transform* p = g->transform()->parent();
    g = p ? p->gameObject() : nullptr;
  }
  return nullptr;
}

std::vector<Canvas::Element> Canvas::DrawList() {
  struct Entry {
    int order;
    Element element;
  };
  // Filled in visiting order, which the stable sort keeps among equals: A, B, C with orders 1, 0,
  // 1 come out as B, A, C.
  std::vector<Entry> entries;
  GameObject::ForEachLoaded(
      [&](GameObject& g) {
        for (ScreenRect* r : g.GetComponents<ScreenRect>()) {
          if (!r->isActiveAndEnabled()) continue;
          Canvas* canvas = Of(&g);
          // Leaves the whole object, not just this rectangle, because all its rectangles share the
          // one canvas.
          if (canvas && !canvas->isActiveAndEnabled()) return;
          // A rectangle under no canvas is still drawn, sorted with the canvases of order 0.
          entries.push_back({canvas ? canvas->sortingOrder : 0, {&g, r, r->screenRect(), r->color}});
        }
      },
      false);
  // Depth first is drawing order within a canvas; the canvases' orders come on top of it.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });
  std::vector<Element> out;
  out.reserve(entries.size());
  for (auto& e : entries) out.push_back(e.element);
  return out;
}

namespace {

// Fields the asset leaves out keep the component's current values, which are passed as the
// fallbacks.
void setScreenRectFields(Component& c, const ComponentFields& f) {
  auto& r = static_cast<ScreenRect&>(c);
  if (f.has("rect")) {
    std::vector<float> v = f.getFloats("rect");
    if (v.size() != 4) f.fail("rect", "must be [x, y, width, height]");
    if (v[2] < 0 || v[3] < 0) f.fail("rect", "width and height must not be negative");
    r.rect = {v[0], v[1], v[2], v[3]};
  }
  r.fullScreen = f.getBool("fullScreen", r.fullScreen);
  r.raycastTarget = f.getBool("raycastTarget", r.raycastTarget);
  r.color = f.getColor("color", r.color);
  r.setEnabled(f.getBool("enabled", r.enabled()));
}

void setCanvasFields(Component& c, const ComponentFields& f) {
  auto& canvas = static_cast<Canvas&>(c);
  canvas.sortingOrder = f.getInt("sortingOrder", canvas.sortingOrder);
  canvas.setEnabled(f.getBool("enabled", canvas.enabled()));
}

}  // namespace

void RegisterCanvasComponentTypes() {
  ComponentRegistry::Register(
      "Canvas", [] { return std::make_unique<Canvas>(); }, setCanvasFields);
  ComponentRegistry::Register(
      "ScreenRect", [] { return std::make_unique<ScreenRect>(); }, setScreenRectFields);
}

}  // namespace engine
