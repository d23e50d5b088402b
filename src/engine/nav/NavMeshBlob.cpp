/*
 * Turns a navigation mesh into bytes and back. The layout is the magic, a version, a
 * length-prefixed JSON text with the settings, four counts, then the arrays packed without gaps.
 * The array lengths follow from the counts and vertsPerPoly, so write and read must keep exactly
 * the same order and element sizes. Writing does no checking; reading first proves that the sizes
 * fit the input, then fills the arrays, then checks the indices that tie them together, and throws
 * BundleError at the first problem.
 */
#include "engine/nav/NavMeshBlob.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

namespace engine::nav {
namespace {

using nlohmann::json;

// Numbers go out lowest byte first whatever the host's byte order: 0x01020304 is stored as 04 03
// 02 01.
class Writer {
 public:
  void raw(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void u16(std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void f32(float f) {
    std::uint32_t v;
    std::memcpy(&v, &f, 4);
    u32(v);
  }
  Bytes out;
};

// A cursor over the input. It keeps references, so the bytes and the file name must outlive it,
// and pos_ must never pass the end of the bytes.
class Reader {
 public:
  Reader(const Bytes& b, const std::string& file) : b_(b), file_(file) {}
  [[noreturn]] void fail(const std::string& why) const { throw BundleError(file_ + ": navigation mesh: " + why); }
  // Compares with what is left instead of adding n to pos_, a sum that a huge n could wrap.
  void need(std::uint64_t n, const char* what) const {
    if (n > b_.size() - pos_) fail(std::string("truncated in ") + what);
  }
  std::uint32_t u32(const char* what) {
    need(4, what);
    std::uint32_t v = 0;
    // The cast comes before the shift, as a byte promoted to int and shifted by 24 could run into
    // the sign bit.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
  }
  // Unlike u32, this and f32 do no bounds check: the caller must have covered the bytes with need
  // first.
  std::uint16_t u16() {
    std::uint16_t v = static_cast<std::uint16_t>(b_[pos_] | (b_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  }
  float f32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b_[pos_ + i]) << (8 * i);
    pos_ += 4;
    float f;
    std::memcpy(&f, &v, 4);
    return f;
  }
  // The pointer leads into the input itself; nothing is copied.
  const std::uint8_t* take(std::uint64_t n, const char* what) {
    need(n, what);
    const std::uint8_t* p = b_.data() + pos_;
    pos_ += static_cast<std::size_t>(n);
    return p;
  }
  bool atEnd() const { return pos_ == b_.size(); }

 private:
  const Bytes& b_;
  const std::string& file_;
  std::size_t pos_ = 0;
};

// A missing key gives def unless it is required; a key that is present with the wrong type fails
// either way.
float finiteNumber(const Reader& r, const json& j, const char* key, float def, bool required = false) {
  auto it = j.find(key);
  if (it == j.end()) {
    if (required) r.fail(std::string("\"") + key + "\" is missing");
    return def;
  }
  if (!it->is_number() || !std::isfinite(it->get<double>())) r.fail(std::string("\"") + key + "\" must be a number");
  return it->get<float>();
}

std::array<float, 3> vec3(const Reader& r, const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_array() || it->size() != 3) r.fail(std::string("\"") + key + "\" must be [x, y, z]");
  std::array<float, 3> v{};
  for (int i = 0; i < 3; ++i) {
    if (!(*it)[i].is_number() || !std::isfinite((*it)[i].get<double>()))
      r.fail(std::string("\"") + key + "\" must be [x, y, z]");
    v[i] = (*it)[i].get<float>();
  }
  return v;
}

}  // namespace

const char* builtinAreaName(int area) {
  switch (area) {
    case kWalkableArea: return "Walkable";
    case kNotWalkableArea: return "Not Walkable";
    case kJumpArea: return "Jump";
    default: return "";
  }
}

// Every blob starts with the built-in names, which is why write can leave them out.
NavMeshBlob::NavMeshBlob() {
  for (int a = 0; a < 3; ++a) areaNames[a] = builtinAreaName(a);
}

int NavMeshBlob::areaFromName(const std::string& name) const {
  // Unnamed areas hold an empty name, so an empty search would otherwise match the first of them.
  if (name.empty()) return -1;
  for (int a = 0; a < kAreaCount; ++a)
    if (areaNames[a] == name) return a;
  return -1;
}

Bytes NavMeshBlob::write() const {
  json meta = json::object();
  json names = json::object();
  // Starts at 3 because read refuses entries for the built-in areas.
  for (int a = 3; a < kAreaCount; ++a)
    if (!areaNames[a].empty()) names[std::to_string(a)] = areaNames[a];
  meta["areas"] = names;
  meta["agent"] = {{"radius", agent.radius},
                   {"height", agent.height},
                   {"maxClimb", agent.maxClimb},
                   {"maxSlope", agent.maxSlope}};
  meta["cellSize"] = cellSize;
  meta["cellHeight"] = cellHeight;
  meta["bmin"] = {bmin[0], bmin[1], bmin[2]};
  meta["bmax"] = {bmax[0], bmax[1], bmax[2]};
  meta["vertsPerPoly"] = vertsPerPoly;
  const std::string m = meta.dump();

  Writer w;
  w.raw(kMagic, sizeof kMagic);
  w.u32(kVersion);
  w.u32(static_cast<std::uint32_t>(m.size()));
  w.raw(m.data(), m.size());
  // These four counts size all the arrays. The detail meshes need none of their own, being four
  // numbers per polygon.
  w.u32(static_cast<std::uint32_t>(vertCount()));
  w.u32(static_cast<std::uint32_t>(polyCount()));
  w.u32(static_cast<std::uint32_t>(detailVerts.size() / 3));
  w.u32(static_cast<std::uint32_t>(detailTris.size() / 4));
  for (auto v : verts) w.u16(v);
  for (auto p : polys) w.u16(p);
  w.raw(areas.data(), areas.size());
  for (auto d : detailMeshes) w.u32(d);
  for (auto f : detailVerts) w.f32(f);
  w.raw(detailTris.data(), detailTris.size());
  // A member of a local is not moved implicitly; without std::move the whole buffer would be
  // copied.
  return std::move(w.out);
}

NavMeshBlob NavMeshBlob::read(const Bytes& bytes, const std::string& file) {
  Reader r(bytes, file);
  NavMeshBlob b;
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    r.fail("not a navigation mesh (the file starts without \"VMNAVMSH\")");
  r.take(sizeof kMagic, "the header");
  // Checked before anything else is read, since the rest of the layout belongs to this version.
  if (std::uint32_t v = r.u32("the header"); v != kVersion)
    r.fail("version " + std::to_string(v) + " is not supported (only " + std::to_string(kVersion) + ")");

  const std::uint32_t metaLen = r.u32("the header");
  const auto* mp = r.take(metaLen, "the settings");
  // The last argument turns parse exceptions off; bad text gives a discarded value, reported below
  // with the file's name.
  json meta = json::parse(mp, mp + metaLen, nullptr, false);
  if (meta.is_discarded() || !meta.is_object()) r.fail("the settings are not a JSON object");
  if (auto a = meta.find("areas"); a != meta.end()) {
    if (!a->is_object()) r.fail("\"areas\" must be an object of area numbers to names");
    std::set<std::string> seen{"Walkable", "Not Walkable", "Jump"};
    for (auto& [k, v] : a->items()) {
      int area = -1;
      // At most two digits keeps stoi in range. Comparing the number's text with the key then
      // refuses padded forms: "05" reads as 5, whose text is "5".
      if (k.size() <= 2 && !k.empty() && k.find_first_not_of("0123456789") == std::string::npos) area = std::stoi(k);
      if (area < 3 || area >= kAreaCount || std::to_string(area) != k) r.fail("area \"" + k + "\" is not 3-31");
      if (!v.is_string() || v.get<std::string>().empty()) r.fail("area " + k + " needs a name");
      if (!seen.insert(v.get<std::string>()).second) r.fail("area name \"" + v.get<std::string>() + "\" is used twice");
      b.areaNames[area] = v.get<std::string>();
    }
  }
  if (auto ag = meta.find("agent"); ag != meta.end()) {
    if (!ag->is_object()) r.fail("\"agent\" must be an object");
    b.agent.radius = finiteNumber(r, *ag, "radius", b.agent.radius);
    b.agent.height = finiteNumber(r, *ag, "height", b.agent.height);
    b.agent.maxClimb = finiteNumber(r, *ag, "maxClimb", b.agent.maxClimb);
    b.agent.maxSlope = finiteNumber(r, *ag, "maxSlope", b.agent.maxSlope);
  }
  b.cellSize = finiteNumber(r, meta, "cellSize", 0, true);
  b.cellHeight = finiteNumber(r, meta, "cellHeight", 0, true);
  if (b.cellSize < kMinCell || b.cellHeight < kMinCell)
    r.fail("\"cellSize\" and \"cellHeight\" must be at least " + std::to_string(kMinCell));
  b.bmin = vec3(r, meta, "bmin");
  b.bmax = vec3(r, meta, "bmax");
  for (int i = 0; i < 3; ++i) {
    if (b.bmin[i] > b.bmax[i]) r.fail("\"bmin\" lies above \"bmax\"");
    if (std::fabs(b.bmin[i]) > kMaxCoordinate || std::fabs(b.bmax[i]) > kMaxCoordinate)
      r.fail("the bounds reach beyond 1000000 units");
  }
  b.vertsPerPoly = static_cast<int>(finiteNumber(r, meta, "vertsPerPoly", 0, true));
  if (b.vertsPerPoly < 3 || b.vertsPerPoly > kMaxVertsPerPoly)
    r.fail("\"vertsPerPoly\" must be 3-" + std::to_string(kMaxVertsPerPoly));

  const std::uint32_t nv = r.u32("the counts"), np = r.u32("the counts");
  const std::uint32_t ndv = r.u32("the counts"), ndt = r.u32("the counts");
  // kNoIndex is 65535 and marks an empty slot, so it cannot also be a vertex index.
  if (nv >= kNoIndex) r.fail("more than 65534 vertices");
  if (np == 0) r.fail("it holds no polygons");
  // The top bit of a neighbour entry marks a border, which leaves 15 bits for polygon indices.
  if (np >= 0x8000) r.fail("more than 32767 polygons");
  const std::uint64_t nvp = static_cast<std::uint64_t>(b.vertsPerPoly);
  // Sizes are checked against what is left before anything is allocated.
  r.need(std::uint64_t{nv} * 6 + std::uint64_t{np} * (nvp * 4 + 1 + 16) + std::uint64_t{ndv} * 12 +
             std::uint64_t{ndt} * 4,
         "the mesh");
  b.verts.resize(std::size_t{nv} * 3);
  for (auto& v : b.verts) v = r.u16();
  b.polys.resize(std::size_t{np} * nvp * 2);
  for (auto& p : b.polys) p = r.u16();
  const auto* ap = r.take(np, "the areas");
  b.areas.assign(ap, ap + np);
  b.detailMeshes.resize(std::size_t{np} * 4);
  for (auto& d : b.detailMeshes) d = r.u32("the detail");
  b.detailVerts.resize(std::size_t{ndv} * 3);
  for (auto& f : b.detailVerts) {
    f = r.f32();
    if (!std::isfinite(f) || std::fabs(f) > kMaxCoordinate) r.fail("a detail vertex lies beyond 1000000 units");
  }
  const auto* tp = r.take(std::uint64_t{ndt} * 4, "the detail triangles");
  b.detailTris.assign(tp, tp + std::size_t{ndt} * 4);
  // Leftover bytes mean the counts do not describe this input.
  if (!r.atEnd()) r.fail("bytes follow the mesh");

  for (std::uint32_t i = 0; i < np; ++i) {
    const std::string at = "polygon " + std::to_string(i);
    // The first nvp entries are vertices, the next nvp the neighbours across the matching edges.
    const std::uint16_t* p = &b.polys[i * nvp * 2];
    int count = 0;
    while (count < b.vertsPerPoly && p[count] != kNoIndex) ++count;
    if (count < 3) r.fail(at + " has fewer than 3 vertices");
    for (std::uint64_t j = 0; j < nvp; ++j) {
      // After the first empty slot the rest must be empty too; the neighbour entries of those
      // slots are not looked at.
      if (static_cast<int>(j) >= count) {
        if (p[j] != kNoIndex) r.fail(at + ": a vertex follows the end marker");
        continue;
      }
      if (p[j] >= nv) r.fail(at + ": vertex " + std::to_string(p[j]) + " is out of range");
      const std::uint16_t n = p[nvp + j];
      // kNoIndex has the top bit set as well and gives side 15, which passes as no neighbour.
      // 0x8002 is side 2; 0x8005 is refused.
      if (n & 0x8000) {
        const int side = n & 0xf;
        if (side > 3 && side != 0xf) r.fail(at + ": bad border side " + std::to_string(side));
      } else if (n >= np) {
        r.fail(at + ": neighbour " + std::to_string(n) + " is out of range");
      }
    }
    if (b.areas[i] >= kAreaCount) r.fail(at + ": area " + std::to_string(b.areas[i]) + " is not 0-31");
    const std::uint32_t* d = &b.detailMeshes[i * 4];
    const std::uint64_t vbase = d[0], vcount = d[1], tbase = d[2], tcount = d[3];
    // The detail has at least the polygon's own vertices and at most 255 more: five corners allow
    // 260. The 64-bit sums keep a large base from wrapping back into range.
    if (vcount < static_cast<std::uint64_t>(count) || vcount - count > 255 || vbase + vcount > ndv)
      r.fail(at + ": its detail vertices are out of range");
    if (tcount == 0 || tcount > 255 || tbase + tcount > ndt) r.fail(at + ": its detail triangles are out of range");
    // Indices are local to this polygon's detail vertices, hence the limit vcount and not ndv. The
    // fourth byte holds edge flags and is skipped.
    for (std::uint64_t t = tbase; t < tbase + tcount; ++t)
      for (int k = 0; k < 3; ++k)
        if (b.detailTris[t * 4 + k] >= vcount) r.fail(at + ": a detail triangle's vertex is out of range");
  }
  return b;
}

}  // namespace engine::nav
