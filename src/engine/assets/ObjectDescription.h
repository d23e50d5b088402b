#pragma once
// A scene or template description (JSON) parsed into plain data: objects with their
// placement, components with their fields, children. Parsing needs no engine and no
// registry, so it runs on any thread; checking the types and references needs both.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace engine {

class Object;

struct ComponentDescription {
  std::string type;
  nlohmann::json fields = nlohmann::json::object();
};

struct ObjectNode {
  long long id = 0;  // 0: nothing refers to it
  std::string name = "GameObject";
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  Vector3 position;
  Quaternion rotation;
  Vector3 scale = Vector3::one();
  std::vector<ComponentDescription> components;
  std::vector<ObjectNode> children;
};

class ObjectDescription {
 public:
  static constexpr int kFormat = 1;
  static constexpr int kMaxDepth = 64;

  // A scene holds "objects" (any number of roots), a template one "root".
  enum class Kind { Scene, Template };

  // Throws BundleError naming `file` for malformed JSON, a bad field or a duplicate id.
  static ObjectDescription parse(std::string_view json, const std::string& file, Kind kind);

  // Every component type registered and every reference resolvable; throws BundleError
  // naming the file and the type or reference otherwise. `hasAsset` answers asset paths.
  void check(const std::function<bool(const std::string&)>& hasAsset) const;

  // Every {"$asset": path} in the fields, in order, each once.
  std::vector<std::string> assetReferences() const;

  const std::string& file() const { return file_; }
  Kind kind() const { return kind_; }
  const std::vector<ObjectNode>& roots() const { return roots_; }
  std::size_t objectCount() const { return count_; }
  // A scene's light maps, in index order: the colour and direction maps' asset paths (the
  // direction one may be empty). hasLightmaps: the scene sets the list (possibly to none).
  struct Lightmap {
    std::string color, dir;
  };
  const std::vector<Lightmap>& lightmaps() const { return lightmaps_; }
  bool hasLightmaps() const { return hasLightmaps_; }

  // {"$ref": id} or {"$asset": path}: the one key of a reference value.
  static bool isObjectRef(const nlohmann::json& v);
  static bool isAssetRef(const nlohmann::json& v);

 private:
  std::string file_;
  Kind kind_ = Kind::Scene;
  std::vector<ObjectNode> roots_;
  std::size_t count_ = 0;
  std::vector<Lightmap> lightmaps_;
  bool hasLightmaps_ = false;
};

}  // namespace engine
