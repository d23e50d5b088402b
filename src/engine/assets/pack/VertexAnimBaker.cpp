/*
 * Turns skinned animation clips into a texture of already posed vertices, so that playback needs
 * no skeleton. For each frame the code samples the channels over the rest pose, multiplies node
 * matrices from parent to child, skins each vertex and stores its position and normal. The mesh
 * and its weights come from GltfModel, while nodes, skins and animations come from a second parse
 * by tinygltf, so the bone indices in the weights must match the joint order of the skin chosen
 * here. bakeItem drives this from a JSON description and names the texture, material and clip
 * table so that they refer to each other.
 */
#include "engine/assets/pack/VertexAnimBaker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <map>
#include <nlohmann/json.hpp>

#include "engine/assets/GltfModel.h"

#include "engine/assets/TinyGltf.h"

namespace engine::vatbake {
namespace {

using nlohmann::json;

// Images stay encoded and nothing outside the model is read: the model was checked by
// GltfModel::read already, this read only looks at nodes, skins and animations.
bool keepImage(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
  return true;
}
// Claims that each path exists, so that the loader goes on to noRead, which refuses the file with
// its path in the error.
bool anyFileExists(const std::string&, void*) { return true; }
std::string samePath(const std::string& p, void*) { return p; }
bool noRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err) *err += "refers to the outside file \"" + path + "\"";
  return false;
}
bool noWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// Keeps the tinygltf document together with the file name used in errors. Accessor data is read
// through floats(), which does the bounds checks; the rest of the document is read directly from
// m.
class Model {
 public:
  Model(const Bytes& bytes, const std::string& file) : file_(file) {
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(keepImage, nullptr);
    loader.SetFsCallbacks({anyFileExists, samePath, noRead, noWrite, nullptr});
    std::string err, warn;
    const auto size = static_cast<unsigned>(bytes.size());
    // The binary container and plain JSON text need different loader calls. The base folder is
    // empty because no outside file gets read.
    const bool ok = GltfModel::isBinary(bytes)
                        ? loader.LoadBinaryFromMemory(&m, &err, &warn, bytes.data(), size, "")
                        : loader.LoadASCIIFromString(&m, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                                     size, "");
    if (!ok) fail("not a readable glTF 2.0 model: " + err);
  }

  // Does not return, so the code after a check can rely on what was checked.
  [[noreturn]] void fail(const std::string& what) const { throw BundleError(file_ + ": " + what); }

  // An accessor's elements as floats (normalized integers scaled), bounds checked.
  std::vector<float> floats(int index, int comps, const std::string& what) const {
    if (index < 0 || static_cast<std::size_t>(index) >= m.accessors.size()) fail(what + " names no accessor");
    const auto& a = m.accessors[static_cast<std::size_t>(index)];
    // Types not named here give 0, which matches none of the counts the callers ask for (1, 3, 4
    // and 16), so a VEC2 accessor, for example, is refused.
    const int have = a.type == TINYGLTF_TYPE_SCALAR ? 1
                     : a.type == TINYGLTF_TYPE_VEC3 ? 3
                     : a.type == TINYGLTF_TYPE_VEC4 ? 4
                     : a.type == TINYGLTF_TYPE_MAT4 ? 16
                                                    : 0;
    if (have != comps) fail(what + " has the wrong element type");
    const int csize = a.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT                 ? 4
                      : a.componentType == TINYGLTF_COMPONENT_TYPE_SHORT ||
                              a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? 2
                      : a.componentType == TINYGLTF_COMPONENT_TYPE_BYTE ||
                              a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE  ? 1
                                                                                        : 0;
    // Sparse accessors, accessors without a buffer view and other component types, such as 32-bit
    // integers, are refused instead of being read as something else.
    if (!csize || a.sparse.isSparse || a.bufferView < 0 ||
        static_cast<std::size_t>(a.bufferView) >= m.bufferViews.size())
      fail(what + " cannot be read");
    const auto& v = m.bufferViews[static_cast<std::size_t>(a.bufferView)];
    if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= m.buffers.size()) fail(what + " has no buffer");
    const auto& b = m.buffers[static_cast<std::size_t>(v.buffer)];
    // A byteStride of 0 means the elements are tightly packed.
    const std::size_t elem = static_cast<std::size_t>(csize * comps), stride = v.byteStride ? v.byteStride : elem;
    // The last element needs no padding after it: 3 VEC3 floats at stride 16 need 2 * 16 + 12 = 44
    // bytes. The count is compared with a quotient before it is multiplied, so a huge count cannot
    // wrap around and pass. An empty accessor skips the element checks, since nothing is read from
    // it.
    if (stride < elem || v.byteOffset > b.data.size() || v.byteLength > b.data.size() - v.byteOffset ||
        (a.count > 0 && (a.byteOffset > v.byteLength || (a.count - 1) > (v.byteLength - a.byteOffset) / stride ||
                         (a.count - 1) * stride + elem > v.byteLength - a.byteOffset)))
      fail(what + " runs past its buffer");
    const unsigned char* base = b.data.data() + v.byteOffset + a.byteOffset;
    std::vector<float> out(a.count * static_cast<std::size_t>(comps));
    for (std::size_t i = 0; i < a.count; ++i)
      for (int c = 0; c < comps; ++c) {
        const unsigned char* p = base + i * stride + static_cast<std::size_t>(c * csize);
        float f = 0;
        switch (a.componentType) {
          // Copied with memcpy because the data may not be aligned for a float; the 16-bit cases
          // do the same.
          case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&f, p, 4); break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: f = *p / 255.0f; break;
          // The signed range has one more negative value: -128 / 127 is about -1.008 and is
          // clamped to -1, the same result as for -127.
          case TINYGLTF_COMPONENT_TYPE_BYTE: f = std::max(static_cast<std::int8_t>(*p) / 127.0f, -1.0f); break;
          case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t s;
            std::memcpy(&s, p, 2);
            f = s / 65535.0f;
            break;
          }
          // Only SHORT gets here, since the size check above has refused the types without a case.
          default: {
            std::int16_t s;
            std::memcpy(&s, p, 2);
            f = std::max(s / 32767.0f, -1.0f);
          }
        }
        // Refusing NaN here matters for the key times too: a NaN compares false both ways and
        // would slip through the order check in readAnimation.
        if (!std::isfinite(f)) fail(what + " holds a value that is not finite");
        out[i * static_cast<std::size_t>(comps) + static_cast<std::size_t>(c)] = f;
      }
    return out;
  }

  tinygltf::Model m;

 private:
  std::string file_;
};

// A node's local transform, held either as separate translation, rotation and scale or as one
// matrix. Channels write the separate parts, which local() uses only while the matrix flag is off.
struct Trs {
  glm::vec3 t{0.0f};
  glm::quat r{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 s{1.0f};
  bool matrix = false;  // the node gives a matrix and no channel animates it
  glm::mat4 m{1.0f};
  glm::mat4 local() const {
    if (matrix) return m;
    // Read from right to left: scale first, then rotation, then translation, which is the order
    // glTF defines.
    return glm::translate(glm::mat4(1.0f), t) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
  }
};

// One channel: key times and values (3 or 4 per key; CUBICSPLINE keeps each key's value).
struct Channel {
  int node;
  int path;  // 0 translation, 1 rotation, 2 scale
  bool step;
  std::vector<float> times;
  std::vector<float> values;
};

struct Animation {
  std::vector<Channel> channels;
  // The latest key time of all channels, counted from 0 and not from the first key, so a clip
  // whose keys run from 0.5 to 1.3 is 1.3 seconds long.
  float length = 0;
};

// Collects the channels that move nodes and checks everything sample() relies on: a valid node, at
// least one key, one value per key and times that do not decrease.
Animation readAnimation(const Model& md, const tinygltf::Animation& ga) {
  Animation out;
  for (const auto& ch : ga.channels) {
    const std::string what = "animation \"" + ga.name + "\" channel";
    // Morph weights are skipped because the bake moves vertices by joints alone. An unknown path
    // is an error further down.
    if (ch.target_path == "weights") continue;
    Channel c;
    c.node = ch.target_node;
    if (c.node < 0 || static_cast<std::size_t>(c.node) >= md.m.nodes.size()) md.fail(what + " names no node");
    c.path = ch.target_path == "translation" ? 0 : ch.target_path == "rotation" ? 1 : ch.target_path == "scale" ? 2 : -1;
    if (c.path < 0) md.fail(what + " animates \"" + ch.target_path + "\"");
    if (ch.sampler < 0 || static_cast<std::size_t>(ch.sampler) >= ga.samplers.size()) md.fail(what + " has no sampler");
    const auto& s = ga.samplers[static_cast<std::size_t>(ch.sampler)];
    const int comps = c.path == 1 ? 4 : 3;
    c.step = s.interpolation == "STEP";
    c.times = md.floats(s.input, 1, what + " input");
    std::vector<float> v = md.floats(s.output, comps, what + " output");
    const std::size_t n = c.times.size(), per = static_cast<std::size_t>(comps);
    if (s.interpolation == "CUBICSPLINE") {
      // CUBICSPLINE stores an in-tangent, the value and an out-tangent for each key. Two
      // translation keys give 18 floats, with the values at offsets 3 and 12. Only those are kept,
      // and sample() then blends them linearly.
      if (v.size() != n * 3 * per) md.fail(what + ": outputs do not match the inputs");
      c.values.resize(n * per);
      for (std::size_t k = 0; k < n; ++k)
        std::copy_n(v.begin() + static_cast<std::ptrdiff_t>((k * 3 + 1) * per), per,
                    c.values.begin() + static_cast<std::ptrdiff_t>(k * per));
    } else {
      if (v.size() != n * per) md.fail(what + ": outputs do not match the inputs");
      c.values = std::move(v);
    }
    // An empty channel has to stop here, before times.back() below and the value lookup in
    // sample().
    if (n == 0) md.fail(what + " has no keys");
    // Equal neighbouring times are allowed and act as a jump: sample() moves on to the later key
    // once t reaches them.
    for (std::size_t k = 1; k < n; ++k)
      if (c.times[k] < c.times[k - 1]) md.fail(what + ": key times out of order");
    out.length = std::max(out.length, c.times.back());
    out.channels.push_back(std::move(c));
  }
  return out;
}

// The channel's value at time t: held before the first key and after the last, linear (or
// held, for STEP) between; rotations by normalized lerp the short way.
void sample(const Channel& c, float t, float* out) {
  const std::size_t per = c.path == 1 ? 4 : 3, n = c.times.size();
  // Ends at the last key whose time is not after t, or at key 0 if t comes before them all. With
  // keys at 0, 0.5 and 1, t = 0.6 gives k = 1 and a blend weight of 0.1 / 0.5 = 0.2.
  std::size_t k = 0;
  while (k + 1 < n && c.times[k + 1] <= t) ++k;
  const float* a = &c.values[k * per];
  if (k + 1 >= n || t <= c.times[k] || c.step) {
    std::copy_n(a, per, out);
    return;
  }
  const float* b = &c.values[(k + 1) * per];
  const float span = c.times[k + 1] - c.times[k];
  const float w = span > 0 ? (t - c.times[k]) / span : 0.0f;
  float sign = 1.0f;
  // A quaternion and its negative are the same rotation. A negative dot product means the blend
  // would go the long way round, so the second key is negated.
  if (per == 4 && a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] < 0) sign = -1.0f;
  for (std::size_t i = 0; i < per; ++i) out[i] = a[i] + (sign * b[i] - a[i]) * w;
  if (per == 4) {
    const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2] + out[3] * out[3]);
    // If the blend cancels out to zero length, the identity rotation (0, 0, 0, 1) is used instead
    // of dividing by zero.
    for (std::size_t i = 0; i < 4; ++i) out[i] = len > 0 ? out[i] / len : (i == 3 ? 1.0f : 0.0f);
  }
}

std::string number(float f) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, f);
  return std::string(buf, r.ptr);
}

}  // namespace

VertexAnimTexture bake(const Bytes& gltf, const std::string& file, const std::string& name,
                       const std::vector<ClipRequest>& clips, float fps, std::vector<ClipRange>& ranges) {
  // Written as a negated range so that NaN is refused too.
  if (!(fps >= 1.0f && fps <= 240.0f)) throw BundleError(file + ": the bake frame rate must be 1 to 240");
  if (clips.empty()) throw BundleError(file + ": nothing to bake (no clips)");
  const GltfModel gm = GltfModel::read(gltf, file, name);  // checks the model as the client reads it
  if (gm.meshes.empty()) throw BundleError(file + " holds no mesh");
  const Mesh& mesh = gm.meshes[0];
  const Model md(gltf, file);
  const auto& nodes = md.m.nodes;
  // The first node that carries mesh 0 decides the skin; later nodes with the same mesh are not
  // looked at.
  int skinIndex = -1;
  for (const auto& n : nodes)
    if (n.mesh == 0) {
      skinIndex = n.skin;
      break;
    }
  if (skinIndex < 0 || static_cast<std::size_t>(skinIndex) >= md.m.skins.size() || mesh.boneWeights.empty())
    md.fail("the first mesh has no skin to bake");
  const auto& skin = md.m.skins[static_cast<std::size_t>(skinIndex)];
  const std::size_t joints = skin.joints.size();
  // Identity stays in place when the skin gives no matrices, which is the default in glTF. Both
  // glTF and glm store matrices by column, so the 16 floats are taken over without transposing.
  std::vector<glm::mat4> inverseBind(joints, glm::mat4(1.0f));
  if (skin.inverseBindMatrices >= 0) {
    const auto ibm = md.floats(skin.inverseBindMatrices, 16, "the skin's inverse bind matrices");
    if (ibm.size() != joints * 16) md.fail("the skin's inverse bind matrices and joints differ in count");
    for (std::size_t j = 0; j < joints; ++j) inverseBind[j] = glm::make_mat4(&ibm[j * 16]);
  }
  for (int j : skin.joints)
    if (j < 0 || static_cast<std::size_t>(j) >= nodes.size()) md.fail("a skin joint names no node");

  // Parents, and an order that puts each node after its parent.
  std::vector<int> parent(nodes.size(), -1);
  for (std::size_t i = 0; i < nodes.size(); ++i)
    for (int c : nodes[i].children) {
      // A child that already has a parent is refused as well, so each node has at most one and a
      // single parent index is enough.
      if (c < 0 || static_cast<std::size_t>(c) >= nodes.size() || parent[static_cast<std::size_t>(c)] >= 0)
        md.fail("node " + std::to_string(i) + " has a bad child");
      parent[static_cast<std::size_t>(c)] = static_cast<int>(i);
    }
  std::vector<int> order;
  std::vector<char> placed(nodes.size(), 0);
  // Each pass places the nodes whose parent is already placed. If node 2 is the parent of 1 and 1
  // the parent of 0, three passes give the order 2, 1, 0. Nodes on a cycle are never placed, so
  // the count falls short and the check below fails.
  for (std::size_t pass = 0; pass <= nodes.size() && order.size() < nodes.size(); ++pass)
    for (std::size_t i = 0; i < nodes.size(); ++i)
      if (!placed[i] && (parent[i] < 0 || placed[static_cast<std::size_t>(parent[i])])) {
        placed[i] = 1;
        order.push_back(static_cast<int>(i));
      }
  if (order.size() != nodes.size()) md.fail("the nodes form a cycle");
  std::vector<Trs> rest(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto& n = nodes[i];
    Trs& r = rest[i];
    if (n.matrix.size() == 16) {
      r.matrix = true;
      for (int k = 0; k < 16; ++k) glm::value_ptr(r.m)[k] = static_cast<float>(n.matrix[static_cast<std::size_t>(k)]);
    }
    if (n.translation.size() == 3)
      r.t = {static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]),
             static_cast<float>(n.translation[2])};
    // glTF stores x, y, z, w, while this glm constructor takes w first.
    if (n.rotation.size() == 4)
      r.r = glm::quat(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                      static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2]));
    if (n.scale.size() == 3)
      r.s = {static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]), static_cast<float>(n.scale[2])};
  }

  // Lay the clips out: clip i covers frames F..F+n (n = its length in frames, rounded up),
  // the next starts one frame later, so interpolating within a clip never reads its neighbour.
  std::map<std::string, std::size_t> byName;
  // emplace keeps the first entry, so of several animations with the same name the first one is
  // baked.
  for (std::size_t i = 0; i < md.m.animations.size(); ++i) byName.emplace(md.m.animations[i].name, i);
  std::vector<Animation> anims;
  std::vector<int> first;
  int frames = 0;
  ranges.clear();
  for (const auto& c : clips) {
    auto it = byName.find(c.clip);
    if (it == byName.end()) md.fail("no animation \"" + c.clip + "\" to bake for \"" + c.name + "\"");
    anims.push_back(readAnimation(md, md.m.animations[it->second]));
    // The small subtraction keeps rounding noise from adding a frame: 0.8 s at 30 fps is 24 frames
    // even if the product comes out just above 24, while 0.81 s (24.3) becomes 25. A clip with a
    // single pose still gets n = 1.
    const int n = std::max(1, static_cast<int>(std::ceil(anims.back().length * fps - 1e-3f)));
    first.push_back(frames);
    // In double, so that the table's texts are the short decimals they should be (1.05 + 0.8 is 1.85).
    const double start = static_cast<double>(frames) / static_cast<double>(fps);
    // A clip of zero length is given the time of one frame, so that its range is not empty.
    const double len = anims.back().length > 0 ? static_cast<double>(anims.back().length) : 1.0 / fps;
    ClipRange r{c.name, static_cast<float>(start), static_cast<float>(start + len), c.loop};
    ranges.push_back(r);
    // n steps need n + 1 rows. At 30 fps, a clip of 0.8 s takes rows 0 to 24 and a following one
    // of 0.5 s takes rows 25 to 40, 41 in all; the second range then runs from 25 / 30 = 0.8333 to
    // 1.3333 s.
    frames += n + 1;
    if (frames > VertexAnimTexture::kMaxFrames)
      md.fail("the clips take more than " + std::to_string(VertexAnimTexture::kMaxFrames) + " frames");
  }
  const int vertices = mesh.vertexCount();
  if (vertices < 1 || vertices > VertexAnimTexture::kMaxVertices)
    md.fail("the mesh has " + std::to_string(vertices) + " vertices (1 to " +
            std::to_string(VertexAnimTexture::kMaxVertices) + " bake)");

  // glTF space is right-handed; the mesh was mirrored in x, so each joint matrix is too.
  const glm::mat4 mirror = glm::scale(glm::mat4(1.0f), glm::vec3(-1.0f, 1.0f, 1.0f));
  // Two blocks of four floats per vertex and frame, all positions first and then all normals. 100
  // vertices and 41 frames make 4100 texels per block, so the normals start at float 16400 of
  // 32800.
  std::vector<float> texels(static_cast<std::size_t>(vertices) * static_cast<std::size_t>(frames) * 8, 0.0f);
  const std::size_t normalsAt = static_cast<std::size_t>(vertices) * static_cast<std::size_t>(frames) * 4;
  // Reused from frame to frame without clearing: order holds every node, so each world matrix is
  // written again before the joints read it.
  std::vector<glm::mat4> world(nodes.size()), joint(joints);
  for (std::size_t ci = 0; ci < clips.size(); ++ci) {
    // The distance to the next clip's first row, so it includes the extra closing row.
    const int count = (ci + 1 < clips.size() ? first[ci + 1] : frames) - first[ci];
    for (int f = 0; f < count; ++f) {
      // Rounding the length up can put the last row past the end of the clip. It is clamped to
      // hold the end pose: for 0.81 s at 30 fps, row 25 would be at 0.833 s and is sampled at 0.81
      // s.
      const float t = std::min(static_cast<float>(f) / fps, anims[ci].length);
      // Each frame starts again from the rest pose, so parts without a channel keep their rest
      // values and nothing carries over from the frame or clip before.
      std::vector<Trs> pose = rest;
      for (const auto& ch : anims[ci].channels) {
        float v[4];
        sample(ch, t, v);
        Trs& p = pose[static_cast<std::size_t>(ch.node)];
        // Without this, local() would return the node's matrix and ignore the sampled values.
        p.matrix = false;
        if (ch.path == 0) p.t = {v[0], v[1], v[2]};
        if (ch.path == 1) p.r = glm::quat(v[3], v[0], v[1], v[2]);
        if (ch.path == 2) p.s = {v[0], v[1], v[2]};
      }
      for (int i : order) {
        const auto u = static_cast<std::size_t>(i);
        world[u] = parent[u] < 0 ? pose[u].local() : world[static_cast<std::size_t>(parent[u])] * pose[u].local();
      }
      // The mirror is its own inverse. The right one takes a mesh vertex back to glTF space, where
      // the inverse bind matrix applies, and the left one returns the posed result to the mesh's
      // space. A mesh vertex (1, 2, 3) enters the inverse bind matrix as (-1, 2, 3).
      for (std::size_t j = 0; j < joints; ++j)
        joint[j] = mirror * world[static_cast<std::size_t>(skin.joints[j])] * inverseBind[j] * mirror;
      // Rows follow each other by frame: with 100 vertices, vertex 7 of frame 27 is texel 2707,
      // and its position starts at float 10828.
      const std::size_t row = static_cast<std::size_t>(first[ci] + f) * static_cast<std::size_t>(vertices);
      for (int v = 0; v < vertices; ++v) {
        const auto uv = static_cast<std::size_t>(v);
        const Vector3 p0 = mesh.vertices[uv];
        const Vector3 n0 = uv < mesh.normals.size() ? mesh.normals[uv] : Vector3{0, 1, 0};
        glm::vec4 p(0.0f);
        glm::vec3 n(0.0f);
        float total = 0;
        const auto& bw = mesh.boneWeights[uv];
        for (int k = 0; k < 4; ++k) {
          const float w = bw.weight[k];
          // Unused slots and bone indices outside the skin are left out, and total counts only the
          // weights really applied. If 0.5 and 0.25 remain, the division by 0.75 below makes up
          // for the missing quarter.
          if (w == 0.0f || bw.boneIndex[k] < 0 || static_cast<std::size_t>(bw.boneIndex[k]) >= joints) continue;
          const glm::mat4& m = joint[static_cast<std::size_t>(bw.boneIndex[k])];
          p += w * (m * glm::vec4(p0.x, p0.y, p0.z, 1.0f));
          n += w * (glm::mat3(m) * glm::vec3(n0.x, n0.y, n0.z));
          total += w;
        }
        // A vertex without a usable weight keeps its place in the mesh instead of collapsing to
        // the origin.
        if (total <= 0.0f) {
          p = glm::vec4(p0.x, p0.y, p0.z, 1.0f);
          n = glm::vec3(n0.x, n0.y, n0.z);
        } else {
          // The normal is not divided, since it is brought to unit length next anyway.
          p /= total;
        }
        const float len = glm::length(n);
        // A zero normal stays zero, because dividing it would give NaN.
        if (len > 0.0f) n /= len;
        float* pt = &texels[(row + uv) * 4];
        // The fourth value is 1 for positions and 0 for normals.
        pt[0] = p.x, pt[1] = p.y, pt[2] = p.z, pt[3] = 1.0f;
        float* nt = &texels[normalsAt + (row + uv) * 4];
        nt[0] = n.x, nt[1] = n.y, nt[2] = n.z, nt[3] = 0.0f;
        // Finite keys and matrices can still overflow when multiplied, so the results are checked
        // again before they go into the texture.
        for (int k = 0; k < 3; ++k)
          if (!std::isfinite(pt[k]) || !std::isfinite(nt[k])) md.fail("the baked pose is not finite");
      }
    }
  }
  return VertexAnimTexture(name, vertices, frames, fps, std::move(texels));
}

// Nothing is escaped here, so names must not hold '|' or line breaks; bakeItem checks that before
// baking. A looping clip at the start reads "walk|0|0.8|True".
std::string clipTable(const std::vector<ClipRange>& ranges) {
  std::string out;
  for (const auto& r : ranges)
    out += r.name + "|" + number(r.start) + "|" + number(r.end) + "|" + (r.loop ? "True" : "False") + "\n";
  return out;
}

// Returns the texture, the material and the clip table, in that order. All input checks on the
// description come before the model is read.
std::vector<BakedAsset> bakeItem(const std::string& descJson, const std::string& bundle, const std::string& prefix,
                                 const std::function<Bytes(const std::string&)>& read, const std::string& at) {
  // Parsing without exceptions gives a discarded value for bad JSON, so the error can be a
  // BundleError that says where it is.
  const json d = json::parse(descJson, nullptr, false);
  const std::string where = at + ": \"bake\"";
  if (d.is_discarded() || !d.is_object()) throw BundleError(where + " must be an object");
  // The fallback applies only if the key is absent. A key that is present but empty or not a text
  // is an error and is not replaced silently.
  auto text = [&](const char* key, const std::string& fallback) {
    auto it = d.find(key);
    if (it == d.end()) return fallback;
    if (!it->is_string() || it->get<std::string>().empty()) throw BundleError(where + ": \"" + key + "\" must be a text");
    return it->get<std::string>();
  };
  const std::string model = text("model", "");
  if (model.empty()) throw BundleError(where + ": \"model\" names the glTF file to bake");
  float fps = 30;
  if (auto it = d.find("fps"); it != d.end()) {
    if (!it->is_number()) throw BundleError(where + ": \"fps\" must be a number");
    fps = it->get<float>();
  }
  std::vector<ClipRequest> clips;
  auto list = d.find("clips");
  if (list == d.end() || !list->is_array() || list->empty())
    throw BundleError(where + ": \"clips\" must be a non-empty array");
  for (const auto& c : *list) {
    // The types are checked first, so that the reads below cannot throw the JSON library's own
    // exceptions. A missing "loop" is allowed and means true.
    if (!c.is_object() || !c.contains("name") || !c["name"].is_string() || !c.contains("clip") ||
        !c["clip"].is_string() || (c.contains("loop") && !c["loop"].is_boolean()))
      throw BundleError(where + ": each clip is {\"name\": text, \"clip\": text, \"loop\": true or false}");
    const std::string name = c["name"].get<std::string>();
    if (name.empty() || name.find_first_of("|\n\r") != std::string::npos)
      throw BundleError(where + ": clip name \"" + name + "\" is empty or holds '|' or a line break");
    clips.push_back({name, c["clip"].get<std::string>(), c.value("loop", true)});
  }
  // The other default names build on this one: prefix "a/" and model "m.glb" give "a/m.glb",
  // "a/m.glb#vat", "a/m.glb#unit" and "a/m.glb#clips".
  const std::string modelName = text("name", prefix + model);
  const std::string texName = modelName + "#vat";
  const Bytes bytes = read(model);
  const std::string file = "\"" + model + "\"";
  std::vector<ClipRange> ranges;
  const VertexAnimTexture tex = bake(bytes, file, texName, clips, fps, ranges);
  // bake() hands back only the texture and the ranges, so the model is read again here for its
  // materials.
  const GltfModel gm = GltfModel::read(bytes, file, modelName);

  std::vector<BakedAsset> out;
  out.push_back({bundle, texName, AssetType::VertexAnimTexture, "bake.vat", tex.encode()});
  Color base{1, 1, 1, 1};
  int image = -1;
  // Only the first material index is used. Without a valid one the colour stays white and no
  // "_MainTex" is set.
  if (!gm.subMeshMaterials.empty() && !gm.subMeshMaterials[0].empty()) {
    const int mi = gm.subMeshMaterials[0][0];
    if (mi >= 0 && static_cast<std::size_t>(mi) < gm.materials.size()) {
      base = gm.materials[static_cast<std::size_t>(mi)].baseColor;
      image = gm.materials[static_cast<std::size_t>(mi)].baseColorImage;
    }
  }
  // The material refers to the texture by name, so this must be the name it was added under above.
  // "_AnimFps" is the rate the rows were baked at; a different value would make the clip times
  // point at the wrong rows.
  json mat = {{"shader", "Custom/Unit"},
              {"floats", {{"_AnimFps", fps}}},
              {"colors", {{"_Color", {base.r, base.g, base.b, base.a}}}},
              {"textures", {{"_AnimTex", {{"$asset", texName}}}}}};
  if (image >= 0) mat["textures"]["_MainTex"] = {{"$asset", modelName + "#image" + std::to_string(image)}};
  const std::string m = mat.dump();
  out.push_back({bundle, text("material", modelName + "#unit"), AssetType::Material, "bake.mat.json",
                 Bytes(m.begin(), m.end())});
  const std::string table = clipTable(ranges);
  // The table can go into a bundle of its own, while the texture and the material stay in the
  // item's bundle.
  out.push_back({text("tableBundle", bundle), text("table", modelName + "#clips"), AssetType::TextAsset,
                 "bake.clips.txt", Bytes(table.begin(), table.end())});
  return out;
}

}  // namespace engine::vatbake
