/*
 * Flattens the display tree into one mesh per frame and hands it to the render system as an
 * overlay. Draw resets the buffers, adds the engine canvas rectangles, then lets Visit walk the
 * tree from the root, carrying the accumulated transform and alpha. Visit emits geometry through
 * Quad and Triangles, which append vertices to the shared mesh and indices to the run opened by
 * Begin. Order of emission is order of drawing, so only neighbouring pieces with the same texture
 * share a batch. Object counts are kept even when no device draws.
 */
#include "ui/render/StageRenderer.h"

#include <any>
#include <cmath>
#include <numbers>

#include "engine/FileBytes.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/Texture2D.h"
#include "engine/events/Canvas.h"
#include "ui/GComponent.h"
#include "ui/GGraph.h"
#include "ui/GImage.h"
#include "ui/GLoader.h"
#include "ui/GRoot.h"
#include "ui/GTextField.h"
#include "ui/NTexture.h"
#include "ui/Stage.h"
#include "ui/render/FontAtlas.h"

namespace ui {
// The product applies o first and then this one, so parent * local takes a child's own points to
// the stage.
StageRenderer::Affine StageRenderer::Affine::operator*(const Affine& o) const {
  return {a * o.a + c * o.b, b * o.a + d * o.b, a * o.c + c * o.d, b * o.c + d * o.d, a * o.tx + c * o.ty + tx,
          b * o.tx + d * o.ty + ty};
}

StageRenderer& StageRenderer::inst() {
  // Never destroyed: its textures release into the renderer at exit.
  static StageRenderer* r = new StageRenderer();
  return *r;
}

StageRenderer::StageRenderer() : mesh_("UI stage") {}
StageRenderer::~StageRenderer() = default;

// Resetting the flag lets a newly set font that cannot be opened give its own warning.
void StageRenderer::SetFontFile(const std::string& path) {
  font_ = std::make_unique<FontAtlas>(path);
  fontWarned_ = false;
}

// Returns a borrowed pointer, or null when there is nothing to show. any_cast matches the exact
// stored type, so a Texture2D pointer needs its own case beside the base class pointer.
engine::Texture* StageRenderer::Resolve(const std::shared_ptr<NTexture>& texture) {
  if (!texture || texture->disposed() || !texture->native.has_value()) return nullptr;
  const std::any& n = texture->native;
  if (auto* t = std::any_cast<engine::Texture*>(&n)) return *t;
  if (auto* t = std::any_cast<engine::Texture2D*>(&n)) return *t;
  if (auto* t = std::any_cast<engine::Ref<engine::Texture>>(&n)) return t->get();
  if (auto* t = std::any_cast<std::shared_ptr<engine::Texture>>(&n)) return t->get();
  if (auto* t = std::any_cast<std::shared_ptr<engine::Texture2D>>(&n)) return t->get();
  // A package read from files hands out image paths: decoded once per texture.
  const std::string* path = std::any_cast<std::string>(&n);
  if (!path) return nullptr;
  auto& slot = decoded_[texture.get()];
  // The map is keyed by address, which a later NTexture may reuse; comparing the weak owner tells
  // the two apart. The owner is recorded before decoding, so a file that failed stays null here
  // and is not read or logged again.
  if (slot.owner.lock() == texture) return slot.texture.get();
  slot.owner = texture;
  slot.texture.reset();
  std::error_code error;
  auto bytes = engine::readFileBytes(*path, error);
  try {
    if (!bytes) throw engine::BundleError("UI image \"" + *path + "\" cannot be read");
    slot.texture =
        std::make_unique<engine::Texture2D>(engine::Texture2D::decode(texture->name, *bytes, *path));
  } catch (const std::exception& e) {
    engine::Log::error(e.what());
  }
  return slot.texture.get();
}

// batches_ and runs_ grow together, and a batch stores the index of its run, which Draw later uses
// as the sub-mesh index. Textures A, A, B, A give three batches, since merging the last A into the
// first would change what lies on top.
void StageRenderer::Begin(engine::Texture* texture) {
  if (!batches_.empty() && batches_.back().texture == texture) return;
  batches_.push_back({texture, static_cast<int>(runs_.size())});
  runs_.emplace_back();
}

void StageRenderer::Quad(const Affine& m, Rect r, Rect uv, engine::Texture* texture, Color color) {
  Begin(texture);
  // Indices count from the start of the shared mesh, so the second quad of a frame uses 4, 5, 6
  // and 4, 6, 7.
  int base = mesh_.vertexCount();
  const Vec2 corners[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x + r.width, r.y + r.height}, {r.x, r.y + r.height}};
  // Texture rows run from the bottom: the top edge of the quad samples v = top of uv.
  const engine::Vector2 uvs[4] = {{uv.x, uv.y + uv.height},
                                  {uv.x + uv.width, uv.y + uv.height},
                                  {uv.x + uv.width, uv.y},
                                  {uv.x, uv.y}};
  for (int i = 0; i < 4; ++i) {
    Vec2 p = m.apply(corners[i]);
    mesh_.vertices.push_back({p.x, p.y, 0});
    mesh_.uv.push_back(uvs[i]);
    mesh_.colors.push_back({color.r, color.g, color.b, color.a});
  }
  auto& run = runs_.back();
  for (int k : {0, 1, 2, 0, 2, 3}) run.push_back(base + k);
}

// Joins the first point to each following edge, so n points give n - 2 triangles: 46 for the
// 48-point ellipse. Fewer than three points add nothing, not even a batch.
void StageRenderer::Triangles(const Affine& m, const std::vector<Vec2>& fan, Color color) {
  if (fan.size() < 3) return;
  Begin(nullptr);
  int base = mesh_.vertexCount();
  for (Vec2 q : fan) {
    Vec2 p = m.apply(q);
    mesh_.vertices.push_back({p.x, p.y, 0});
    mesh_.uv.push_back({0.5f, 0.5f});
    mesh_.colors.push_back({color.r, color.g, color.b, color.a});
  }
  auto& run = runs_.back();
  for (int i = 1; i + 1 < static_cast<int>(fan.size()); ++i)
    for (int k : {0, i, i + 1}) run.push_back(base + k);
}

// Returning early drops the whole subtree, so children of a hidden or fully transparent object are
// neither drawn nor counted. Needs stats_, which Draw sets first.
void StageRenderer::Visit(GObject& o, const Affine& parent, float alpha) {
  if (!o.visible() || o.isDisposed()) return;
  alpha *= o.alpha();
  if (alpha <= 0) return;
  // The same placement as LocalToParent: about the pivot, scale, then rotate, then move.
  const float px = o.pivotX() * o.width(), py = o.pivotY() * o.height();
  const float r = o.rotation() * std::numbers::pi_v<float> / 180.f;
  const float cs = std::cos(r), sn = std::sin(r);
  Affine local{cs * o.scaleX(), sn * o.scaleX(), -sn * o.scaleY(), cs * o.scaleY(), 0, 0};
  // The translation is still zero here, so this is the pivot offset scaled and rotated. For a 40 x
  // 10 object at (100, 100), turned 90 degrees about its centre, it is (5, -20), the translation
  // becomes (125, 85), and the centre stays at (120, 105).
  Vec2 moved = local.apply({-px, -py});
  local.tx = moved.x + px + o.x();
  local.ty = moved.y + py + o.y();
  const Affine m = parent * local;
  ++stats_->uiObjects;
  const Rect full{0, 0, o.width(), o.height()};
  const Rect whole{0, 0, 1, 1};
  // Set at most once per object, so a bordered rectangle of five quads counts as one graphic.
  bool drew = false;
  if (auto* img = dynamic_cast<GImage*>(&o)) {
    if (engine::Texture* t = Resolve(img->texture())) {
      Quad(m, full, whole, t, {img->color.r, img->color.g, img->color.b, img->color.a * alpha});
      drew = true;
    }
  } else if (auto* ld = dynamic_cast<GLoader*>(&o)) {
    if (engine::Texture* t = Resolve(ld->texture())) {
      Quad(m, full, whole, t, {1, 1, 1, alpha});
      drew = true;
    }
  } else if (auto* g = dynamic_cast<GGraph*>(&o)) {
    Color fill = g->fillColor, line = g->lineColor;
    fill.a *= alpha;
    line.a *= alpha;
    switch (g->shape()) {
      case ShapeType::Rect: {
        // The border never takes more than half of either side: a line of 8 on a 40 x 10 rectangle
        // becomes 5.
        float s = std::min({g->lineSize, o.width() / 2, o.height() / 2});
        if (s > 0) {
          Quad(m, {0, 0, o.width(), s}, whole, nullptr, line);
          Quad(m, {0, o.height() - s, o.width(), s}, whole, nullptr, line);
          // The side strips run between the top and bottom ones, so a translucent border does not
          // blend twice at the corners.
          Quad(m, {0, s, s, o.height() - 2 * s}, whole, nullptr, line);
          Quad(m, {o.width() - s, s, s, o.height() - 2 * s}, whole, nullptr, line);
        }
        Quad(m, {s, s, o.width() - 2 * s, o.height() - 2 * s}, whole, nullptr, fill);
        drew = true;
        break;
      }
      case ShapeType::Ellipse: {
        std::vector<Vec2> fan;
        const float rx = o.width() / 2, ry = o.height() / 2;
        const int n = 48;
        for (int i = 0; i < n; ++i) {
          float t = 2 * std::numbers::pi_v<float> * static_cast<float>(i) / n;
          fan.push_back({rx + rx * std::cos(t), ry + ry * std::sin(t)});
        }
        Triangles(m, fan, fill);
        drew = true;
        break;
      }
      case ShapeType::Polygon:
        Triangles(m, g->points(), fill);
        drew = true;
        break;
      case ShapeType::Empty: break;
    }
  } else if (auto* tf = dynamic_cast<GTextField*>(&o)) {
    // The default font is opened only when a text field is first met and no font has been set.
    if (!font_) SetFontFile(kDefaultFont);
    if (!font_->ok()) {
      if (!fontWarned_) engine::Log::warning("UI text is not drawn: " + font_->error());
      fontWarned_ = true;
    } else if (!tf->text().empty() && !drawing_) {
      drew = true;  // counted, but no glyphs are made for a device that draws nothing
    } else if (!tf->text().empty()) {
      Color c = tf->color;
      c.a *= alpha;
      int size = static_cast<int>(std::lround(tf->fontSize));
      for (const auto& gl : font_->Layout(tf->text(), size, tf->lineSpacing, o.width(), static_cast<int>(tf->align)))
        Quad(m, gl.box, gl.uv, font_->texture(), c);
      drew = true;
    }
  }
  if (drew) ++stats_->uiGraphics;
  // Tested apart from the chain above, and after it, so children lie over what their parent drew.
  if (auto* comp = dynamic_cast<GComponent*>(&o))
    for (const auto& child : comp->children())
      if (child) Visit(*child, m, alpha);
}

void StageRenderer::Draw(Stage& stage) {
  auto& rs = engine::render::RenderSystem::instance();
  // Set before the walk, because Visit counts into stats_ and checks drawing_ before laying out
  // text.
  stats_ = &rs.frameStats();
  drawing_ = rs.drawing();
  GRoot* root = stage.root();
  if (!root) return;
  mesh_.Clear();
  runs_.clear();
  batches_.clear();
  // Textures of disposed images are dropped here.
  for (auto it = decoded_.begin(); it != decoded_.end();)
    it = it->second.owner.expired() ? decoded_.erase(it) : std::next(it);
  // The engine's own UI canvas lies over the scene and under the stage: its elements come first.
  // Their rectangles are screen pixels from the bottom left; the stage's points run from the top.
  for (const engine::Canvas::Element& e : engine::Canvas::DrawList()) {
    // Written as a negation so that a NaN alpha is skipped too.
    if (!(e.color.a > 0.0f)) continue;
    // On a stage 240 high, an element at y 0 with height 60 gets its top at 180.
    const Rect r{e.rect.x, stage.height() - e.rect.y - e.rect.height, e.rect.width, e.rect.height};
    Quad({}, r, {0, 0, 1, 1}, nullptr, {e.color.r, e.color.g, e.color.b, e.color.a});
  }
  Visit(*root, {}, 1.0f);
  if (batches_.empty() || mesh_.vertexCount() == 0 || !drawing_) return;
  // The walk may have added glyphs to the atlas, and they must be uploaded before the overlay
  // samples it.
  if (font_) font_->Flush();
  mesh_.setSubMeshCount(static_cast<int>(runs_.size()));
  for (std::size_t i = 0; i < runs_.size(); ++i) mesh_.SetTriangles(runs_[i], static_cast<int>(i));
  rs.drawOverlay(mesh_, batches_, stage.width(), stage.height());
}

}  // namespace ui
