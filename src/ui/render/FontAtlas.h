#pragma once
// Glyphs of one TrueType font rasterised by FreeType into a shared atlas texture, per pixel
// size, on first use. Text is laid out here: UTF-8, lines split at "\n".
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/Types.h"

namespace engine {
class Texture2D;
}

namespace ui {

class FontAtlas {
 public:
  // A font that cannot be opened gives an atlas that lays out nothing (ok() false).
  explicit FontAtlas(const std::string& fontFile);
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;
  bool ok() const { return face_ != nullptr; }
  const std::string& error() const { return error_; }

  struct Glyph {
    Rect box;  // in the text's points, origin at the field's top left
    Rect uv;   // in the atlas (v from the bottom)
  };
  // Places the glyphs of `text` at `size` pixels per em inside a field `width` wide.
  std::vector<Glyph> Layout(const std::string& text, int size, float lineSpacing, float width, int align);
  engine::Texture2D* texture() const { return atlas_.get(); }
  // Uploads glyphs added since the last call.
  void Flush();

 private:
  struct Cached {
    int w = 0, h = 0, left = 0, top = 0, x = 0, y = 0;  // atlas place (top-left origin)
    float advance = 0;
  };
  const Cached* Get(std::uint32_t codepoint, int size);
  struct FaceHolder;
  std::unique_ptr<FaceHolder> holder_;
  void* face_ = nullptr;
  std::string error_;
  std::unique_ptr<engine::Texture2D> atlas_;
  std::map<std::pair<int, std::uint32_t>, Cached> glyphs_;
  int penX_ = 1, penY_ = 1, rowH_ = 0;
  bool dirty_ = false;
  static constexpr int kSide = 1024;
};

}  // namespace ui
