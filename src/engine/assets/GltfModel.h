#pragma once
// glTF 2.0 models (.gltf with data: URIs, .glb) read into engine meshes and the parts the
// packer turns into materials and textures. Coordinates come over into the engine's
// left-handed space (x mirrored, winding reversed, v flipped).
#include <string>
#include <vector>

#include "engine/assets/AnimationClip.h"
#include "engine/assets/BundleError.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Mesh.h"

namespace engine {

struct GltfModel {
  struct MaterialInfo {
    std::string name;
    Color baseColor{1, 1, 1, 1};
    int baseColorImage = -1;  // index into images, -1 for none
  };
  struct Image {
    std::string mimeType;  // "image/png" or "image/jpeg"
    Bytes bytes;           // encoded, as stored in the model
  };

  // An animation as transform curves on node paths below the top-level node it animates:
  // translation as position, rotation as Euler degrees, scale as scale.
  struct Clip {
    std::string name;
    float length = 0;
    std::vector<TransformCurve> curves;
    std::vector<AnimationEvent> events;  // from the animation's extras "events", in time order
  };

  // A node of the hierarchy, its local transform in the engine's space.
  struct Node {
    std::string name;  // "nodeI" when it has none
    int parent = -1;
    std::vector<int> children;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale{1, 1, 1};
    int mesh = -1;
    int skin = -1;
  };
  struct Skin {
    std::vector<int> joints;  // node indices, one per bind pose
    int skeleton = -1;        // the joints' common root node when the model names one
  };

  std::vector<Node> nodes;
  std::vector<int> roots;  // top-level nodes of the model's scene, in order
  std::vector<Skin> skins;
  std::vector<Mesh> meshes;                        // one per glTF mesh, a sub-mesh per primitive
  std::vector<std::vector<int>> subMeshMaterials;  // per mesh, per sub-mesh: material index or -1
  std::vector<MaterialInfo> materials;
  std::vector<Image> images;
  std::vector<Clip> clips;

  // Throws BundleError naming `file` for anything malformed, for references to files
  // outside the model, and for primitives that are not triangles.
  static GltfModel read(const Bytes& bytes, const std::string& file, const std::string& name);
  // The asset itself: the model's first mesh.
  static Mesh readMesh(const Bytes& bytes, const std::string& file, const std::string& name);
  static bool isBinary(const Bytes& bytes);
};

}  // namespace engine
