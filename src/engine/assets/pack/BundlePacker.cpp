/*
 * Turns a content folder into bundle files plus one manifest bundle. The description is first
 * expanded into in-memory bundles whose assets carry their bytes, with models, navigation
 * descriptions and bakes adding or replacing assets on the way. Once all the bundles are filled,
 * the assets are decoded and their references looked up in one name-to-bundle map, which gives
 * each bundle its direct dependencies. A depth-first sort then puts dependencies first, and the
 * write loop relies on that order to look up the final file names of earlier bundles. Errors are
 * thrown as BundleError, and those in the description, the references or the order come before a
 * bundle is written.
 */
#include "engine/assets/pack/BundlePacker.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "engine/anim/AnimatorController.h"
#include "engine/anim/SkeletonAnimation.h"
#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetDecoder.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/GltfModel.h"
#include "engine/assets/Material.h"
#include "engine/assets/ObjectDescription.h"
#include "engine/assets/pack/PackFiles.h"
#include "engine/assets/pack/VertexAnimBaker.h"
#include "engine/nav/NavMeshBuilder.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/ComponentTypes.h"
#include "engine/render/SkinnedMeshRenderer.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The length test must come first: the sizes are unsigned, so for a shorter `s` the subtraction
// would wrap and compare() would throw out_of_range.
bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower() is undefined for negative values, which
  // bytes of non-ASCII names can be where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Picks the type from the file name's ending, ignoring case. Anything unmatched becomes a
// TextAsset, so "ui/Main.SCENE.json" is a Scene while a plain "data/items.json" is text. An
// asset's own "type" in the description overrides this result in addAsset().
AssetType typeOf(const std::string& path) {
  const std::string p = lower(path);
  if (endsWith(p, ".scene.json")) return AssetType::Scene;
  if (endsWith(p, ".prefab.json")) return AssetType::Prefab;
  if (endsWith(p, ".mat.json")) return AssetType::Material;
  if (endsWith(p, ".shader.json")) return AssetType::Shader;
  if (endsWith(p, ".spriteatlas.json")) return AssetType::SpriteAtlas;
  if (endsWith(p, ".mixer.json")) return AssetType::AudioMixer;
  if (endsWith(p, ".anim.json")) return AssetType::AnimationClip;
  if (endsWith(p, ".controller.json")) return AssetType::AnimatorController;
  if (endsWith(p, ".navmesh.json")) return AssetType::NavMeshData;
  if (endsWith(p, ".png") || endsWith(p, ".jpg") || endsWith(p, ".jpeg")) return AssetType::Texture2D;
  if (endsWith(p, ".ogg")) return AssetType::AudioClip;
  if (endsWith(p, ".gltf") || endsWith(p, ".glb")) return AssetType::Mesh;
  if (endsWith(p, ".nav") || endsWith(p, ".navmesh")) return AssetType::NavMeshData;
  return AssetType::TextAsset;
}

// Images and clips are compressed already; storing them saves the reader a pass.
bool compressible(AssetType t) { return t != AssetType::Texture2D && t != AssetType::AudioClip; }

// One asset on its way into a bundle. `refs` stays empty until the last pass of readDescription(),
// and `bytes` is moved out when pack() hands it to the writer. Parts made from a model keep the
// model's path, so messages about them point to the source file.
struct InAsset {
  std::string path;  // relative to the content folder
  TocAsset toc;
  Bytes bytes;
  std::vector<std::string> refs;  // asset names referenced
};

// A bundle under construction. The order of `assets` becomes the order of its table of contents,
// and `deps` holds plain names without repeats and without the bundle itself.
struct InBundle {
  std::string name;
  std::vector<InAsset> assets;
  std::vector<std::string> deps;  // direct, in first-reference order
};

// Walks the trees parent first and appends pairs of component type and object name; the object
// name only serves the error message in checkDescription().
void collectTypes(const std::vector<ObjectNode>& nodes, std::vector<std::pair<std::string, std::string>>& out) {
  for (const auto& n : nodes) {
    for (const auto& c : n.components) out.emplace_back(c.type, n.name);
    collectTypes(n.children, out);
  }
}

// The client refuses a scene or template naming a component type it lacks, so the packer
// refuses it first, against the same registry. Asset paths are resolved by the caller
// across all bundles, so only the rest of the client's check runs here.
void checkDescription(const ObjectDescription& desc) {
  // Gathering the types before checking them lets the error name both the first unknown type and
  // the object that carries it.
  std::vector<std::pair<std::string, std::string>> used;
  collectTypes(desc.roots(), used);
  for (const auto& [type, object] : used) {
    if (ComponentRegistry::IsRegistered(type)) continue;
    std::string known;
    for (const auto& n : ComponentRegistry::Names()) known += (known.empty() ? "" : ", ") + n;
    throw BundleError(desc.file() + ": unknown component type \"" + type + "\" on \"" + object +
                      "\" (the client knows: " + (known.empty() ? "none" : known) + ")");
  }
  // The callback accepts each path because an asset may sit in a bundle other than the one being
  // checked; readDescription() looks the references up in its owner map instead.
  desc.check([](const std::string&) { return true; });
}

// The asset is read with the engine's own reader of its type; JSON assets give back
// the asset paths they reference.
std::vector<std::string> checkAsset(const InAsset& a, const std::string& file) {
  // This is a view into the asset's bytes, not a copy, so it is valid only while `a` is unchanged.
  const std::string_view text(reinterpret_cast<const char*>(a.bytes.data()), a.bytes.size());
  // Scenes are parsed directly as descriptions, while the other types go through AssetDecoder.
  if (a.toc.type == AssetType::Scene) {
    auto desc = ObjectDescription::parse(text, file, ObjectDescription::Kind::Scene);
    checkDescription(desc);
    return desc.assetReferences();
  }
  // Types that hold no references still pass through the decoder here, so their content is read
  // before it is packed; they simply return an empty list.
  DecodedAsset d = AssetDecoder::decode(a.toc, a.bytes, file);
  if (d.templ) {
    checkDescription(*d.templ);
    return d.templ->assetReferences();
  }
  std::vector<std::string> out;
  if (auto* m = dynamic_cast<Material*>(d.object.get()))
    for (const auto& [prop, path] : m->textures()) out.push_back(path);
  if (auto* c = dynamic_cast<AnimatorController*>(d.object.get())) out = c->clipPaths();
  if (auto* atlas = dynamic_cast<SpriteAtlas*>(d.object.get())) out.push_back(atlas->texturePath());
  return out;
}

// The model as a template: its scene's node hierarchy with each node's local transform,
// mesh nodes drawing with the model's materials, skinned ones with their bones bound by
// reference, and, over a single top-level node, a SkeletonAnimation holding its clips.
std::string modelPrefab(const GltfModel& m, const std::string& name, bool& defaultMaterial) {
  // Object ids are node indices plus one, the same formula as the "id" field below, so the two
  // must change together: node 4 has id 5 and is referred to as {"$ref": 5}.
  auto ref = [](int node) { return json{{"$ref", node + 1}}; };
  auto asset = [](const std::string& n) { return json{{"$asset", n}}; };
  // Mesh 0 is the model asset itself and carries no suffix; mesh 2 of "hero.glb" is
  // "hero.glb#mesh2". These names must match the ones addModelParts() gives its parts, or the
  // reference lookup in readDescription() fails.
  auto meshAsset = [&](int mesh) { return asset(mesh == 0 ? name : name + "#mesh" + std::to_string(mesh)); };
  // `inScene` is filled completely before any object is built, because a bone may refer to a node
  // that is written later. `seen` grows during the build and keeps a child that was already
  // written from being written again.
  std::vector<bool> seen(m.nodes.size(), false), inScene(m.nodes.size(), false);
  std::function<void(int, int)> mark = [&](int i, int depth) {
    // The `inScene` test also ends the walk on a cycle of children, and the depth limit bounds the
    // recursion. Trees that are too deep are reported by the build below, not here.
    if (inScene[static_cast<std::size_t>(i)] || depth > 64) return;
    inScene[static_cast<std::size_t>(i)] = true;
    for (int c : m.nodes[static_cast<std::size_t>(i)].children) mark(c, depth + 1);
  };
  for (int r : m.roots) mark(r, 0);
  std::function<json(int, int)> object = [&](int index, int depth) -> json {
    const auto& n = m.nodes[static_cast<std::size_t>(index)];
    seen[static_cast<std::size_t>(index)] = true;
    json o = {{"id", index + 1}, {"name", n.name}};
    o["transform"] = {{"position", {n.position.x, n.position.y, n.position.z}},
                      {"rotation", {n.rotation.x, n.rotation.y, n.rotation.z, n.rotation.w}},
                      {"scale", {n.scale.x, n.scale.y, n.scale.z}}};
    json components = json::array();
    if (n.mesh >= 0) {
      json materials = json::array();
      for (int mi : m.subMeshMaterials[static_cast<std::size_t>(n.mesh)]) {
        // A negative index means the sub-mesh has no material of its own. The flag tells
        // addModelParts() to add the one default material that such sub-meshes share.
        if (mi < 0) defaultMaterial = true;
        materials.push_back(asset(mi < 0 ? name + "#defaultMaterial" : name + "#material" + std::to_string(mi)));
      }
      // The skin is looked at only on nodes with a mesh. A skinned node gets one
      // SkinnedMeshRenderer, an unskinned one a MeshFilter and MeshRenderer pair.
      if (n.skin >= 0) {
        const auto& skin = m.skins[static_cast<std::size_t>(n.skin)];
        json bones = json::array();
        // A bone outside the scene's tree stays unbound (its vertices keep the bind pose).
        for (int j : skin.joints) bones.push_back(inScene[static_cast<std::size_t>(j)] ? ref(j) : json(nullptr));
        json fields = {{"mesh", meshAsset(n.mesh)}, {"materials", materials}, {"bones", bones}};
        // The root bone is the skin's skeleton node if given, else its first joint, else none. The
        // field is left out when that node is outside the scene, since a reference to it would
        // have no target.
        const int root = skin.skeleton >= 0 ? skin.skeleton : skin.joints.empty() ? -1 : skin.joints[0];
        if (root >= 0 && inScene[static_cast<std::size_t>(root)]) fields["rootBone"] = ref(root);
        components.push_back({{"type", "SkinnedMeshRenderer"}, {"fields", fields}});
      } else {
        components.push_back({{"type", "MeshFilter"}, {"fields", {{"mesh", meshAsset(n.mesh)}}}});
        components.push_back({{"type", "MeshRenderer"}, {"fields", {{"materials", materials}}}});
      }
    }
    o["components"] = components;
    json children = json::array();
    // Depth counts from 0, so a node at depth 63 is the 64th level and may not have children.
    if (depth >= 63 && !n.children.empty()) throw BundleError("the node hierarchy is more than 64 levels deep");
    for (int c : n.children)
      if (!seen[static_cast<std::size_t>(c)]) children.push_back(object(c, depth + 1));
    o["children"] = children;
    return o;
  };
  // A model with one top-level node uses that node as the template's root, which leaves out a
  // needless extra level.
  json root;
  if (m.roots.size() == 1) {
    root = object(m.roots[0], 0);
  } else {
    // Several top-level nodes: a root named after the model holds them.
    std::string shortName = fs::path(name).filename().string();
    // Cuts at the first dot, not the last: "hero.v2.glb" gives "hero". A name that starts with a
    // dot is kept whole so that the root is not left nameless.
    if (auto dot = shortName.find('.'); dot != std::string::npos && dot > 0) shortName.resize(dot);
    // Node ids run from 1 to the node count, so the count plus one is the first free id: with 5
    // nodes the added root gets 6.
    root = {{"id", static_cast<long long>(m.nodes.size()) + 1}, {"name", shortName}, {"children", json::array()}};
    // The added root takes level 0, so the top-level nodes start at depth 1 and count against the
    // same 64-level limit.
    for (int r : m.roots) root["children"].push_back(object(r, 1));
  }
  // Only object() creates a "components" array, so the clips can be appended to a real node's
  // list. With several top-level nodes the clips still become assets, but the template does not
  // play them.
  if (!m.clips.empty() && m.roots.size() == 1) {
    json clips = json::array();
    for (std::size_t i = 0; i < m.clips.size(); ++i) clips.push_back(asset(name + "#clip" + std::to_string(i)));
    root["components"].push_back({{"type", "SkeletonAnimation"}, {"fields", {{"clips", clips}}}});
  }
  return json{{"format", 1}, {"root", root}}.dump();
}

// A model brings its images as Texture2D assets NAME#imageI and its materials as
// "Simple/Lit" Material assets NAME#materialI (base colour and base colour texture), in
// the same bundle; its further meshes become Mesh assets NAME#meshI, its animations
// AnimationClip assets NAME#clipI, its node hierarchy the Prefab asset NAME#prefab.
void addModelParts(InBundle& b, const std::string& file) {
  // These are copies, not references, because part() grows b.assets and a reallocation would leave
  // references into it dangling.
  const std::string name = b.assets.back().toc.name;
  const std::string entry = b.assets.back().toc.entry;
  const Bytes bytes = b.assets.back().bytes;  // parts are pushed behind it
  const GltfModel m = GltfModel::read(bytes, file, name);
  if (m.meshes.empty()) throw BundleError(file + " holds no mesh");
  // Appends one derived asset. Its entry extends the model's own, so "assets/3/hero.glb" gives
  // "assets/3/hero.glb.image0.png"; the number in the model's entry keeps parts of equally named
  // models apart.
  auto part = [&](const std::string& suffix, AssetType type, Bytes data, const std::string& ext) {
    InAsset p;
    p.path = b.assets.back().path;
    p.toc.name = name + "#" + suffix;
    p.toc.type = type;
    p.toc.entry = entry + "." + suffix + ext;
    p.bytes = std::move(data);
    b.assets.push_back(std::move(p));
  };
  // Starts at 1 because the model asset already stands for mesh 0. Each further mesh holds the
  // whole model file again, so many meshes multiply the uncompressed size.
  for (std::size_t i = 1; i < m.meshes.size(); ++i) part("mesh" + std::to_string(i), AssetType::Mesh, bytes, "");
  for (std::size_t i = 0; i < m.images.size(); ++i) {
    const auto& img = m.images[i];
    // An image without a MIME type is let through and gets a ".png" entry name; any type other
    // than PNG or JPEG stops the packing.
    if (img.mimeType != "image/png" && img.mimeType != "image/jpeg" && !img.mimeType.empty())
      throw BundleError(file + ": image " + std::to_string(i) + " is " + img.mimeType + " (PNG or JPEG only)");
    part("image" + std::to_string(i), AssetType::Texture2D, img.bytes, img.mimeType == "image/jpeg" ? ".jpg" : ".png");
  }
  for (std::size_t i = 0; i < m.materials.size(); ++i) {
    const auto& mi = m.materials[i];
    json doc = {{"shader", "Simple/Lit"},
                {"colors", {{"_Color", {mi.baseColor.r, mi.baseColor.g, mi.baseColor.b, mi.baseColor.a}}}}};
    // A negative index means no base colour texture, and the material then carries only its
    // colour. Otherwise the name must equal that of the image part added above.
    if (mi.baseColorImage >= 0)
      doc["textures"] = {{"_MainTex", {{"$asset", name + "#image" + std::to_string(mi.baseColorImage)}}}};
    const std::string text = doc.dump();
    part("material" + std::to_string(i), AssetType::Material, Bytes(text.begin(), text.end()), ".mat.json");
  }
  for (std::size_t i = 0; i < m.clips.size(); ++i) {
    const auto& c = m.clips[i];
    json curves = json::array();
    for (const auto& cv : c.curves) {
      json keys = json::array();
      // Each key is a flat row of time, x, y and z, whichever property the curve drives.
      for (const auto& k : cv.keys) keys.push_back({k.time, k.value.x, k.value.y, k.value.z});
      const char* prop = cv.property == CurveProperty::Position ? "position"
                         : cv.property == CurveProperty::Euler  ? "euler"
                                                                : "scale";
      curves.push_back({{"path", cv.path}, {"property", prop}, {"keys", keys}});
    }
    json doc = {{"name", c.name}, {"length", c.length}, {"curves", curves}};
    // The "events" field is written only when the clip has events.
    if (!c.events.empty()) {
      json events = json::array();
      for (const auto& e : c.events)
        events.push_back({{"time", e.time},
                          {"functionName", e.functionName},
                          {"intParameter", e.intParameter},
                          {"floatParameter", e.floatParameter},
                          {"stringParameter", e.stringParameter}});
      doc["events"] = events;
    }
    const std::string text = doc.dump();
    part("clip" + std::to_string(i), AssetType::AnimationClip, Bytes(text.begin(), text.end()), ".anim.json");
  }
  // The components the template names, for a packer run without the client's registrations.
  render::RegisterComponentTypes();
  SkinnedMeshRenderer::Register();
  SkeletonAnimation::Register();
  // Out parameter of modelPrefab(), so the default material can only be added after the hierarchy
  // has been built.
  bool defaultMaterial = false;
  std::string prefab;
  try {
    prefab = modelPrefab(m, name, defaultMaterial);
  } catch (const BundleError& e) {
    // modelPrefab() does not know the file, so its message gets the path in front here.
    throw BundleError(file + ": " + e.what());
  }
  if (defaultMaterial) {
    const std::string text = json{{"shader", "Simple/Lit"}}.dump();
    part("defaultMaterial", AssetType::Material, Bytes(text.begin(), text.end()), ".mat.json");
  }
  // The prefab is checked like any other asset in readDescription(), which is why the component
  // types have to be registered by then.
  part("prefab", AssetType::Prefab, Bytes(prefab.begin(), prefab.end()), ".prefab.json");
}

// Adds one file to the bundle. `desc` is null for a file found by a pattern; otherwise its
// optional "name" and "type" replace the derived ones. A given name is used as it stands, without
// the prefix.
void addAsset(InBundle& b, const std::string& path, const json* desc, const std::string& prefix,
              const fs::path& content, const std::string& at) {
  InAsset a;
  a.path = path;
  a.toc.name = prefix + path;
  a.toc.type = typeOf(path);
  if (desc) {
    if (auto n = desc->find("name"); n != desc->end()) {
      if (!n->is_string() || n->get<std::string>().empty()) throw BundleError(at + ": \"name\" must be a text");
      a.toc.name = n->get<std::string>();
    }
    if (auto t = desc->find("type"); t != desc->end()) {
      // parseAssetType() writes straight into the asset's type, so a recognised text replaces the
      // type derived from the file name.
      if (!t->is_string() || !parseAssetType(t->get<std::string>(), a.toc.type))
        throw BundleError(at + ": unknown type " + t->dump());
    }
  }
  if (a.toc.type == AssetType::Scene) {
    std::string file = fs::path(path).filename().string();
    // "Level1.scene.json" gives the scene name "Level1". When "type" makes a Scene of a file with
    // a shorter name, the subtraction wraps and substr() returns the full name, which the test
    // below then rejects.
    a.toc.scene = file.substr(0, file.size() - std::string(".scene.json").size());
    if (a.toc.scene.empty() || !endsWith(lower(file), ".scene.json"))
      throw BundleError(at + ": a scene file is named NAME.scene.json");
  }
  // The asset's position makes the entry unique when file names repeat: a/x.png and b/x.png become
  // assets/0/x.png and assets/1/x.png. Model parts take up positions too, so the numbers may skip
  // but do not repeat.
  a.toc.entry = "assets/" + std::to_string(b.assets.size()) + "/" + fs::path(path).filename().string();
  a.bytes = packfiles::read(content / path);
  // A navigation build description becomes the mesh it describes.
  if (a.toc.type == AssetType::NavMeshData && endsWith(lower(path), ".navmesh.json")) {
    const std::string text(a.bytes.begin(), a.bytes.end());
    // Only ".navmesh.json" files are built; ".nav" and ".navmesh" files go in as they are. Source
    // paths in the description are relative to the content folder, not to the description's own
    // place.
    a.bytes = nav::NavMeshBuilder::buildFromDescription(
        text, "\"" + (content / path).string() + "\"", [&](const std::string& source) {
          if (!packfiles::safeRelative(source) || !fs::is_regular_file(content / source))
            throw BundleError("\"" + (content / path).string() + "\": no source file \"" + source + "\"");
          return packfiles::read(content / source);
        });
  }
  const bool model = a.toc.type == AssetType::Mesh;
  // The model must be the last asset in the bundle when addModelParts() runs, because it takes its
  // source from b.assets.back().
  b.assets.push_back(std::move(a));
  if (model) addModelParts(b, "\"" + (content / path).string() + "\"");
}

// Works in three passes: fill the listed bundles, place baked parts meant for other bundles, then
// check assets and resolve references. References come last because an asset may point into a
// bundle listed after its own.
std::vector<InBundle> readDescription(const fs::path& content) {
  const fs::path descPath = content / BundlePacker::kDescription;
  const std::string file = "\"" + descPath.string() + "\"";
  if (!fs::exists(descPath)) throw BundleError("no bundle description " + file);
  Bytes raw = packfiles::read(descPath);
  // The final false turns parse exceptions off; broken text gives a discarded value, which the
  // next test reports with the file name.
  json doc = json::parse(raw.begin(), raw.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw BundleError(file + " is not a JSON object");
  if (auto f = doc.find("format"); f == doc.end() || !f->is_number_integer() || f->get<long long>() != 1)
    throw BundleError(file + ": \"format\" must be 1");
  // The prefix goes in front of the content-relative path, so "ui/a.png" is named
  // "Assets/Game/ui/a.png". An empty prefix is accepted and leaves the path alone.
  std::string prefix = "Assets/Game/";
  if (auto p = doc.find("prefix"); p != doc.end()) {
    if (!p->is_string()) throw BundleError(file + ": \"prefix\" must be a text");
    prefix = p->get<std::string>();
  }
  auto list = doc.find("bundles");
  if (list == doc.end() || !list->is_array() || list->empty())
    throw BundleError(file + ": \"bundles\" must be a non-empty array");
  // The folder is listed once, and the patterns of all the bundles are matched against this same
  // list.
  const auto files = packfiles::list(content);
  std::vector<InBundle> out;
  std::set<std::string> names;
  std::map<std::string, std::string> owner;  // asset name -> bundle
  std::vector<vatbake::BakedAsset> bakedElsewhere;  // baked parts that go into another bundle
  // `path` is only the source shown in error messages; the entry is numbered by position just as
  // in addAsset().
  auto addBaked = [](InBundle& into, vatbake::BakedAsset&& baked, const std::string& path) {
    InAsset a;
    a.path = path;
    a.toc.name = std::move(baked.name);
    a.toc.type = baked.type;
    a.toc.entry = "assets/" + std::to_string(into.assets.size()) + "/" + baked.file;
    a.bytes = std::move(baked.bytes);
    into.assets.push_back(std::move(a));
  };
  for (std::size_t i = 0; i < list->size(); ++i) {
    const json& jb = (*list)[i];
    std::string at = file + ": bundle " + std::to_string(i);
    if (!jb.is_object()) throw BundleError(at + " must be an object");
    auto n = jb.find("name");
    if (n == jb.end() || !n->is_string() || !packfiles::safeRelative(n->get<std::string>()))
      throw BundleError(at + ": \"name\" must be a relative file name");
    InBundle b;
    b.name = n->get<std::string>();
    at = file + ": bundle \"" + b.name + "\"";
    if (b.name == BundlePacker::kManifestBundle) throw BundleError(at + ": the name is kept for the manifest");
    // Names are compared in lower case, since "UI.ab" and "ui.ab" would be the same file on a
    // case-insensitive file system.
    if (!names.insert(lower(b.name)).second) throw BundleError(at + " is listed twice");
    auto assets = jb.find("assets");
    if (assets == jb.end() || !assets->is_array()) throw BundleError(at + ": \"assets\" must be an array");
    for (const auto& item : *assets) {
      if (item.is_string()) {
        for (const auto& path : [&] {
               const std::string pattern = item.get<std::string>();
               if (!packfiles::safeRelative(pattern)) throw BundleError(at + ": bad path \"" + pattern + "\"");
               std::vector<std::string> hit;
               // The description itself is skipped, so "**" does not pack it. A file hit by two
               // patterns is added twice and then refused by the owner check below.
               for (const auto& f : files)
                 if (f != BundlePacker::kDescription && BundlePacker::globMatch(pattern, f)) hit.push_back(f);
               if (hit.empty()) throw BundleError(at + ": \"" + pattern + "\" matches no file");
               return hit;
             }())
          addAsset(b, path, nullptr, prefix, content, at);
      } else if (item.is_object() && item.contains("path") && item["path"].is_string()) {
        const std::string path = item["path"].get<std::string>();
        if (!packfiles::safeRelative(path) || !fs::is_regular_file(content / path))
          throw BundleError(at + ": no file \"" + path + "\"");
        addAsset(b, path, &item, prefix, content, at);
      } else if (item.is_object() && item.contains("bake")) {
        const json& bk = item["bake"];
        const std::string model =
            bk.is_object() && bk.contains("model") && bk["model"].is_string() ? bk["model"].get<std::string>() : "";
        auto read = [&](const std::string& rel) {
          if (!packfiles::safeRelative(rel) || !fs::is_regular_file(content / rel))
            throw BundleError(at + ": no file \"" + rel + "\" to bake");
          return packfiles::read(content / rel);
        };
        // One bake can yield several assets, each naming its target bundle. Parts for another
        // bundle wait in bakedElsewhere, because that bundle may not have been read yet.
        for (auto& baked : vatbake::bakeItem(item["bake"].dump(), b.name, prefix, read, at)) {
          if (baked.bundle == b.name)
            addBaked(b, std::move(baked), model);
          else
            bakedElsewhere.push_back(std::move(baked));
        }
      } else {
        throw BundleError(at + ": each asset is a path pattern, {\"path\": ...} or {\"bake\": ...}");
      }
    }
    for (const auto& a : b.assets) {
      // emplace() keeps the first owner, so the message can name the bundle that already holds the
      // asset, which may be this one.
      auto [it, fresh] = owner.emplace(a.toc.name, b.name);
      if (!fresh) throw BundleError(at + ": asset \"" + a.toc.name + "\" is in bundle \"" + it->second + "\" already");
    }
    out.push_back(std::move(b));
  }
  for (auto& baked : bakedElsewhere) {
    auto into = std::find_if(out.begin(), out.end(), [&](const InBundle& b) { return b.name == baked.bundle; });
    if (into == out.end())
      throw BundleError(file + ": a baked clip table goes into bundle \"" + baked.bundle + "\", which is not listed");
    // The name is claimed before addBaked() moves it out of `baked`.
    auto [it, fresh] = owner.emplace(baked.name, into->name);
    if (!fresh) throw BundleError(file + ": asset \"" + baked.name + "\" is in bundle \"" + it->second + "\" already");
    addBaked(*into, std::move(baked), "bundles.json");
  }
  // References decide the dependencies.
  for (auto& b : out) {
    for (auto& a : b.assets) {
      const std::string afile = "\"" + (content / a.path).string() + "\"";
      a.refs = checkAsset(a, afile);
      for (const auto& r : a.refs) {
        auto it = owner.find(r);
        if (it == owner.end()) throw BundleError(afile + ": refers to \"" + r + "\", which no bundle holds");
        // References inside the same bundle add nothing, and repeats are dropped: assets of
        // "ui.ab" referring to "common.ab", "ui.ab" and "common.ab" again leave just "common.ab".
        if (it->second != b.name && std::find(b.deps.begin(), b.deps.end(), it->second) == b.deps.end())
          b.deps.push_back(it->second);
      }
    }
  }
  return out;
}

// Dependencies first; bundles keep the description's order where the graph allows.
std::vector<std::size_t> buildOrder(const std::vector<InBundle>& bundles, const std::string& file) {
  // Dependencies are plain names, while the sort works on positions in `bundles`.
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < bundles.size(); ++i) index[bundles[i].name] = i;
  std::vector<int> state(bundles.size(), 0);  // 0 new, 1 on the path, 2 placed
  std::vector<std::size_t> order, path;
  std::function<void(std::size_t)> visit = [&](std::size_t i) {
    if (state[i] == 2) return;
    // The bundle is pushed before the cycle test so that it closes the printed chain: when A needs
    // B and B needs A, the path is A, B, A.
    path.push_back(i);
    if (state[i] == 1) {
      std::string cycle;
      for (auto it = std::find(path.begin(), path.end(), i); it != path.end(); ++it)
        cycle += (cycle.empty() ? "" : " -> ") + bundles[*it].name;
      throw BundleError(file + ": bundles reference each other in a cycle: " + cycle);
    }
    state[i] = 1;
    // at() finds each dependency, because the names were taken from the owner map, which holds
    // only listed bundles.
    for (const auto& d : bundles[i].deps) visit(index.at(d));
    state[i] = 2;
    path.pop_back();
    order.push_back(i);
  };
  // Starting in list order keeps unrelated bundles in place: for A, B, C where A needs C, the
  // result is C, A, B.
  for (std::size_t i = 0; i < bundles.size(); ++i) visit(i);
  return order;
}

}  // namespace

std::string BundlePacker::md5Hex(const Bytes& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // The length is checked because hashedName() is documented to append exactly 32 hex digits, two
  // for each of 16 bytes.
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) != 1 || len != 16)
    throw BundleError("cannot compute a content hash");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    // The high half comes first, so the byte 0x3f becomes "3f".
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

std::string BundlePacker::hashedName(const std::string& name, const std::string& hex) {
  if (endsWith(name, ".ab")) return name.substr(0, name.size() - 3) + "_" + hex + ".ab";
  return name + "_" + hex;
}

bool BundlePacker::globMatch(const std::string& pattern, const std::string& path) {
  // Answers whether the pattern from `p` on matches the path from `s` to its end. Plain characters
  // advance in the loop; each wildcard tries the possible lengths by recursion, shortest first.
  std::function<bool(std::size_t, std::size_t)> match = [&](std::size_t p, std::size_t s) -> bool {
    while (p < pattern.size()) {
      // This must be tested before the single "*". At the pattern's last character compare() sees
      // only one character, so a final "*" is not taken for "**".
      if (pattern.compare(p, 2, "**") == 0) {
        std::size_t next = p + 2;
        if (next < pattern.size() && pattern[next] == '/') ++next;  // "a/**/b" also matches "a/b"
        for (std::size_t k = s; k <= path.size(); ++k)
          if (match(next, k)) return true;
        return false;
      }
      if (pattern[p] == '*') {
        for (std::size_t k = s; k <= path.size(); ++k) {
          if (match(p + 1, k)) return true;
          // The break comes after the attempt at the slash itself, so "*" may end right before a
          // "/" but does not cross it.
          if (k < path.size() && path[k] == '/') break;
        }
        return false;
      }
      if (s >= path.size()) return false;
      if (pattern[p] == '?' ? path[s] == '/' : pattern[p] != path[s]) return false;
      ++p;
      ++s;
    }
    return s == path.size();
  };
  return match(0, 0);
}

PackResult BundlePacker::pack(const std::string& contentDir, const std::string& outDir, const Options& options) {
  const fs::path content(contentDir), out(outDir);
  packfiles::checkFolders(content, out);
  // The whole description is read and ordered before the loop below writes its first bundle.
  auto bundles = readDescription(content);
  const auto order = buildOrder(bundles, "\"" + (content / kDescription).string() + "\"");
  auto say = [&](const std::string& line) {
    if (options.progress) options.progress(line);
  };

  PackResult result;
  std::map<std::string, std::string> fileNames;  // plain -> written
  AssetBundleManifest manifest;
  std::size_t done = 0;
  for (std::size_t i : order) {
    InBundle& b = bundles[i];
    BundleToc toc;
    toc.name = b.name;
    // The table inside the bundle lists plain names, while the manifest lists the written ones. A
    // dependency's new hash therefore does not change this bundle's bytes.
    toc.dependencies = b.deps;
    for (auto& a : b.assets) toc.assets.push_back(a.toc);
    BundleWriter writer(std::move(toc));
    // The entry names must be the ones in the table copied just above. The bytes are moved away
    // here, so nothing later may read them.
    for (auto& a : b.assets) writer.addEntry(a.toc.entry, std::move(a.bytes), compressible(a.toc.type));
    const Bytes bytes = writer.toBytes();
    PackedBundle pb;
    pb.name = b.name;
    // The hash covers the finished bundle, so it can only be taken after toBytes().
    pb.fileName = options.hash ? hashedName(b.name, md5Hex(bytes)) : b.name;
    pb.dependencies = b.deps;
    pb.assets = b.assets.size();
    pb.bytes = bytes.size();
    packfiles::write(out / pb.fileName, bytes);
    fileNames[b.name] = pb.fileName;
    std::vector<std::string> deps;
    // at() relies on the build order: each dependency has been written and recorded by now.
    for (const auto& d : b.deps) deps.push_back(fileNames.at(d));
    manifest.add(pb.fileName, std::move(deps));
    result.assets += pb.assets;
    result.bytes += pb.bytes;
    say("bundle " + std::to_string(++done) + "/" + std::to_string(order.size()) + " " + pb.fileName + " (" +
        std::to_string(pb.assets) + " assets, " + std::to_string(pb.bytes) + " bytes)");
    result.bundles.push_back(std::move(pb));
  }

  BundleToc mtoc;
  mtoc.name = kManifestBundle;
  // The manifest bundle comes last because it needs all the written names, and it keeps its plain
  // name even with hashing on, so it can be found without knowing a hash.
  mtoc.assets.push_back({kManifestAsset, AssetType::AssetBundleManifest, "manifest.json", {}});
  BundleWriter mw(std::move(mtoc));
  const std::string mjson = manifest.toJson();
  mw.addEntry("manifest.json", Bytes(mjson.begin(), mjson.end()));
  const Bytes mbytes = mw.toBytes();
  packfiles::write(out / kManifestBundle, mbytes);
  // Only the byte total includes the manifest; the asset count and the bundle list leave it out.
  result.bytes += mbytes.size();
  return result;
}

}  // namespace engine
