#pragma once
// The table of contents of a bundle ("bundle.json"): which assets it holds, of which
// type, in which archive entry, and which bundles its assets reference.
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class AssetType {
  TextAsset,
  Texture2D,
  AudioClip,
  Material,
  AnimationClip,
  NavMeshData,
  AssetBundleManifest,
  Prefab,
  Scene,
  AnimatorController,
  Mesh,
  Shader,
  SpriteAtlas,
  VertexAnimTexture,
  AudioMixer,
};

const char* assetTypeName(AssetType type);
// False for a name that is not a type.
bool parseAssetType(std::string_view name, AssetType& out);

// Empty when `name` is a relative bundle name: not empty, no leading "/", no empty or
// ".." segment, no NUL; otherwise what is wrong with it. Names from outside (manifests,
// tables of contents) are resolved under the resource folders and must stay there.
std::string bundleNameProblem(std::string_view name);

struct TocAsset {
  std::string name;  // full project path, e.g. "Assets/Game/Tex/a.png"
  AssetType type = AssetType::TextAsset;
  std::string entry;  // archive entry with the asset's bytes or description
  std::string scene;  // scenes only: the name the scene loads by
};

struct BundleToc {
  static constexpr int kFormat = 1;
  static constexpr const char* kEntry = "bundle.json";

  int format = kFormat;
  std::string name;                       // plain bundle name, e.g. "scenes/2001.ab"
  std::vector<std::string> dependencies;  // plain names of the bundles referenced directly
  std::vector<TocAsset> assets;

  // Throws BundleError naming `file` for anything malformed.
  static BundleToc parse(std::string_view json, const std::string& file);
  std::string toJson() const;
};

}  // namespace engine
