/*
 * Reads typed values out of one component's JSON, with a default for a missing field and a
 * BundleError for a wrong one. The getters look fields up through find, which treats null like an
 * absent field, and report through fail, which does not return. References go through resolveAsset
 * and resolveObject, which consult the resolver and the id map given at construction. The object
 * holds its inputs by reference, so they must outlive it.
 */
#include "engine/assets/ComponentFields.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/assets/BundleError.h"
#include "engine/assets/ObjectDescription.h"

namespace engine {

void ComponentFields::fail(const std::string& key, const std::string& why) const {
  throw BundleError(file_ + ": component " + type_ + ", field \"" + key + "\" " + why);
}

const nlohmann::json* ComponentFields::find(const std::string& key) const {
  auto it = fields_.find(key);
  if (it == fields_.end() || it->is_null()) return nullptr;
  return &*it;
}

float ComponentFields::getFloat(const std::string& key, float def) const {
  const auto* v = find(key);
  if (!v) return def;
  if (!v->is_number()) fail(key, "must be a number");
  double d = v->get<double>();
  // Checked as a double before the cast, because a value beyond float's range must not be
  // converted: 1e39 is finite here but above the float maximum of about 3.4e38.
  if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) fail(key, "is out of range");
  return static_cast<float>(d);
}

int ComponentFields::getInt(const std::string& key, int def) const {
  const auto* v = find(key);
  if (!v) return def;
  if (!v->is_number_integer()) fail(key, "must be an integer");
  long long x = v->get<long long>();
  // Covers unsigned values too big for long long: 18446744073709551615 would turn into -1 in x and
  // pass the signed test below.
  if (v->is_number_unsigned() && v->get<unsigned long long>() > static_cast<unsigned long long>(INT32_MAX))
    fail(key, "is out of range");
  if (x < INT32_MIN || x > INT32_MAX) fail(key, "is out of range");
  return static_cast<int>(x);
}

bool ComponentFields::getBool(const std::string& key, bool def) const {
  const auto* v = find(key);
  if (!v) return def;
  if (!v->is_boolean()) fail(key, "must be true or false");
  return v->get<bool>();
}

std::string ComponentFields::getString(const std::string& key, std::string def) const {
  const auto* v = find(key);
  if (!v) return def;
  if (!v->is_string()) fail(key, "must be a string");
  return v->get<std::string>();
}

// Gives an empty list for an absent or null field and for an empty array alike, so getVector3 and
// getColor call find first to tell these apart.
std::vector<float> ComponentFields::getFloats(const std::string& key) const {
  std::vector<float> out;
  const auto* v = find(key);
  if (!v) return out;
  if (!v->is_array()) fail(key, "must be an array of numbers");
  for (const auto& x : *v) {
    if (!x.is_number() || !std::isfinite(x.get<double>())) fail(key, "must be an array of numbers");
    out.push_back(x.get<float>());
  }
  return out;
}

Vector3 ComponentFields::getVector3(const std::string& key, Vector3 def) const {
  if (!find(key)) return def;
  auto f = getFloats(key);
  if (f.size() != 3) fail(key, "must be [x, y, z]");
  return {f[0], f[1], f[2]};
}

Color ComponentFields::getColor(const std::string& key, Color def) const {
  if (!find(key)) return def;
  auto f = getFloats(key);
  if (f.size() != 3 && f.size() != 4) fail(key, "must be [r, g, b] or [r, g, b, a]");
  // Three values mean opaque: [1, 0, 0] becomes (1, 0, 0, 1).
  return {f[0], f[1], f[2], f.size() == 4 ? f[3] : 1.0f};
}

Object* ComponentFields::resolveAsset(const nlohmann::json& ref, const std::string& key) const {
  if (ref.is_null()) return nullptr;
  // The shape test comes first because operator[] on a const json requires the key to exist.
  if (!ObjectDescription::isAssetRef(ref) || !ref["$asset"].is_string()) fail(key, "must be {\"$asset\": path}");
  const std::string path = ref["$asset"].get<std::string>();
  // Without a resolver, a reference fails like one to an asset that is not loaded.
  Object* o = assets_ ? assets_(path) : nullptr;
  if (!o) fail(key, "refers to asset \"" + path + "\", which is not loaded");
  return o;
}

GameObject* ComponentFields::resolveObject(const nlohmann::json& ref, const std::string& key) const {
  if (ref.is_null()) return nullptr;
  if (!ObjectDescription::isObjectRef(ref) || !ref["$ref"].is_number_integer()) fail(key, "must be {\"$ref\": id}");
  auto it = objects_.find(ref["$ref"].get<long long>());
  if (it == objects_.end()) fail(key, "refers to object " + ref["$ref"].dump() + ", which the description lacks");
  return it->second;
}

Object* ComponentFields::asset(const std::string& key) const {
  const auto* v = find(key);
  return v ? resolveAsset(*v, key) : nullptr;
}

std::vector<Object*> ComponentFields::assets(const std::string& key) const {
  std::vector<Object*> out;
  const auto* v = find(key);
  if (!v) return out;
  if (!v->is_array()) fail(key, "must be an array of asset references");
  // A null element stays in the list as a null pointer, so positions match the JSON array.
  for (const auto& x : *v) out.push_back(resolveAsset(x, key));
  return out;
}

GameObject* ComponentFields::object(const std::string& key) const {
  const auto* v = find(key);
  return v ? resolveObject(*v, key) : nullptr;
}

std::vector<GameObject*> ComponentFields::objects(const std::string& key) const {
  std::vector<GameObject*> out;
  const auto* v = find(key);
  if (!v) return out;
  if (!v->is_array()) fail(key, "must be an array of object references");
  // Null elements keep their places here too, while an id missing from objects_ throws.
  for (const auto& x : *v) out.push_back(resolveObject(x, key));
  return out;
}

}  // namespace engine
