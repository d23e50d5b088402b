/*
 * Turns UTF-8 text into positioned quads that sample one 1024 x 1024 glyph texture. Layout walks
 * the lines and asks Get for each glyph; Get rasterises a pair of size and codepoint on first use
 * and packs it into the texture in rows. New pixels only mark the atlas dirty, so Flush must run
 * after the layouts of a frame and before the texture is drawn. If the font did not open, Layout
 * returns nothing and Flush has nothing to upload.
 */
#include "ui/render/FontAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "engine/assets/Texture2D.h"

namespace ui {
namespace {

// Decodes one UTF-8 sequence; a broken one reads as U+FFFD and skips one byte.
std::uint32_t nextCodepoint(const std::string& s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  // The lead byte gives the number of continuation bytes: 0xC3 >> 5 is 6, so one follows. A stray
  // continuation byte matches no pattern and gives -1.
  int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
  if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size() + (extra == 0 ? 1 : 0)) {
    ++i;
    return 0xFFFD;
  }
  // Keeps the payload bits of the lead byte. For C3 A9 this leaves 3, and the loop makes (3 << 6)
  // | 0x29 = 0xE9.
  std::uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char n = byte(i + static_cast<std::size_t>(k));
    // Only the lead byte is skipped, so in C3 28 the "(" is still read as itself on the next call.
    if ((n >> 6) != 2) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (n & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return cp;
}

}  // namespace

struct FontAtlas::FaceHolder {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  // The face goes first, because closing the library also frees the faces opened from it.
  ~FaceHolder() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

FontAtlas::FontAtlas(const std::string& fontFile) : holder_(std::make_unique<FaceHolder>()) {
  if (FT_Init_FreeType(&holder_->library) != 0) {
    error_ = "FreeType does not start";
    return;
  }
  if (FT_New_Face(holder_->library, fontFile.c_str(), 0, &holder_->face) != 0) {
    // Cleared so that the holder's destructor does not release a face that was never opened.
    holder_->face = nullptr;
    error_ = "the font \"" + fontFile + "\" cannot be opened";
    return;
  }
  face_ = holder_->face;
  atlas_ = std::make_unique<engine::Texture2D>(kSide, kSide, engine::render::TextureFormat::RGBA8, false);
  atlas_->setName("UI font atlas");
  atlas_->setWrapMode(engine::render::WrapMode::Clamp);
}

FontAtlas::~FontAtlas() = default;

const FontAtlas::Cached* FontAtlas::Get(std::uint32_t codepoint, int size) {
  auto key = std::make_pair(size, codepoint);
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return &it->second;
  FT_Face face = holder_->face;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
  Cached g;
  // A failed load is cached as an empty glyph with no advance, so it is not tried again while the
  // entry lasts.
  if (FT_Load_Char(face, codepoint, FT_LOAD_RENDER) != 0) return &(glyphs_[key] = g);
  const FT_Bitmap& bm = face->glyph->bitmap;
  g.w = static_cast<int>(bm.width);
  g.h = static_cast<int>(bm.rows);
  g.left = face->glyph->bitmap_left;
  g.top = face->glyph->bitmap_top;
  // FreeType gives the advance in 1/64 pixel: 640 means 10 pixels.
  g.advance = static_cast<float>(face->glyph->advance.x) / 64.0f;
  if (g.w > 0 && g.h > 0 && g.w < kSide - 2 && g.h < kSide - 2) {
    // With penX_ at 1000, a glyph 30 wide would end past 1024, so it opens a new row below the
    // tallest glyph of this one.
    if (penX_ + g.w + 1 > kSide) {
      penX_ = 1;
      penY_ += rowH_ + 1;
      rowH_ = 0;
    }
    if (penY_ + g.h + 1 > kSide) {
      // Full: start over (earlier glyphs are laid out again on the next draw).
      glyphs_.clear();
      penX_ = penY_ = 1;
      rowH_ = 0;
    }
    g.x = penX_;
    g.y = penY_;
    penX_ += g.w + 1;
    rowH_ = std::max(rowH_, g.h);
    for (int r = 0; r < g.h; ++r)
      for (int c = 0; c < g.w; ++c) {
        float cov = bm.buffer[r * bm.pitch + c] / 255.0f;
        // Bitmap rows run down and texture rows run up, so atlas row 1 is written to texture row
        // 1022. Texels are white with coverage as alpha, which leaves the colour to the quad.
        atlas_->SetPixel(g.x + c, kSide - 1 - (g.y + r), engine::Color{1, 1, 1, cov});
      }
    dirty_ = true;
  } else {
    // Zero size makes Layout skip the quad but still apply the advance, as for a space.
    g.w = g.h = 0;
  }
  return &(glyphs_[key] = g);
}

std::vector<FontAtlas::Glyph> FontAtlas::Layout(const std::string& text, int size, float lineSpacing, float width,
                                                int align) {
  std::vector<Glyph> out;
  if (!ok() || size <= 0 || text.empty()) return out;
  size = std::min(size, 512);
  FT_Face face = holder_->face;
  // Get may have left the face at another size, and the metrics below depend on it.
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size));
  const float ascender = static_cast<float>(face->size->metrics.ascender) / 64.0f;
  const float lineHeight = static_cast<float>(face->size->metrics.height) / 64.0f + lineSpacing;
  const float side = static_cast<float>(kSide);
  float baseline = ascender;
  std::size_t i = 0;
  // "<=" lets a text ending in "\n" have its last, empty line; i then becomes size + 1 and the
  // loop ends.
  while (i <= text.size()) {
    std::size_t end = text.find('\n', i);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(i, end - i);
    std::size_t first = out.size();
    float pen = 0;
    for (std::size_t k = 0; k < line.size();) {
      std::uint32_t cp = nextCodepoint(line, k);
      const Cached* g = Get(cp, size);
      if (g->w > 0) {
        Glyph q;
        q.box = {pen + static_cast<float>(g->left), baseline - static_cast<float>(g->top), static_cast<float>(g->w),
                 static_cast<float>(g->h)};
        q.uv = {static_cast<float>(g->x) / side, 1.0f - static_cast<float>(g->y + g->h) / side,
                static_cast<float>(g->w) / side, static_cast<float>(g->h) / side};
        out.push_back(q);
      }
      pen += g->advance;
    }
    // 1 centres, 2 aligns right, other values stay left. The shift is floored to whole pixels:
    // width 100 and pen 41 give 29.
    float shift = align == 1 ? (width - pen) / 2 : align == 2 ? width - pen : 0;
    if (shift != 0)
      for (std::size_t k = first; k < out.size(); ++k) out[k].box.x += std::floor(shift);
    baseline += lineHeight;
    i = end + 1;
  }
  return out;
}

void FontAtlas::Flush() {
  if (dirty_ && atlas_) atlas_->Apply();
  dirty_ = false;
}

}  // namespace ui
