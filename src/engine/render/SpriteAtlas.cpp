/*
 * Reads a sprite atlas from JSON, checks its entries and makes sprites from them. FromJson throws
 * at the first bad value, so a caller gets a whole atlas or none, and it keeps only the texture's
 * path. The texture is looked up on each call of texture(), which GetSprite and Add go through, so
 * an atlas can be read before its texture is loaded. FromJson and Add both refuse a name already
 * taken, so the first match in GetSprite is the only one.
 */
#include "engine/render/SpriteAtlas.h"

#include <nlohmann/json.hpp>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleError.h"

namespace engine {

std::shared_ptr<SpriteAtlas> SpriteAtlas::FromJson(const std::string& assetPath, std::string_view text,
                                                   const std::string& file) {
  using nlohmann::json;
  // The false turns parse exceptions off: bad text gives a discarded value, which the next line
  // reports as a BundleError.
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw BundleError(file + ": a sprite atlas is a JSON object");
  auto atlas = std::make_shared<SpriteAtlas>(assetPath);
  auto tex = doc.find("texture");
  if (tex == doc.end() || !tex->is_object() || !tex->contains("$asset") || !(*tex)["$asset"].is_string())
    throw BundleError(file + ": \"texture\" must be {\"$asset\": \"path of a texture\"}");
  atlas->texturePath_ = (*tex)["$asset"].get<std::string>();
  if (auto ppu = doc.find("pixelsPerUnit"); ppu != doc.end()) {
    // Tested as the float that is stored: 1e-60 is above 0 as a double but becomes 0 here and is
    // refused.
    if (!ppu->is_number() || !(ppu->get<float>() > 0)) throw BundleError(file + ": \"pixelsPerUnit\" must be above 0");
    atlas->pixelsPerUnit = ppu->get<float>();
  }
  auto sprites = doc.find("sprites");
  if (sprites == doc.end() || !sprites->is_array()) throw BundleError(file + ": \"sprites\" must be a list");
  for (std::size_t i = 0; i < sprites->size(); ++i) {
    const json& s = (*sprites)[i];
    const std::string at = file + ": sprite " + std::to_string(i);
    if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || s["name"].get<std::string>().empty())
      throw BundleError(at + " needs a \"name\"");
    const json* r = s.contains("rect") ? &s["rect"] : nullptr;
    bool ok = r && r->is_array() && r->size() == 4;
    // ok guards each step, so elements are read only from a list of four.
    for (std::size_t k = 0; ok && k < 4; ++k) ok = (*r)[k].is_number();
    if (!ok) throw BundleError(at + ": \"rect\" is [x, y, width, height] in pixels from the bottom left");
    Entry e{s["name"].get<std::string>(),
            Rect{(*r)[0].get<float>(), (*r)[1].get<float>(), (*r)[2].get<float>(), (*r)[3].get<float>()},
            {0.5f, 0.5f}};
    // The far edges are not compared with the texture, whose size is not looked up here.
    if (!(e.rect.width > 0 && e.rect.height > 0 && e.rect.x >= 0 && e.rect.y >= 0))
      throw BundleError(at + ": \"rect\" needs a size above 0 and a corner at 0 or more");
    if (s.contains("pivot")) {
      const json& p = s["pivot"];
      if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
        throw BundleError(at + ": \"pivot\" is [x, y], 0..1 of the rect");
      e.pivot = {p[0].get<float>(), p[1].get<float>()};
    }
    for (const Entry& other : atlas->entries_)
      if (other.name == e.name) throw BundleError(at + ": the name \"" + e.name + "\" is taken");
    atlas->entries_.push_back(std::move(e));
  }
  return atlas;
}

Texture* SpriteAtlas::texture() const {
  // A texture given by setTexture wins over the path.
  if (Texture* t = texture_.get()) return t;
  if (texturePath_.empty()) return nullptr;
  // An asset of another type at that path gives null, as the cast fails.
  return dynamic_cast<Texture*>(AssetBundle::FindLoadedAsset(texturePath_));
}

bool SpriteAtlas::Add(Entry e) {
  if (e.name.empty() || !(e.rect.width > 0 && e.rect.height > 0)) return false;
  for (const Entry& other : entries_)
    if (other.name == e.name) return false;
  // Without a loaded texture the bounds go unchecked. An edge may touch the border: in a texture
  // 64 wide, x 48 with width 16 fits and width 17 is refused.
  if (Texture* t = texture())
    if (e.rect.x < 0 || e.rect.y < 0 || e.rect.x + e.rect.width > static_cast<float>(t->width()) ||
        e.rect.y + e.rect.height > static_cast<float>(t->height()))
      return false;
  entries_.push_back(std::move(e));
  return true;
}

std::unique_ptr<Sprite> SpriteAtlas::GetSprite(const std::string& name) const {
  Texture* t = texture();
  if (!t) return nullptr;
  for (const Entry& e : entries_) {
    if (e.name != name) continue;
    auto s = std::make_unique<Sprite>(t, e.rect, e.pivot, pixelsPerUnit);
    s->setName(e.name + "(Clone)");
    return s;
  }
  return nullptr;
}

std::vector<std::unique_ptr<Sprite>> SpriteAtlas::GetSprites() const {
  std::vector<std::unique_ptr<Sprite>> out;
  for (const Entry& e : entries_)
    if (auto s = GetSprite(e.name)) out.push_back(std::move(s));
  return out;
}

}  // namespace engine
