/*
 * Turns the bytes of a glTF 2.0 model, as JSON or GLB, into the engine's meshes, skins, nodes,
 * images, materials and animation clips. GltfModel::read lets tinygltf parse the bytes with
 * callbacks that keep images encoded and refuse outside files, then converts the parts in an order
 * that later steps rely on. Accessor data passes through Reader, which checks ranges before it
 * reads and throws BundleError naming the file. Vertices, bind poses, nodes and clips are all
 * mirrored in x, so that rule has to change in all of them together.
 */
#include "engine/assets/GltfModel.h"

// tinygltf is header-only: its implementation lives here.
#define TINYGLTF_IMPLEMENTATION
#include "engine/assets/TinyGltf.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "engine/math/Quaternion.h"

namespace engine {
namespace {

// Keeps the encoded bytes; Texture2D decodes them where the texture is made. The loader
// hands over an image's buffer view without checking it lies inside its buffer, so that
// is checked here (`user` is the model being read) before a byte is touched.
bool keepImage(tinygltf::Image* image, const int, std::string* err, std::string*, int, int, const unsigned char* bytes,
               int size, void* user) {
  if (!bytes || size <= 0) {
    if (err) *err += "empty image";
    return false;
  }
  // An image embedded as a data: URI has no buffer view and so no range to check here.
  if (image->bufferView >= 0) {
    const auto* model = static_cast<const tinygltf::Model*>(user);
    const auto& v = model->bufferViews[static_cast<std::size_t>(image->bufferView)];  // checked by the loader
    const auto& b = model->buffers[static_cast<std::size_t>(v.buffer)];
    // The offset is compared first so that the unsigned subtraction cannot wrap: with 100 bytes of
    // data and an offset of 120, 100 - 120 would come out huge and let nearly every length pass.
    if (v.byteOffset > b.data.size() || v.byteLength > b.data.size() - v.byteOffset) {
      if (err) *err += "an image's buffer view runs past its buffer";
      return false;
    }
  }
  image->image.assign(bytes, bytes + size);
  return true;
}

// Every path "exists" so that the read is asked for and refused with the reason.
bool anyFileExists(const std::string&, void*) { return true; }
std::string samePath(const std::string& p, void*) { return p; }
bool noRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err) *err += "refers to the outside file \"" + path + "\" (embed it as a data: URI, or use .glb)";
  return false;
}
bool noWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err) *err += "writing is not supported";
  return false;
}

// Types that are not listed give 0, which is in no caller's list of allowed counts, so floats()
// refuses them.
int components(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
  }
}

// Size in bytes of one component. The 0 for an unknown type is what accessor() tests for, so a
// size that reaches locate() is at least 1.
int componentSize(int ct) {
  switch (ct) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
  }
}

// Gives typed access to accessor data. floats() and indices() both go through accessor(), which
// checks the index and format, and then locate(), which checks the byte range; only after that do
// they touch the bytes.
class Reader {
 public:
  Reader(const tinygltf::Model& m, std::string where) : m_(m), where_(std::move(where)) {}

  // Being noreturn, it lets the code after a failed check rely on the condition, and lets value()
  // end in a default case without a return.
  [[noreturn]] void fail(const std::string& what) const { throw BundleError(where_ + ": " + what); }

  // The accessor's elements, every component as a float (normalized integers scaled to
  // 0..1 or -1..1); `allowed` lists the component counts the attribute may have.
  std::vector<float> floats(int index, std::initializer_list<int> allowed, int& comps, const std::string& what) const {
    const auto& a = accessor(index, what);
    comps = components(a.type);
    bool ok = false;
    for (int c : allowed) ok = ok || c == comps;
    if (!ok) fail(what + " has the wrong element type");
    const unsigned char* base = nullptr;
    std::size_t stride = 0;
    // Runs before the output is allocated: a count that passes needs at least one byte per element
    // in the buffer view, so a made-up count cannot ask for more elements than the view has bytes.
    locate(a, comps, what, base, stride);
    std::vector<float> out(a.count * static_cast<std::size_t>(comps));
    const int size = componentSize(a.componentType);
    // Elements are a stride apart and components are packed within one. For VEC3 floats with a
    // stride of 32, component 2 of element 1 is read at 32 + 8 = byte 40 and stored in out[5].
    for (std::size_t i = 0; i < a.count; ++i)
      for (int c = 0; c < comps; ++c)
        out[i * static_cast<std::size_t>(comps) + static_cast<std::size_t>(c)] =
            value(base + i * stride + static_cast<std::size_t>(c * size), a.componentType, a.normalized, what);
    return out;
  }

  std::vector<std::uint32_t> indices(int index) const {
    const auto& a = accessor(index, "indices");
    if (a.type != TINYGLTF_TYPE_SCALAR) fail("indices are not scalars");
    const unsigned char* base = nullptr;
    std::size_t stride = 0;
    locate(a, 1, "indices", base, stride);
    // Each index is widened to 32 bits. The values are not compared with a vertex count here,
    // since Reader does not know it; convert() does that.
    std::vector<std::uint32_t> out(a.count);
    for (std::size_t i = 0; i < a.count; ++i) {
      const unsigned char* p = base + i * stride;
      switch (a.componentType) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out[i] = *p; break;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
          std::uint16_t v;
          // Copied with memcpy because the buffer gives no promise that p is aligned for a 16-bit
          // read.
          std::memcpy(&v, p, 2);
          out[i] = v;
          break;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: std::memcpy(&out[i], p, 4); break;
        default: fail("indices must be unsigned integers");
      }
    }
    return out;
  }

  // Reports the count the accessor declares without locating its data, so the elements are known
  // to exist only once floats() or indices() has read them.
  std::size_t count(int index, const std::string& what) const { return accessor(index, what).count; }

 private:
  const tinygltf::Accessor& accessor(int index, const std::string& what) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m_.accessors.size())
      fail(what + " names no accessor (" + std::to_string(index) + ")");
    const auto& a = m_.accessors[static_cast<std::size_t>(index)];
    // Sparse accessors keep replacement values apart from the base data; reading only the base
    // would give wrong values without an error.
    if (a.sparse.isSparse) fail(what + ": sparse accessors are not supported");
    if (componentSize(a.componentType) == 0) fail(what + " has an unknown component type");
    return a;
  }

  // Checks that every element lies inside its buffer view and buffer.
  void locate(const tinygltf::Accessor& a, int comps, const std::string& what, const unsigned char*& base,
              std::size_t& stride) const {
    if (a.bufferView < 0 || static_cast<std::size_t>(a.bufferView) >= m_.bufferViews.size())
      fail(what + " has no buffer view");
    const auto& v = m_.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= m_.buffers.size()) fail(what + " has no buffer");
    const auto& b = m_.buffers[static_cast<std::size_t>(v.buffer)];
    const std::size_t elem = static_cast<std::size_t>(componentSize(a.componentType) * comps);
    // A byteStride of 0 means tightly packed elements. Since the component size and count are both
    // above 0 by now, the stride is too, and the division below is sound.
    stride = v.byteStride ? v.byteStride : elem;
    if (stride < elem) fail(what + ": the stride is shorter than an element");
    if (v.byteOffset > b.data.size() || v.byteLength > b.data.size() - v.byteOffset)
      fail(what + ": the buffer view runs past its buffer");
    // The last element needs only its own size, not a full stride. With a 36-byte view, offset 0
    // and a stride and element of 12, count 3 needs 2 * 12 + 12 = 36 and fits, while count 4 needs
    // 48 and fails. The division comes first so that a huge count is refused before the
    // multiplication could overflow.
    if (a.count > 0 && (a.byteOffset > v.byteLength || (a.count - 1) > (v.byteLength - a.byteOffset) / stride ||
                        (a.count - 1) * stride + elem > v.byteLength - a.byteOffset))
      fail(what + ": the accessor runs past its buffer view");
    base = b.data.data() + v.byteOffset + a.byteOffset;
  }

  float value(const unsigned char* p, int ct, bool normalized, const std::string& what) const {
    switch (ct) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        std::memcpy(&f, p, 4);
        return f;
      }
      // Normalized bytes map 0..255 onto 0..1, so 51 becomes 0.2; otherwise the number is kept as
      // it is, which is how joint indices are read.
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? *p / 255.0f : *p;
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? v / 65535.0f : v;
      }
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const auto v = static_cast<std::int8_t>(*p);
        // The signed range has one more negative value: -128 / 127 is about -1.008, so it is
        // clamped to -1. The 16-bit case does the same for -32768.
        return normalized ? std::max(v / 127.0f, -1.0f) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? std::max(v / 32767.0f, -1.0f) : v;
      }
      default: fail(what + " has an unknown component type");
    }
  }

  // Held by reference, so the model must outlive the reader.
  const tinygltf::Model& m_;
  std::string where_;
};

// Merges a glTF mesh's primitives into one Mesh with a submesh per primitive, in order. One entry
// per primitive is appended to materials, with -1 for a primitive without a material, so submesh i
// uses materials[i] when the caller passes an empty list.
Mesh convert(const tinygltf::Model& model, const tinygltf::Mesh& gm, const std::string& name, const Reader& r,
             std::vector<int>& materials) {
  Mesh mesh(name);
  if (gm.primitives.empty()) r.fail("mesh \"" + gm.name + "\" has no primitives");
  bool anyNormals = false, anyUv = false, anyColors = false, anyBones = false;
  std::vector<std::vector<int>> tris;
  std::vector<std::pair<std::array<int, 6>, std::size_t>> runs;  // accessors -> first vertex
  for (std::size_t pi = 0; pi < gm.primitives.size(); ++pi) {
    const auto& p = gm.primitives[pi];
    const std::string at = "mesh \"" + gm.name + "\" primitive " + std::to_string(pi);
    // A mode of -1 is one that was not set; triangles are the glTF default. Strips, fans, lines
    // and points are refused, as the index code below reads separate triples.
    if (p.mode != -1 && p.mode != TINYGLTF_MODE_TRIANGLES) r.fail(at + " is not a triangle list");
    auto attr = [&](const char* key) {
      auto it = p.attributes.find(key);
      return it == p.attributes.end() ? -1 : it->second;
    };
    const int posIndex = attr("POSITION");
    if (posIndex < 0) r.fail(at + " has no POSITION");
    // Primitives over the same accessors share one run of vertices.
    const std::array<int, 6> key{posIndex,        attr("NORMAL"),   attr("TEXCOORD_0"),
                                 attr("COLOR_0"), attr("JOINTS_0"), attr("WEIGHTS_0")};
    // The key holds all six accessor indices, with -1 for an absent attribute. Primitives that
    // differ only in indices or material match and reuse the vertices, while a difference in a
    // single attribute starts a new run at the current end of the vertex list.
    std::size_t first = mesh.vertices.size(), n = r.count(posIndex, at + " POSITION");
    bool reused = false;
    for (const auto& [k, at0] : runs)
      if (k == key) {
        first = at0;
        reused = true;
      }
    if (!reused) {
      runs.emplace_back(key, first);
      int comps = 0;
      // Has to come before the loops over n: n is only the declared count until floats() has
      // checked the data behind it.
      const auto pos = r.floats(posIndex, {3}, comps, at + " POSITION");
      // Triangle indices are stored as int, so the highest vertex number must fit in one.
      if (first + n > 0x7fffffffu) r.fail(at + " has too many vertices");
      for (std::size_t i = 0; i < n; ++i) mesh.vertices.push_back({-pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]});
      // The loops below index every attribute by the vertex number up to n, so a shorter accessor
      // would be read past its end.
      auto sameCount = [&](int index, const std::string& what) {
        if (r.count(index, what) != n) r.fail(what + " has another count than POSITION");
      };
      // Each run extends every attribute array to first + n, with real values or with fill, so
      // that the arrays stay parallel to the vertices even when just some primitives have the
      // attribute. Whether real values were seen is kept in the any flags, which decide at the end
      // if the array stays.
      mesh.normals.resize(first, Vector3{});
      if (int ni = attr("NORMAL"); ni >= 0) {
        sameCount(ni, at + " NORMAL");
        const auto v = r.floats(ni, {3}, comps, at + " NORMAL");
        for (std::size_t i = 0; i < n; ++i) mesh.normals.push_back({-v[i * 3], v[i * 3 + 1], v[i * 3 + 2]});
        anyNormals = true;
      } else {
        mesh.normals.resize(first + n, Vector3{});
      }
      mesh.uv.resize(first, Vector2{});
      if (int ui = attr("TEXCOORD_0"); ui >= 0) {
        sameCount(ui, at + " TEXCOORD_0");
        const auto v = r.floats(ui, {2}, comps, at + " TEXCOORD_0");
        // glTF counts v downwards from the top of the image; the flip makes it count upwards, so
        // 0.25 becomes 0.75.
        for (std::size_t i = 0; i < n; ++i) mesh.uv.push_back({v[i * 2], 1.0f - v[i * 2 + 1]});
        anyUv = true;
      } else {
        mesh.uv.resize(first + n, Vector2{});
      }
      mesh.colors.resize(first, Color{1, 1, 1, 1});
      if (int ci = attr("COLOR_0"); ci >= 0) {
        sameCount(ci, at + " COLOR_0");
        const auto v = r.floats(ci, {3, 4}, comps, at + " COLOR_0");
        const auto c = static_cast<std::size_t>(comps);
        // Colors may have three or four components, so the step is c and not a constant; without a
        // fourth, alpha is 1.
        for (std::size_t i = 0; i < n; ++i)
          mesh.colors.push_back({v[i * c], v[i * c + 1], v[i * c + 2], comps == 4 ? v[i * c + 3] : 1.0f});
        anyColors = true;
      } else {
        mesh.colors.resize(first + n, Color{1, 1, 1, 1});
      }
      mesh.boneWeights.resize(first, Mesh::BoneWeight{});
      const int ji = attr("JOINTS_0"), wi = attr("WEIGHTS_0");
      // Joint indices mean nothing without weights and the other way round, so one alone is an
      // error and not treated as absent.
      if ((ji >= 0) != (wi >= 0)) r.fail(at + " has only one of JOINTS_0 and WEIGHTS_0");
      if (ji >= 0) {
        sameCount(ji, at + " JOINTS_0");
        sameCount(wi, at + " WEIGHTS_0");
        const auto j = r.floats(ji, {4}, comps, at + " JOINTS_0");
        const auto w = r.floats(wi, {4}, comps, at + " WEIGHTS_0");
        for (std::size_t i = 0; i < n; ++i) {
          Mesh::BoneWeight bw;
          for (std::size_t k = 0; k < 4; ++k) {
            // The joint numbers index the skin's joint list, not the model's nodes. Their range is
            // checked in readSkins, where the skin is known.
            bw.boneIndex[k] = static_cast<int>(j[i * 4 + k]);
            bw.weight[k] = w[i * 4 + k];
          }
          mesh.boneWeights.push_back(bw);
        }
        anyBones = true;
      } else {
        mesh.boneWeights.resize(first + n, Mesh::BoneWeight{});
      }
    }
    std::vector<std::uint32_t> idx;
    if (p.indices >= 0) {
      idx = r.indices(p.indices);
    } else {
      // Without indices, the vertices are taken in order, three to a triangle, so n itself must
      // then be a multiple of 3.
      idx.resize(n);
      for (std::size_t i = 0; i < n; ++i) idx[i] = static_cast<std::uint32_t>(i);
    }
    if (idx.size() % 3) r.fail(at + ": the index count is not a multiple of 3");
    std::vector<int> t;
    t.reserve(idx.size());
    for (std::size_t i = 0; i < idx.size(); i += 3) {
      // Mirroring in x turns a triangle inside out, and swapping its last two corners turns it
      // back. With first = 100, indices 0, 1, 2 are stored as 100, 102, 101.
      for (std::size_t k : {std::size_t{0}, std::size_t{2}, std::size_t{1}}) {  // mirrored: the winding turns
        // Compared with n before first is added, so a primitive cannot reach into the vertices of
        // another run.
        if (idx[i + k] >= n) r.fail(at + ": index " + std::to_string(idx[i + k]) + " is past its vertices");
        t.push_back(static_cast<int>(first + idx[i + k]));
      }
    }
    tris.push_back(std::move(t));
    if (p.material >= 0 && static_cast<std::size_t>(p.material) >= model.materials.size())
      r.fail(at + " names no material (" + std::to_string(p.material) + ")");
    materials.push_back(p.material);
  }
  // An array that holds nothing but fill is dropped. One real primitive is enough to keep it, and
  // the other primitives then keep their fill values.
  if (!anyNormals) mesh.normals.clear();
  if (!anyUv) mesh.uv.clear();
  if (!anyColors) mesh.colors.clear();
  if (!anyBones) mesh.boneWeights.clear();
  mesh.setSubMeshCount(static_cast<int>(tris.size()));
  for (std::size_t i = 0; i < tris.size(); ++i) mesh.SetTriangles(tris[i], static_cast<int>(i));
  // Needs the triangles, so it comes after SetTriangles.
  if (!anyNormals) mesh.RecalculateNormals();
  mesh.RecalculateBounds();
  return mesh;
}

// Gives each node's parent, or -1 for a top-level node. A child that is out of range, is the node
// itself or already has a parent is refused, so every node has at most one parent. The other
// functions index nodes by child number relying on this check.
std::vector<int> parents(const tinygltf::Model& model, const Reader& r) {
  std::vector<int> parent(model.nodes.size(), -1);
  for (std::size_t i = 0; i < model.nodes.size(); ++i)
    for (int c : model.nodes[i].children) {
      if (c < 0 || static_cast<std::size_t>(c) >= model.nodes.size() || parent[static_cast<std::size_t>(c)] >= 0 ||
          static_cast<std::size_t>(c) == i)
        r.fail("node " + std::to_string(i) + " has a bad child " + std::to_string(c));
      parent[static_cast<std::size_t>(c)] = static_cast<int>(i);
    }
  return parent;
}

// A node's path below its top-level ancestor ("" for that node itself).
std::string nodePath(const tinygltf::Model& model, int node, const std::vector<int>& parent) {
  std::string path;
  // Builds the path from the node upwards, putting each name in front. For hand under arm under
  // the top-level node body, it goes from "hand" to "arm/hand" and stops at body, which is left
  // out. parents() does not rule out a longer ring of nodes, so the guard ends the walk after 1000
  // steps.
  for (int n = node, guard = 0; parent[static_cast<std::size_t>(n)] >= 0 && guard < 1000;
       n = parent[static_cast<std::size_t>(n)], ++guard) {
    const auto& name = model.nodes[static_cast<std::size_t>(n)].name;
    // An unnamed node is called "node" and its index, as in readNodes; the two must agree, or
    // paths in clips and skins would not match the node names.
    path = (name.empty() ? "node" + std::to_string(n) : name) + (path.empty() ? "" : "/" + path);
  }
  return path;
}

// Makes one curve from each channel, converting keys to the engine's mirrored space, and then
// reads the events. The clip's length is the latest key time over all channels; events do not
// extend it.
GltfModel::Clip convertClip(const tinygltf::Model& model, const tinygltf::Animation& ga, std::size_t index,
                            const Reader& r) {
  const auto parent = parents(model, r);
  GltfModel::Clip clip;
  clip.name = ga.name.empty() ? "clip" + std::to_string(index) : ga.name;
  const std::string at = "animation \"" + clip.name + "\"";
  for (std::size_t ci = 0; ci < ga.channels.size(); ++ci) {
    const auto& ch = ga.channels[ci];
    const std::string where = at + " channel " + std::to_string(ci);
    if (ch.target_path == "weights") continue;  // morph targets are not read
    if (ch.target_node < 0 || static_cast<std::size_t>(ch.target_node) >= model.nodes.size())
      r.fail(where + " names no node");
    if (ch.sampler < 0 || static_cast<std::size_t>(ch.sampler) >= ga.samplers.size())
      r.fail(where + " names no sampler");
    const auto& sm = ga.samplers[static_cast<std::size_t>(ch.sampler)];
    TransformCurve curve;
    curve.path = nodePath(model, ch.target_node, parent);
    const bool rotation = ch.target_path == "rotation";
    if (ch.target_path == "translation")
      curve.property = CurveProperty::Position;
    else if (rotation)
      curve.property = CurveProperty::Euler;
    else if (ch.target_path == "scale")
      curve.property = CurveProperty::Scale;
    else
      r.fail(where + " animates \"" + ch.target_path + "\"");
    int comps = 0;
    const auto times = r.floats(sm.input, {1}, comps, where + " input");
    const auto values = r.floats(sm.output, {rotation ? 4 : 3}, comps, where + " output");
    // Cubic splines keep (in-tangent, value, out-tangent) per key: the value is taken.
    const bool cubic = sm.interpolation == "CUBICSPLINE";
    // Floats per key. A cubic rotation has 3 * 4 = 12, with the value after the 4 floats of the
    // in-tangent, so the value of key 1 starts at 1 * 12 + 4 = 16.
    const std::size_t per = static_cast<std::size_t>(comps) * (cubic ? 3 : 1);
    if (times.empty() || values.size() != times.size() * per) r.fail(where + ": input and output counts differ");
    Vector3 previous;
    for (std::size_t k = 0; k < times.size(); ++k) {
      // Equal times are allowed, only a step back is refused. The finite test comes first because
      // a NaN would pass the comparison.
      if (!std::isfinite(times[k]) || (k > 0 && times[k] < times[k - 1])) r.fail(where + ": times are not in order");
      const float* v = &values[k * per + (cubic ? static_cast<std::size_t>(comps) : 0)];
      Vector3 value;
      if (rotation) {
        // Mirroring in x keeps a turn about the x axis and reverses turns about y and z, hence the
        // two signs.
        const Quaternion q{v[0], -v[1], -v[2], v[3]};  // mirrored in x
        value = q.eulerAngles();
        if (k > 0) {  // the short way round, as the quaternions turn
          // Adds the whole number of turns that brings a nearest to b. After 170, a value of -170
          // gives round(340 / 360) = 1 and becomes 190, so the curve moves 20 degrees and not 340
          // back.
          auto unwrap = [](float a, float b) { return a + 360.0f * std::round((b - a) / 360.0f); };
          value = {unwrap(value.x, previous.x), unwrap(value.y, previous.y), unwrap(value.z, previous.z)};
        }
      } else if (curve.property == CurveProperty::Position) {
        value = {-v[0], v[1], v[2]};
      } else {
        // Scale has no direction, so the mirroring leaves it alone.
        value = {v[0], v[1], v[2]};
      }
      // Holds the unwrapped angles, so turns add up over many keys and the values can go beyond
      // 360.
      previous = value;
      curve.keys.push_back({times[k], value});
      clip.length = std::max(clip.length, times[k]);
    }
    clip.curves.push_back(std::move(curve));
  }
  // Clip events ride in the animation's extras, named as in a clip's JSON.
  if (ga.extras.Has("events")) {
    const auto& list = ga.extras.Get("events");
    if (!list.IsArray()) r.fail(at + ": extras \"events\" must be an array");
    for (std::size_t i = 0; i < list.ArrayLen(); ++i) {
      const auto& e = list.Get(static_cast<int>(i));
      const std::string where = at + " event " + std::to_string(i);
      if (!e.IsObject()) r.fail(where + " is not an object");
      AnimationEvent ev;
      // Reads an optional number: a missing key gives 0, while a wrong type is an error. The range
      // test for integers comes before the caller's cast to int, which would be undefined for a
      // value that does not fit.
      auto number = [&](const char* key, bool integer) -> double {
        if (!e.Has(key)) return 0.0;
        const auto& v = e.Get(key);
        if (!v.IsNumber() || (integer && !v.IsInt())) r.fail(where + ": \"" + key + "\" must be " + (integer ? "an integer" : "a number"));
        const double d = v.GetNumberAsDouble();
        if (!std::isfinite(d) || (integer && std::fabs(d) > 2147483647.0)) r.fail(where + ": \"" + key + "\" is out of range");
        return d;
      };
      ev.time = static_cast<float>(number("time", false));
      if (ev.time < 0) r.fail(where + ": \"time\" is negative");
      if (!e.Has("functionName") || !e.Get("functionName").IsString() || e.Get("functionName").Get<std::string>().empty())
        r.fail(where + " needs a \"functionName\"");
      ev.functionName = e.Get("functionName").Get<std::string>();
      if (e.Has("stringParameter")) {
        if (!e.Get("stringParameter").IsString()) r.fail(where + ": \"stringParameter\" must be a string");
        ev.stringParameter = e.Get("stringParameter").Get<std::string>();
      }
      ev.floatParameter = static_cast<float>(number("floatParameter", false));
      ev.intParameter = static_cast<int>(number("intParameter", true));
      // Keeps events sorted by time whatever their order in the file. upper_bound places an event
      // after those with the same time, so times 0.5, 0.2, 0.5 end up as 0.2, then the first 0.5,
      // then the second.
      auto pos = std::upper_bound(clip.events.begin(), clip.events.end(), ev.time,
                                  [](float t, const AnimationEvent& x) { return t < x.time; });
      clip.events.insert(pos, std::move(ev));
    }
  }
  return clip;
}

// A mesh's bones come from the skin of the first node that draws it with one.
void readSkins(const tinygltf::Model& model, const Reader& r, std::vector<Mesh>& meshes) {
  const auto parent = parents(model, r);
  std::vector<bool> done(meshes.size(), false);
  for (const auto& node : model.nodes) {
    // A mesh index out of range is only passed over here; readNodes runs later and reports it.
    if (node.mesh < 0 || node.skin < 0 || static_cast<std::size_t>(node.mesh) >= meshes.size()) continue;
    auto& mesh = meshes[static_cast<std::size_t>(node.mesh)];
    // Without this, a second node drawing the same mesh with a skin would append its bones to the
    // first one's.
    if (done[static_cast<std::size_t>(node.mesh)]) continue;
    done[static_cast<std::size_t>(node.mesh)] = true;
    if (static_cast<std::size_t>(node.skin) >= model.skins.size()) r.fail("a node names no skin");
    const auto& skin = model.skins[static_cast<std::size_t>(node.skin)];
    const std::string at = "skin \"" + skin.name + "\"";
    for (int j : skin.joints) {
      if (j < 0 || static_cast<std::size_t>(j) >= model.nodes.size()) r.fail(at + " names no node");
      // Bone paths follow the order of the skin's joints, as do the bind poses below, because the
      // vertices' bone indices count in that order.
      mesh.bonePaths.push_back(nodePath(model, j, parent));
    }
    std::vector<float> inv;
    if (skin.inverseBindMatrices >= 0) {
      int comps = 0;
      inv = r.floats(skin.inverseBindMatrices, {16}, comps, at + " inverseBindMatrices");
      // Fewer matrices than joints would make the loop below read past the end of inv.
      if (inv.size() != skin.joints.size() * 16) r.fail(at + ": inverseBindMatrices and joints differ in count");
    }
    for (std::size_t b = 0; b < skin.joints.size(); ++b) {
      // The file stores matrices column by column, so the element at row and column c is at c * 4
      // + row. Mirroring both sides negates an element when exactly one of row and column is 0:
      // the x translation m(0, 3) changes sign, while m(0, 0) is negated twice and keeps it.
      // Without inverse bind matrices, each bind pose stays as default-constructed.
      Matrix4x4 m;
      if (!inv.empty())
        for (int c = 0; c < 4; ++c)
          for (int row = 0; row < 4; ++row)  // mirrored in x on both sides
            m(row, c) = inv[b * 16 + static_cast<std::size_t>(c * 4 + row)] * ((row == 0) != (c == 0) ? -1.0f : 1.0f);
      mesh.bindposes.push_back(m);
    }
    // Slots with weight 0 do not move the vertex, so their bone index may be anything. The test
    // needs the bone weights from convert(), so the meshes must be converted before the skins are
    // read.
    for (const auto& bw : mesh.boneWeights)
      for (int k = 0; k < 4; ++k)
        if (bw.weight[k] != 0.0f &&
            (bw.boneIndex[k] < 0 || static_cast<std::size_t>(bw.boneIndex[k]) >= skin.joints.size()))
          r.fail(at + ": a vertex names bone " + std::to_string(bw.boneIndex[k]) + " of " +
                 std::to_string(skin.joints.size()));
  }
}

// The hierarchy in the engine's space: every local transform mirrored in x, as the meshes are.
void readNodes(const tinygltf::Model& model, const Reader& r, GltfModel& out) {
  const auto parent = parents(model, r);
  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    const auto& gn = model.nodes[i];
    const std::string at = "node " + std::to_string(i);
    GltfModel::Node n;
    n.name = gn.name.empty() ? "node" + std::to_string(i) : gn.name;
    n.parent = parent[i];
    n.children = gn.children;
    // Returns false for a property the node leaves out, so the caller keeps the default, and true
    // for a usable one; a wrong length or a value that is not finite throws.
    auto finite = [&](const std::vector<double>& v, std::size_t count, const char* what) {
      if (v.empty()) return false;
      if (v.size() != count) r.fail(at + ": " + what + " needs " + std::to_string(count) + " numbers");
      for (double x : v)
        if (!std::isfinite(x)) r.fail(at + ": " + what + " is not finite");
      return true;
    };
    auto f = [](double d) { return static_cast<float>(d); };
    // A matrix takes precedence: translation, rotation and scale are then not looked at. It is
    // mirrored first, with the same sign rule as the bind poses, and split up afterwards.
    if (finite(gn.matrix, 16, "matrix")) {
      Matrix4x4 m;
      for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
          m(row, c) = f(gn.matrix[static_cast<std::size_t>(c * 4 + row)]) * ((row == 0) != (c == 0) ? -1.0f : 1.0f);
      n.position = m.GetPosition();
      n.scale = m.lossyScale();
      n.rotation = m.rotation();
      // Splitting a matrix can divide by a zero scale, so the parts are tested again although the
      // inputs were finite.
      const float all[] = {n.scale.x,    n.scale.y,    n.scale.z,    n.rotation.x,
                           n.rotation.y, n.rotation.z, n.rotation.w};
      for (float v : all)
        if (!std::isfinite(v)) r.fail(at + ": matrix is not a translation, rotation and scale");
      // A flattened matrix (scale 0) has no rotation of its own.
      const Quaternion q = n.rotation;
      const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
      // Brings the rotation to unit length; one too short to have a direction becomes the default
      // quaternion.
      n.rotation = len > 1e-6f ? Quaternion{q.x / len, q.y / len, q.z / len, q.w / len} : Quaternion{};
    } else {
      if (finite(gn.translation, 3, "translation"))
        n.position = {-f(gn.translation[0]), f(gn.translation[1]), f(gn.translation[2])};
      if (finite(gn.rotation, 4, "rotation")) {
        // Mirrored with the same signs as the clips' rotation keys, so a node at rest and its
        // animation agree. An all-zero rotation is refused before the division, and others are
        // scaled to unit length: w = 2 alone becomes w = 1.
        Quaternion q{f(gn.rotation[0]), -f(gn.rotation[1]), -f(gn.rotation[2]), f(gn.rotation[3])};
        const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (!(len > 0)) r.fail(at + ": rotation is not a rotation");
        n.rotation = {q.x / len, q.y / len, q.z / len, q.w / len};
      }
      if (finite(gn.scale, 3, "scale")) n.scale = {f(gn.scale[0]), f(gn.scale[1]), f(gn.scale[2])};
    }
    if (gn.mesh >= 0 && static_cast<std::size_t>(gn.mesh) >= model.meshes.size()) r.fail(at + " names no mesh");
    if (gn.skin >= 0 && static_cast<std::size_t>(gn.skin) >= model.skins.size()) r.fail(at + " names no skin");
    n.mesh = gn.mesh;
    // A skin has an effect only through a mesh, so a node without one gets -1.
    n.skin = gn.mesh >= 0 ? gn.skin : -1;
    out.nodes.push_back(std::move(n));
  }
  for (const auto& gs : model.skins) {
    GltfModel::Skin sk;
    sk.joints = gs.joints;  // checked by readSkins
    // readSkins looks only at skins it takes a mesh's bones from, so this loop also covers the
    // remaining ones.
    for (int j : sk.joints)
      if (j < 0 || static_cast<std::size_t>(j) >= model.nodes.size()) r.fail("skin \"" + gs.name + "\" names no node");
    // The skeleton is optional in glTF, so a bad index is dropped to -1 and not reported.
    sk.skeleton = gs.skeleton >= 0 && static_cast<std::size_t>(gs.skeleton) < model.nodes.size() ? gs.skeleton : -1;
    out.skins.push_back(std::move(sk));
  }
  // A file that names no default scene gets its first one.
  const int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
  if (!model.scenes.empty()) {
    if (static_cast<std::size_t>(scene) >= model.scenes.size()) r.fail("the default scene names no scene");
    for (int n : model.scenes[static_cast<std::size_t>(scene)].nodes) {
      // A node with a parent is refused as a root, because it would be reached twice: from the
      // scene and from its parent.
      if (n < 0 || static_cast<std::size_t>(n) >= model.nodes.size() || parent[static_cast<std::size_t>(n)] >= 0)
        r.fail("scene " + std::to_string(scene) + " lists node " + std::to_string(n) + ", which is not a top-level node");
      out.roots.push_back(n);
    }
  } else {
    // With no scenes at all, every node without a parent becomes a root.
    for (std::size_t i = 0; i < model.nodes.size(); ++i)
      if (parent[i] < 0) out.roots.push_back(static_cast<int>(i));
  }
}

}  // namespace

// GLB data starts with these four bytes. Anything else, including input shorter than that, is
// handed to the JSON loader, which reports what is wrong with it.
bool GltfModel::isBinary(const Bytes& bytes) { return bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0; }

// Reads the whole model or throws BundleError; no partial result is returned. The first mesh gets
// the given name and further ones a suffix: "crate", "crate#mesh1", "crate#mesh2".
GltfModel GltfModel::read(const Bytes& bytes, const std::string& file, const std::string& name) {
  tinygltf::TinyGLTF loader;
  tinygltf::Model model;
  // keepImage looks up buffer views in this pointer, so it must be the same model the loader fills
  // below.
  loader.SetImageLoader(keepImage, &model);
  loader.SetFsCallbacks({anyFileExists, samePath, noRead, noWrite, nullptr});
  std::string err, warn;
  // The loader takes the size as an unsigned int; a larger one would be cut short by the cast.
  if (bytes.size() > 0xffffffffu) throw BundleError(file + ": the model is too large");
  const auto size = static_cast<unsigned>(bytes.size());
  const bool ok = isBinary(bytes) ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), size, "")
                                  : loader.LoadASCIIFromString(&model, &err, &warn,
                                                               reinterpret_cast<const char*>(bytes.data()), size, "");
  if (!ok) {
    while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
    throw BundleError(file + " is not a readable glTF 2.0 model: " + (err.empty() ? "unknown error" : err));
  }
  const Reader r(model, file);
  GltfModel out;
  for (std::size_t i = 0; i < model.meshes.size(); ++i) {
    // Added before convert() fills it, so that the list at index i belongs to mesh i.
    out.subMeshMaterials.emplace_back();
    out.meshes.push_back(convert(model, model.meshes[i], i == 0 ? name : name + "#mesh" + std::to_string(i), r,
                                 out.subMeshMaterials.back()));
  }
  readSkins(model, r, out.meshes);
  readNodes(model, r, out);
  // Comes before the materials, which check their image index against out.images.
  for (const auto& img : model.images) {
    Image im;
    im.mimeType = img.mimeType;
    im.bytes.assign(img.image.begin(), img.image.end());
    out.images.push_back(std::move(im));
  }
  for (const auto& gm : model.materials) {
    MaterialInfo mi;
    mi.name = gm.name;
    const auto& f = gm.pbrMetallicRoughness.baseColorFactor;
    if (f.size() == 4)
      mi.baseColor = {static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]),
                      static_cast<float>(f[3])};
    // A material names a texture, and the texture names the image. Only the image index is kept;
    // without a texture it stays at its default.
    const int tex = gm.pbrMetallicRoughness.baseColorTexture.index;
    if (tex >= 0) {
      if (static_cast<std::size_t>(tex) >= model.textures.size())
        r.fail("material \"" + gm.name + "\" names no texture");
      const int src = model.textures[static_cast<std::size_t>(tex)].source;
      if (src < 0 || static_cast<std::size_t>(src) >= out.images.size())
        r.fail("texture " + std::to_string(tex) + " names no image");
      mi.baseColorImage = src;
    }
    out.materials.push_back(std::move(mi));
  }
  for (std::size_t i = 0; i < model.animations.size(); ++i)
    out.clips.push_back(convertClip(model, model.animations[i], i, r));
  return out;
}

// Converts the entire model even for one mesh, so an error elsewhere in the file makes this fail
// too.
Mesh GltfModel::readMesh(const Bytes& bytes, const std::string& file, const std::string& name) {
  GltfModel m = read(bytes, file, name);
  if (m.meshes.empty()) throw BundleError(file + " holds no mesh");
  // NAME#meshI names the model's further meshes.
  std::size_t which = 0;
  // "crate#mesh2" gives digits "2" and picks the third mesh. A suffix that is empty, not all
  // digits or longer than 8 digits is taken as part of a plain name, which means mesh 0; the
  // length limit also keeps stoul within range.
  if (auto at = name.rfind("#mesh"); at != std::string::npos && at + 5 < name.size()) {
    const std::string digits = name.substr(at + 5);
    if (digits.size() < 9 && digits.find_first_not_of("0123456789") == std::string::npos) which = std::stoul(digits);
  }
  if (which >= m.meshes.size()) throw BundleError(file + " holds no mesh " + std::to_string(which));
  Mesh out = m.meshes[which];
  // read() was given the full name and added its own suffix, so mesh 2 of "crate#mesh2" is called
  // "crate#mesh2#mesh2" until it is renamed here.
  out.setName(name);
  return out;
}

}  // namespace engine
