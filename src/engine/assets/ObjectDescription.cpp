/*
 * Turns scene or template JSON into a tree of ObjectNode values in two stages. parse() checks the
 * form of the document and lets one Parser walk the objects recursively, gathering ids and a count
 * for the whole file; component fields stay raw JSON. check() then runs over the finished tree and
 * tests component types and references, which need the registry and the caller's knowledge of
 * assets. Both check() and assetReferences() rely on the same two walkers, forEachNode() for
 * objects and walkRefs() for the values inside fields.
 */
#include "engine/assets/ObjectDescription.h"

#include <cmath>
#include <set>

#include "engine/assets/BundleError.h"
#include "engine/assets/ComponentRegistry.h"

namespace engine {
namespace {

using nlohmann::json;

// One instance serves a whole document, so that ids are unique across all roots. It keeps a
// reference to the file name, which must outlive it.
class Parser {
 public:
  Parser(const std::string& file) : file_(file) {}

  // Reads one object and, by recursion, its children. Keys that are left out keep the defaults of
  // ObjectNode. The path in error messages is built from child indices: "root/0/2" is the third
  // child of the root's first child. Roots have depth 0, so depth 64 is still accepted and 65
  // throws.
  ObjectNode node(const json& j, int depth, const std::string& path) {
    const std::string where = file_ + ": object " + path;
    if (depth > ObjectDescription::kMaxDepth) throw BundleError(where + " is nested too deep");
    if (!j.is_object()) throw BundleError(where + " must be a JSON object");
    ObjectNode n;
    if (auto it = j.find("id"); it != j.end()) {
      // Zero is refused because ObjectNode uses it to mean that no id was given.
      if (!it->is_number_integer() || it->get<long long>() <= 0)
        throw BundleError(where + ": \"id\" must be a positive integer");
      n.id = it->get<long long>();
      if (!ids.insert(n.id).second) throw BundleError(where + ": id " + std::to_string(n.id) + " is used twice");
    }
    n.name = str(j, "name", n.name, where);
    n.tag = str(j, "tag", n.tag, where);
    if (auto it = j.find("layer"); it != j.end()) {
      // The range is tested as long long, before the narrowing to int, so a huge number cannot
      // wrap into the valid range.
      if (!it->is_number_integer() || it->get<long long>() < -1 || it->get<long long>() > 31)
        throw BundleError(where + ": \"layer\" must be an integer from -1 to 31");
      n.layer = it->get<int>();
    }
    if (auto it = j.find("active"); it != j.end()) {
      if (!it->is_boolean()) throw BundleError(where + ": \"active\" must be true or false");
      n.active = it->get<bool>();
    }
    if (auto it = j.find("transform"); it != j.end()) transform(*it, n, where);
    if (auto it = j.find("components"); it != j.end()) {
      if (!it->is_array()) throw BundleError(where + ": \"components\" must be an array");
      for (const auto& c : *it) {
        if (!c.is_object()) throw BundleError(where + ": each component must be an object");
        ComponentDescription d;
        // The empty default lets a missing type and an empty one end in the same error.
        d.type = str(c, "type", "", where);
        if (d.type.empty()) throw BundleError(where + ": a component has no \"type\"");
        if (auto f = c.find("fields"); f != c.end()) {
          if (!f->is_object()) throw BundleError(where + ": fields of " + d.type + " must be an object");
          d.fields = *f;
        }
        n.components.push_back(std::move(d));
      }
    }
    // Counts this object; the recursion below adds its descendants to the same counter.
    ++count;
    if (auto it = j.find("children"); it != j.end()) {
      if (!it->is_array()) throw BundleError(where + ": \"children\" must be an array");
      for (std::size_t i = 0; i < it->size(); ++i)
        n.children.push_back(node((*it)[i], depth + 1, path + "/" + std::to_string(i)));
    }
    return n;
  }

  std::set<long long> ids;
  std::size_t count = 0;

 private:
  static std::string str(const json& j, const char* key, std::string def, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) return def;
    if (!it->is_string()) throw BundleError(where + ": \"" + key + "\" must be a string");
    return it->get<std::string>();
  }

  // Needs exactly n numbers, and out must have room for them. Finiteness is tested after the
  // conversion, because a number like 1e39 fits a double but not a float.
  static void floats(const json& j, const char* key, float* out, std::size_t n, const std::string& where) {
    if (!j.is_array() || j.size() != n)
      throw BundleError(where + ": \"" + key + "\" must be " + std::to_string(n) + " numbers");
    for (std::size_t i = 0; i < n; ++i) {
      if (!j[i].is_number()) throw BundleError(where + ": \"" + key + "\" must be " + std::to_string(n) + " numbers");
      out[i] = j[i].get<float>();
      if (!std::isfinite(out[i])) throw BundleError(where + ": \"" + key + "\" must be finite");
    }
  }

  // Each part is optional and leaves the node's default when missing. Rotation may come as Euler
  // angles or as a quaternion; both together are refused, since neither would clearly win.
  void transform(const json& t, ObjectNode& n, const std::string& where) {
    if (!t.is_object()) throw BundleError(where + ": \"transform\" must be an object");
    float v[4];
    if (auto it = t.find("position"); it != t.end()) {
      floats(*it, "position", v, 3, where);
      n.position = {v[0], v[1], v[2]};
    }
    const bool euler = t.contains("euler"), quat = t.contains("rotation");
    if (euler && quat) throw BundleError(where + ": give \"euler\" or \"rotation\", not both");
    if (euler) {
      floats(t["euler"], "euler", v, 3, where);
      n.rotation = Quaternion::Euler(v[0], v[1], v[2]);
    }
    if (quat) {
      floats(t["rotation"], "rotation", v, 4, where);
      // The quaternion is scaled to unit length: [0, 0, 3, 4] has length 5 and becomes (0, 0, 0.6,
      // 0.8). A length of 1e-6 or less is refused, as dividing by it gives no usable direction.
      const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] + v[3] * v[3]);
      if (!(len > 1e-6f)) throw BundleError(where + ": \"rotation\" must not be zero");
      n.rotation = {v[0] / len, v[1] / len, v[2] / len, v[3] / len};
    }
    if (auto it = t.find("scale"); it != t.end()) {
      floats(*it, "scale", v, 3, where);
      n.scale = {v[0], v[1], v[2]};
    }
  }

  const std::string& file_;
};

// Calls fn for each reference found in a value and does not descend into the reference itself.
// Beyond the depth limit it stops silently, so a caller that must see everything has to test
// depthOf() first.
void walkRefs(const json& v, int depth, const std::function<void(const json&)>& fn) {
  if (depth > ObjectDescription::kMaxDepth) return;  // refused by check()
  if (ObjectDescription::isObjectRef(v) || ObjectDescription::isAssetRef(v)) {
    fn(v);
    return;
  }
  if (v.is_object() || v.is_array())
    for (const auto& x : v) walkRefs(x, depth + 1, fn);
}

// Deepest nesting level below v, counting v itself as depth: {"a": [1]} from 0 gives 2. It stops
// one level past the limit, which is enough to fail the test in check() and keeps the recursion
// bounded.
int depthOf(const json& v, int depth) {
  if (depth > ObjectDescription::kMaxDepth) return depth;
  int d = depth;
  if (v.is_object() || v.is_array())
    for (const auto& x : v) d = std::max(d, depthOf(x, depth + 1));
  return d;
}

// Visits a parent before its children and siblings in order. The depth limit in Parser::node()
// bounds the recursion.
template <class F>
void forEachNode(const std::vector<ObjectNode>& nodes, F&& fn) {
  for (const auto& n : nodes) {
    fn(n);
    forEachNode(n.children, fn);
  }
}

}  // namespace

// The size test matters: an object with "$ref" and a second key is ordinary data, and its members
// are walked like any others.
bool ObjectDescription::isObjectRef(const nlohmann::json& v) {
  return v.is_object() && v.size() == 1 && v.contains("$ref");
}

bool ObjectDescription::isAssetRef(const nlohmann::json& v) {
  return v.is_object() && v.size() == 1 && v.contains("$asset");
}

ObjectDescription ObjectDescription::parse(std::string_view text, const std::string& file, Kind kind) {
  json doc = json::parse(text, nullptr, false);
  if (doc.is_discarded()) throw BundleError(file + ": not valid JSON");
  if (!doc.is_object()) throw BundleError(file + ": must be a JSON object");
  auto fmt = doc.find("format");
  if (fmt == doc.end() || !fmt->is_number_integer() || fmt->get<long long>() != kFormat)
    throw BundleError(file + ": \"format\" must be " + std::to_string(kFormat));
  ObjectDescription d;
  d.file_ = file;
  d.kind_ = kind;
  // Bound to d.file_, which stays in place until parsing is done.
  Parser p(d.file_);
  if (kind == Kind::Template) {
    auto root = doc.find("root");
    if (root == doc.end()) throw BundleError(file + ": a template needs a \"root\" object");
    d.roots_.push_back(p.node(*root, 0, "root"));
  } else {
    auto objects = doc.find("objects");
    if (objects == doc.end() || !objects->is_array()) throw BundleError(file + ": a scene needs an \"objects\" array");
    for (std::size_t i = 0; i < objects->size(); ++i) d.roots_.push_back(p.node((*objects)[i], 0, std::to_string(i)));
    if (auto maps = doc.find("lightmaps"); maps != doc.end()) {
      const std::string form =
          ": \"lightmaps\" is a list of {\"color\": {\"$asset\": path}, \"dir\": {\"$asset\": path}}";
      if (!maps->is_array()) throw BundleError(file + form);
      // Set even for an empty list, so a scene that asks for no light maps differs from one that
      // does not mention them.
      d.hasLightmaps_ = true;
      for (const auto& m : *maps) {
        // Only a missing key in a proper object may give an empty path, and only when it is not
        // required; an entry of another form throws.
        auto path = [&](const char* key, bool required) -> std::string {
          auto it = m.is_object() ? m.find(key) : m.end();
          if (m.is_object() && it == m.end() && !required) return {};
          if (!m.is_object() || it == m.end() || !isAssetRef(*it) || !(*it)["$asset"].is_string())
            throw BundleError(file + form);
          return (*it)["$asset"].get<std::string>();
        };
        d.lightmaps_.push_back({path("color", true), path("dir", false)});
      }
    }
  }
  d.count_ = p.count;
  return d;
}

// Ids are gathered in a first pass over the whole tree, so a component may refer to an object that
// comes later in the file. Objects without an id are left out, which makes {"$ref": 0} dangling.
void ObjectDescription::check(const std::function<bool(const std::string&)>& hasAsset) const {
  std::set<long long> ids;
  forEachNode(roots_, [&](const ObjectNode& n) {
    if (n.id) ids.insert(n.id);
  });
  forEachNode(roots_, [&](const ObjectNode& n) {
    for (const auto& c : n.components) {
      const std::string where = file_ + ": component " + c.type + " on \"" + n.name + "\"";
      if (!ComponentRegistry::IsRegistered(c.type))
        throw BundleError(file_ + ": unknown component type \"" + c.type + "\" on \"" + n.name + "\"");
      // Must come before walkRefs(), which would skip references below the limit without a word.
      if (depthOf(c.fields, 0) > kMaxDepth) throw BundleError(where + ": fields are nested too deep");
      walkRefs(c.fields, 0, [&](const json& r) {
        if (isObjectRef(r)) {
          const json& id = r["$ref"];
          if (!id.is_number_integer() || !ids.count(id.get<long long>()))
            throw BundleError(where + ": dangling reference {\"$ref\": " + id.dump() + "}");
        } else {
          const json& path = r["$asset"];
          if (!path.is_string() || !hasAsset(path.get<std::string>()))
            throw BundleError(where + ": dangling reference {\"$asset\": " + path.dump() + "}");
        }
      });
    }
  });
  for (const auto& m : lightmaps_)
    for (const std::string* p : {&m.color, &m.dir})
      if (!p->empty() && !hasAsset(*p))
        throw BundleError(file_ + ": \"lightmaps\": dangling reference {\"$asset\": \"" + *p + "\"}");
}

// Paths come in order of first appearance: a parent's components, then its children's, and the
// light maps last. Inside a fields object the JSON library iterates by sorted key, so "a" comes
// before "b" however the file has them.
std::vector<std::string> ObjectDescription::assetReferences() const {
  std::vector<std::string> out;
  std::set<std::string> seen;
  forEachNode(roots_, [&](const ObjectNode& n) {
    for (const auto& c : n.components)
      walkRefs(c.fields, 0, [&](const json& r) {
        // A path that is not a string is skipped here; check() is what reports it.
        if (isAssetRef(r) && r["$asset"].is_string() && seen.insert(r["$asset"].get<std::string>()).second)
          out.push_back(r["$asset"].get<std::string>());
      });
  });
  for (const auto& m : lightmaps_)
    for (const std::string* p : {&m.color, &m.dir})
      if (!p->empty() && seen.insert(*p).second) out.push_back(*p);
  return out;
}

}  // namespace engine
