#pragma once
// The packer's bake step: poses a skinned glTF model at pack time (sampled node TRS channels,
// node world matrices, joint matrix = world x inverse bind, four weights per vertex) for each
// named clip at a frame rate, clips laid end to end on one time axis, into a
// VertexAnimTexture; plus the clip table text of the model and a "Custom/Unit" material on
// the texture.
#include <functional>
#include <string>
#include <vector>

#include "engine/assets/BundleError.h"
#include "engine/assets/BundleToc.h"
#include "engine/assets/VertexAnimTexture.h"

namespace engine::vatbake {

struct ClipRequest {
  std::string name;  // full clip name in the table, e.g. "soldier_a_walk"
  std::string clip;  // the model's animation name
  bool loop = true;
};

// Where a clip landed on the time axis, in seconds.
struct ClipRange {
  std::string name;
  float start = 0;
  float end = 0;
  bool loop = true;
};

// Throws BundleError naming `file`: a model without a skin on its first mesh, an unknown
// animation, a frame rate out of 1..240, more frames or vertices than the texture takes.
VertexAnimTexture bake(const Bytes& gltf, const std::string& file, const std::string& name,
                       const std::vector<ClipRequest>& clips, float fps, std::vector<ClipRange>& ranges);

// "name|start|end|True" lines, LF after each.
std::string clipTable(const std::vector<ClipRange>& ranges);

struct BakedAsset {
  std::string bundle;  // the bundle it goes into
  std::string name;
  AssetType type = AssetType::TextAsset;
  std::string file;  // archive entry file name
  Bytes bytes;
};

// The packer input item {"bake": {...}} (see docs/formats.md): `read` gives a content file's
// bytes by relative path; `bundle` is the bundle that lists the item.
std::vector<BakedAsset> bakeItem(const std::string& descJson, const std::string& bundle, const std::string& prefix,
                                 const std::function<Bytes(const std::string&)>& read, const std::string& at);

}  // namespace engine::vatbake
