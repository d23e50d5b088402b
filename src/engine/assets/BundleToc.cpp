/*
 * Turns bundle.json text into a BundleToc and back, and holds the naming rules for bundles and
 * asset types. BundleToc::parse tries TocFastReader and, when that yields nothing, falls back on
 * parseDocument, which checks the JSON field by field and throws a BundleError saying where it
 * went wrong. Whichever reader produced the table, checkNames then tests the bundle's own name and
 * its dependencies. toJson writes the fields back with the type names of kTypes, the list that
 * parseAssetType also searches.
 */
#include "engine/assets/BundleToc.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "engine/assets/BundleError.h"
#include "engine/assets/TocFastReader.h"

namespace engine {
namespace {

using nlohmann::ordered_json;

struct TypeName {
  AssetType type;
  const char* name;
};

// Both lookups search this list by value, so its order need not follow the enum. A type left out
// would be written as "?", which parseAssetType does not recognise.
constexpr TypeName kTypes[] = {
    {AssetType::TextAsset, "TextAsset"},
    {AssetType::Texture2D, "Texture2D"},
    {AssetType::AudioClip, "AudioClip"},
    {AssetType::Material, "Material"},
    {AssetType::AnimationClip, "AnimationClip"},
    {AssetType::NavMeshData, "NavMeshData"},
    {AssetType::AssetBundleManifest, "AssetBundleManifest"},
    {AssetType::Prefab, "Prefab"},
    {AssetType::Scene, "Scene"},
    {AssetType::AnimatorController, "AnimatorController"},
    {AssetType::Mesh, "Mesh"},
    {AssetType::Shader, "Shader"},
    {AssetType::SpriteAtlas, "SpriteAtlas"},
    {AssetType::AudioMixer, "AudioMixer"},
    {AssetType::VertexAnimTexture, "VertexAnimTexture"},
};

// An absent optional key gives an empty string, but a key that is present must hold a string even
// when optional, so a null is refused.
std::string text(const ordered_json& obj, const char* key, const std::string& where, bool required = true) {
  auto it = obj.find(key);
  if (it == obj.end()) {
    if (required) throw BundleError(where + ": \"" + key + "\" is missing");
    return {};
  }
  if (!it->is_string()) throw BundleError(where + ": \"" + key + "\" must be a string");
  return it->get<std::string>();
}

}  // namespace

const char* assetTypeName(AssetType type) {
  for (const auto& t : kTypes)
    if (t.type == type) return t.name;
  return "?";
}

bool parseAssetType(std::string_view name, AssetType& out) {
  for (const auto& t : kTypes) {
    if (name == t.name) {
      out = t.type;
      return true;
    }
  }
  return false;
}

std::string bundleNameProblem(std::string_view name) {
  if (name.empty()) return "is empty";
  if (name.front() == '/') return "begins with \"/\"";
  if (name.find('\0') != std::string_view::npos) return "holds a NUL character";
  std::size_t start = 0;
  for (;;) {
    // min turns npos into the end of the name, so the last segment is tested like the others. For
    // "scenes/" the first pass sees "scenes" and sets start to 7, the name's length; the second
    // sees an empty part and reports it.
    const std::size_t end = std::min(name.find('/', start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (part.empty()) return "has an empty segment";
    if (part == "..") return "has a \"..\" segment";
    if (end == name.size()) return {};
    start = end + 1;
  }
}

namespace {

void checkNames(const BundleToc& toc, const std::string& where) {
  if (auto p = bundleNameProblem(toc.name); !p.empty())
    throw BundleError(where + ": bundle name \"" + toc.name + "\" " + p);
  for (const auto& d : toc.dependencies)
    if (auto p = bundleNameProblem(d); !p.empty()) throw BundleError(where + ": dependency name \"" + d + "\" " + p);
}

BundleToc parseDocument(std::string_view json, const std::string& where);

}  // namespace

BundleToc BundleToc::parse(std::string_view json, const std::string& file) {
  const std::string where = file + ": " + kEntry;
  // The packer's tables take the quick path; the document reader words every error.
  auto quick = TocFastReader::read(json);
  BundleToc toc = quick ? std::move(*quick) : parseDocument(json, where);
  checkNames(toc, where);
  return toc;
}

namespace {

BundleToc parseDocument(std::string_view json, const std::string& where) {
  constexpr auto kFormat = BundleToc::kFormat;
  constexpr auto kEntry = BundleToc::kEntry;
  // The false turns exceptions off: bad JSON comes back as a discarded value, which becomes a
  // BundleError below.
  ordered_json doc = ordered_json::parse(json, nullptr, false);
  if (doc.is_discarded()) throw BundleError(where + " is not valid JSON");
  if (!doc.is_object()) throw BundleError(where + " must be a JSON object");
  BundleToc toc;
  auto fmt = doc.find("format");
  if (fmt == doc.end() || !fmt->is_number_integer()) throw BundleError(where + ": \"format\" must be an integer");
  if (fmt->get<long long>() != kFormat)
    throw BundleError(where + ": format " + fmt->dump() + " is not supported (expected " + std::to_string(kFormat) +
                      ")");
  toc.name = text(doc, "name", where);
  if (toc.name.empty()) throw BundleError(where + ": \"name\" is empty");
  // A table without "dependencies" is accepted and leaves the list empty, unlike "assets", which
  // must be there even if it is an empty array.
  if (auto deps = doc.find("dependencies"); deps != doc.end()) {
    if (!deps->is_array()) throw BundleError(where + ": \"dependencies\" must be an array");
    for (const auto& d : *deps) {
      if (!d.is_string()) throw BundleError(where + ": \"dependencies\" must hold strings");
      toc.dependencies.push_back(d.get<std::string>());
    }
  }
  auto assets = doc.find("assets");
  if (assets == doc.end() || !assets->is_array()) throw BundleError(where + ": \"assets\" must be an array");
  std::set<std::string> names;
  for (std::size_t i = 0; i < assets->size(); ++i) {
    const auto& a = (*assets)[i];
    const std::string at = where + ": asset " + std::to_string(i);
    if (!a.is_object()) throw BundleError(at + " must be an object");
    TocAsset entry;
    entry.name = text(a, "name", at);
    if (entry.name.empty()) throw BundleError(at + ": \"name\" is empty");
    const std::string type = text(a, "type", at);
    if (!parseAssetType(type, entry.type)) throw BundleError(at + ": unknown type \"" + type + "\"");
    entry.entry = text(a, "entry", at);
    // An asset may not point at the table itself. Two assets may name the same entry; only asset
    // names must be unique.
    if (entry.entry.empty() || entry.entry == kEntry) throw BundleError(at + ": bad \"entry\"");
    entry.scene = text(a, "scene", at, entry.type == AssetType::Scene);
    if (entry.type == AssetType::Scene && entry.scene.empty()) throw BundleError(at + ": \"scene\" is empty");
    if (!names.insert(entry.name).second) throw BundleError(at + ": duplicate asset name \"" + entry.name + "\"");
    toc.assets.push_back(std::move(entry));
  }
  // toc.format keeps its default, kFormat, since a document with another value has already thrown.
  return toc;
}

}  // namespace

// ordered_json keeps keys in the order they are set, so the same table gives the same text, which
// the writer's repeatable output rests on.
std::string BundleToc::toJson() const {
  ordered_json doc;
  doc["format"] = format;
  doc["name"] = name;
  doc["dependencies"] = dependencies;
  auto list = ordered_json::array();
  for (const auto& a : assets) {
    ordered_json e;
    e["name"] = a.name;
    e["type"] = assetTypeName(a.type);
    e["entry"] = a.entry;
    if (a.type == AssetType::Scene) e["scene"] = a.scene;
    list.push_back(std::move(e));
  }
  doc["assets"] = std::move(list);
  return doc.dump(2) + "\n";
}

}  // namespace engine
