#pragma once
// Draws the stage over the frame: every visible display object in tree order (later
// siblings over earlier ones) with its placement, scale, rotation and the alpha of its
// ancestors; images and loaders show their textures, shapes their fill and line, text
// fields their glyphs. Runs of one texture go into one draw.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"
#include "ui/Types.h"

namespace engine {
class Texture;
class Texture2D;
}  // namespace engine

namespace ui {

class GObject;
class NTexture;
class Stage;
class FontAtlas;

class StageRenderer {
 public:
  static StageRenderer& inst();
  // The font every text field uses (a TrueType file); a missing one warns once and draws no text.
  static constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  void SetFontFile(const std::string& path);

  // Draws the stage on the screen (the engine calls it after the cameras).
  void Draw(Stage& stage);

 private:
  struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;  // x' = a x + c y + tx, y' = b x + d y + ty
    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    Affine operator*(const Affine& o) const;
  };
  StageRenderer();
  ~StageRenderer();
  void Visit(GObject& object, const Affine& parent, float alpha);
  // A quad of the object's rectangle (x, y, w, h in its own points) with texture coordinates.
  void Quad(const Affine& m, Rect r, Rect uv, engine::Texture* texture, Color color);
  void Triangles(const Affine& m, const std::vector<Vec2>& fan, Color color);
  void Begin(engine::Texture* texture);
  engine::Texture* Resolve(const std::shared_ptr<NTexture>& texture);

  engine::Mesh mesh_;
  std::vector<std::vector<int>> runs_;
  std::vector<engine::render::OverlayBatch> batches_;
  engine::render::FrameStats* stats_ = nullptr;
  std::unique_ptr<FontAtlas> font_;
  bool fontWarned_ = false;
  bool drawing_ = false;
  struct Decoded {
    std::weak_ptr<NTexture> owner;
    std::unique_ptr<engine::Texture2D> texture;
  };
  std::map<const NTexture*, Decoded> decoded_;
};

}  // namespace ui
