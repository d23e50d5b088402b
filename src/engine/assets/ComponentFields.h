#pragma once
// What a field setter sees: the component's JSON fields, with references resolved to
// the assets and objects they name. A field of the wrong kind throws BundleError
// naming the file, the component type and the field, which fails the whole load.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace engine {

class GameObject;
class Object;

class ComponentFields {
 public:
  using AssetResolver = std::function<Object*(const std::string& path)>;

  ComponentFields(const std::string& file, const std::string& type, const nlohmann::json& fields,
                  const std::map<long long, GameObject*>& objects, const AssetResolver& assets)
      : file_(file), type_(type), fields_(fields), objects_(objects), assets_(assets) {}

  const nlohmann::json& json() const { return fields_; }
  bool has(const std::string& key) const { return fields_.contains(key); }

  float getFloat(const std::string& key, float def = 0.0f) const;
  int getInt(const std::string& key, int def = 0) const;
  bool getBool(const std::string& key, bool def = false) const;
  std::string getString(const std::string& key, std::string def = {}) const;
  std::vector<float> getFloats(const std::string& key) const;
  Vector3 getVector3(const std::string& key, Vector3 def = {}) const;
  Color getColor(const std::string& key, Color def = {}) const;

  // {"$asset": path}: the asset; null when the field is absent or null.
  Object* asset(const std::string& key) const;
  template <class T>
  T* asset(const std::string& key) const;
  std::vector<Object*> assets(const std::string& key) const;
  // {"$ref": id}: the object built for that id; null when absent or null.
  GameObject* object(const std::string& key) const;
  std::vector<GameObject*> objects(const std::string& key) const;
  // Any reference value, e.g. one taken from a nested field.
  Object* resolveAsset(const nlohmann::json& ref, const std::string& key) const;
  GameObject* resolveObject(const nlohmann::json& ref, const std::string& key) const;

  [[noreturn]] void fail(const std::string& key, const std::string& why) const;

 private:
  const nlohmann::json* find(const std::string& key) const;

  const std::string& file_;
  const std::string& type_;
  const nlohmann::json& fields_;
  const std::map<long long, GameObject*>& objects_;
  const AssetResolver& assets_;
};

template <class T>
T* ComponentFields::asset(const std::string& key) const {
  Object* o = asset(key);
  if (!o) return nullptr;
  T* t = dynamic_cast<T*>(o);
  if (!t) fail(key, "refers to an asset of another type");
  return t;
}

}  // namespace engine
