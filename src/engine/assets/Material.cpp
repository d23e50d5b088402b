#include "engine/assets/Material.h"

#include <nlohmann/json.hpp>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/Texture2D.h"

namespace engine {

Material Material::parse(std::string name, std::string_view json, const std::string& file) {
  const std::string where = file + ": material \"" + name + "\"";
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw BundleError(where + " is not a JSON object");
  Material m(std::move(name));
  if (auto s = doc.find("shader"); s != doc.end()) {
    if (!s->is_string()) throw BundleError(where + ": \"shader\" must be a string");
    m.shader_ = s->get<std::string>();
  }
  auto section = [&](const char* key) -> const nlohmann::json* {
    auto it = doc.find(key);
    if (it == doc.end()) return nullptr;
    if (!it->is_object()) throw BundleError(where + ": \"" + key + "\" must be an object");
    return &*it;
  };
  if (auto* floats = section("floats")) {
    for (auto& [k, v] : floats->items()) {
      if (!v.is_number()) throw BundleError(where + ": float \"" + k + "\" must be a number");
      m.floats_[k] = v.get<float>();
    }
  }
  if (auto* colors = section("colors")) {
    for (auto& [k, v] : colors->items()) {
      if (!v.is_array() || v.size() < 3 || v.size() > 4)
        throw BundleError(where + ": colour \"" + k + "\" must be [r,g,b(,a)]");
      for (auto& c : v)
        if (!c.is_number()) throw BundleError(where + ": colour \"" + k + "\" must hold numbers");
      m.colors_[k] =
          Color{v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() == 4 ? v[3].get<float>() : 1.0f};
    }
  }
  if (auto* textures = section("textures")) {
    for (auto& [k, v] : textures->items()) {
      auto ref = v.is_object() ? v.find("$asset") : v.end();
      if (ref == v.end() || !ref->is_string())
        throw BundleError(where + ": texture \"" + k + "\" must be {\"$asset\": path}");
      m.textures_[k] = ref->get<std::string>();
    }
  }
  return m;
}

bool Material::HasProperty(const std::string& prop) const {
  return floats_.count(prop) || colors_.count(prop) || textures_.count(prop);
}

float Material::GetFloat(const std::string& prop) const {
  auto it = floats_.find(prop);
  return it == floats_.end() ? 0.0f : it->second;
}

Color Material::GetColor(const std::string& prop) const {
  auto it = colors_.find(prop);
  return it == colors_.end() ? Color{0, 0, 0, 0} : it->second;
}

std::string Material::GetTexturePath(const std::string& prop) const {
  auto it = textures_.find(prop);
  return it == textures_.end() ? std::string() : it->second;
}

Texture2D* Material::GetTexture(const std::string& prop) const {
  auto it = textures_.find(prop);
  if (it == textures_.end()) return nullptr;
  return dynamic_cast<Texture2D*>(AssetBundle::FindLoadedAsset(it->second));
}

}  // namespace engine
