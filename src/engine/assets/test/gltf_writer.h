/*
 * Turns a GltfQuad description into a model file in memory. gltfQuadJson lays out vertex, index
 * and optional image bytes in one buffer and returns the JSON whose offsets point into it, so the
 * two belong together. gltfQuad then hands both to gltfText, which embeds the buffer as a base64
 * URI, or to glbBytes, which frames them as binary chunks.
 */
#pragma once
// Small glTF 2.0 models written at test time (.gltf with a base64 buffer, or .glb): a unit
// quad facing -z, centred at (x, 0, 0) in glTF space, as two one-triangle primitives.
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/assets/BundleError.h"

namespace assetstest {

struct GltfQuad {
  float x = 0;                                      // centre, glTF space
  bool colors = true;                               // COLOR_0 as normalized bytes
  float base[2][4] = {{1, 0, 0, 1}, {0, 1, 0, 1}};  // base colour of the two materials
  engine::Bytes png;                                // base colour texture of material 0 when set
};

// Takes three bytes at a time as one 24-bit number and emits four 6-bit digits. A short tail is
// filled with zero bits and marked with '=': the single byte 0x4D gives "TQ==".
inline std::string base64(const engine::Bytes& b) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < b.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t(b[i]) << 16) | (i + 1 < b.size() ? std::uint32_t(b[i + 1]) << 8 : 0u) |
                            (i + 2 < b.size() ? std::uint32_t(b[i + 2]) : 0u);
    out += t[(n >> 18) & 63];
    out += t[(n >> 12) & 63];
    out += i + 1 < b.size() ? t[(n >> 6) & 63] : '=';
    out += i + 2 < b.size() ? t[n & 63] : '=';
  }
  return out;
}

// The model's JSON and its one buffer.
inline nlohmann::json gltfQuadJson(const GltfQuad& q, engine::Bytes& bin) {
  using nlohmann::json;
  bin.clear();
  // Pads each block with zeros to a multiple of 4, so the next one starts aligned for floats: the
  // 6 bytes of three indices take up 8.
  auto put = [&](const void* p, std::size_t n) {
    const auto* c = static_cast<const std::uint8_t*>(p);
    const std::size_t at = bin.size();
    bin.insert(bin.end(), c, c + n);
    while (bin.size() % 4) bin.push_back(0);
    return at;
  };
  // Counter-clockwise seen from -z, where the quad faces.
  const float pos[] = {q.x + 0.5f, -0.5f, 0, q.x - 0.5f, -0.5f, 0, q.x - 0.5f, 0.5f, 0, q.x + 0.5f, 0.5f, 0};
  const float nrm[] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
  const float uv[] = {1, 1, 0, 1, 0, 0, 1, 0};
  const std::uint8_t col[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  const std::uint16_t ia[] = {0, 1, 2}, ib[] = {0, 2, 3};
  json views = json::array(), acc = json::array();
  auto view = [&](const void* p, std::size_t n) {
    const std::size_t off = put(p, n);
    views.push_back({{"buffer", 0}, {"byteOffset", off}, {"byteLength", n}});
    return views.size() - 1;
  };
  auto accessor = [&](std::size_t v, int ct, int count, const char* type, bool norm = false) {
    json a = {{"bufferView", v}, {"componentType", ct}, {"count", count}, {"type", type}};
    if (norm) a["normalized"] = true;
    acc.push_back(a);
    return acc.size() - 1;
  };
  // A braced list is evaluated left to right, so POSITION gets accessor 0, which the min and max
  // below rely on.
  json attrs = {{"POSITION", accessor(view(pos, sizeof pos), 5126, 4, "VEC3")},
                {"NORMAL", accessor(view(nrm, sizeof nrm), 5126, 4, "VEC3")},
                {"TEXCOORD_0", accessor(view(uv, sizeof uv), 5126, 4, "VEC2")}};
  // glTF requires bounds on POSITION; at x = 2 they run from 1.5 to 2.5 in x.
  acc[0]["min"] = {q.x - 0.5f, -0.5f, 0};
  acc[0]["max"] = {q.x + 0.5f, 0.5f, 0};
  if (q.colors) attrs["COLOR_0"] = accessor(view(col, sizeof col), 5121, 4, "VEC4", true);
  // The triangles share the diagonal from corner 0 to corner 2 and read the same vertex accessors;
  // only indices and material differ.
  const auto a = accessor(view(ia, sizeof ia), 5123, 3, "SCALAR");
  const auto b = accessor(view(ib, sizeof ib), 5123, 3, "SCALAR");
  json prims = json::array();
  prims.push_back({{"attributes", attrs}, {"indices", a}, {"material", 0}});
  prims.push_back({{"attributes", attrs}, {"indices", b}, {"material", 1}});
  json doc = json::object();
  doc["asset"] = {{"version", "2.0"}};
  doc["scene"] = 0;
  doc["scenes"] = json::array({json{{"nodes", {0}}}});
  doc["nodes"] = json::array({json{{"mesh", 0}}});
  doc["meshes"] = json::array({json{{"name", "quad"}, {"primitives", prims}}});
  doc["materials"] = json::array();
  for (int m = 0; m < 2; ++m)
    doc["materials"].push_back(
        json{{"name", "m" + std::to_string(m)},
             {"pbrMetallicRoughness",
              json{{"baseColorFactor", json::array({q.base[m][0], q.base[m][1], q.base[m][2], q.base[m][3]})}}}});
  if (!q.png.empty()) {
    // An image refers to its buffer view directly, without an accessor. The view must be added
    // before views is copied into the document below.
    doc["images"] = json::array({json{{"bufferView", view(q.png.data(), q.png.size())}, {"mimeType", "image/png"}}});
    doc["textures"] = json::array({json{{"source", 0}}});
    doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", 0}};
  }
  doc["bufferViews"] = views;
  doc["accessors"] = acc;
  doc["buffers"] = json::array({json{{"byteLength", bin.size()}}});
  return doc;
}

inline std::string gltfText(const nlohmann::json& doc, const engine::Bytes& bin) {
  nlohmann::json d = doc;
  d["buffers"][0]["uri"] = "data:application/octet-stream;base64," + base64(bin);
  return d.dump();
}

// Chunks must be multiples of 4 bytes long: the JSON is padded with spaces, which parsers skip,
// and the buffer with zeros.
inline engine::Bytes glbBytes(const nlohmann::json& doc, engine::Bytes bin) {
  std::string js = doc.dump();
  while (js.size() % 4) js += ' ';
  while (bin.size() % 4) bin.push_back(0);
  engine::Bytes out;
  // Writes the low byte first, whatever the host's byte order.
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  out.insert(out.end(), {'g', 'l', 'T', 'F'});
  u32(2);
  // A 12-byte file header, then 8 bytes of length and type before each chunk: 400 bytes of JSON
  // and 100 of buffer make 528.
  u32(static_cast<std::uint32_t>(12 + 8 + js.size() + 8 + bin.size()));
  u32(static_cast<std::uint32_t>(js.size()));
  // Low byte first, this spells "JSON"; the type of the second chunk spells "BIN" and a zero.
  u32(0x4E4F534A);
  out.insert(out.end(), js.begin(), js.end());
  u32(static_cast<std::uint32_t>(bin.size()));
  u32(0x004E4942);
  out.insert(out.end(), bin.begin(), bin.end());
  return out;
}

inline engine::Bytes gltfQuad(const GltfQuad& q, bool binary) {
  engine::Bytes bin;
  const auto doc = gltfQuadJson(q, bin);
  if (binary) return glbBytes(doc, bin);
  const std::string text = gltfText(doc, bin);
  return engine::Bytes(text.begin(), text.end());
}

}  // namespace assetstest
