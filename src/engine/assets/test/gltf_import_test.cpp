/*
 * Builds small glTF models in memory, as JSON text or as binary, and checks what the importer
 * makes of them. Some tests hand the bytes straight to `GltfModel`; others send them through
 * `BundlePacker` and load the results from the bundle by name, where a model's parts are the
 * file's asset name plus a suffix such as `#material0`, `#clip0` or `#prefab`. Expected values are
 * in engine space, so x is mirrored against the glTF input, with winding and rotations following
 * from that. The refusal tests damage a good model and expect `BundleError`.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/assets/AnimationClip.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/GltfModel.h"
#include "engine/assets/Material.h"
#include "engine/assets/Texture2D.h"
#include "engine/assets/pack/BundlePacker.h"
#include "engine/assets/pack/PackFiles.h"
#include "engine/assets/test/assets_test_support.h"
#include "engine/assets/test/gltf_skin_writer.h"
#include "engine/assets/test/gltf_writer.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/anim/SkeletonAnimation.h"
#include "engine/assets/Prefab.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/Mesh.h"
#include "engine/test/core_test_support.h"

using namespace assetstest;
using engine::AssetBundle;
using engine::BundlePacker;
using engine::GltfModel;

namespace {

// Puts one model in the source folder with a manifest that packs it alone into `models.ab`. The
// path is spliced into the JSON as it stands, so it must hold no quotes or backslashes. The packed
// asset is then named "Assets/Game/" plus that path.
void writeModelBundle(const ScratchDir& d, const std::string& file, const engine::Bytes& model) {
  engine::packfiles::write(d.path / file, model);
  d.write("bundles.json", R"({"format": 1, "bundles": [{"name": "models.ab", "assets": [")" + file + R"("]}]})");
}

}  // namespace

// Guards against glTF streams landing unconverted: mirrored x, reversed winding, flipped v, normalized colours.
TEST(GltfImport, PackedModelGivesMeshMaterialsAndTexture) {
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "glb" : "gltf");
    UnloadAll cleanup;
    ScratchDir src(binary ? "glb" : "gltf"), out(binary ? "glbout" : "gltfout");
    GltfQuad q;
    // Moving the quad off the origin makes the mirroring visible: its centre goes from x 2 to x
    // -2, whereas a quad centred on 0 would have the same bounds either way.
    q.x = 2;
    q.png = makePng(4, 2);
    const std::string file = binary ? "models/quad.glb" : "models/quad.gltf";
    writeModelBundle(src, file, gltfQuad(q, binary));
    auto r = BundlePacker::pack(src.path.string(), out.path.string(), {});
    EXPECT_EQ(r.assets, 5u);  // mesh, image, two materials, the template
    AssetBundle* b = AssetBundle::LoadFromFile(out.file("models.ab"));
    ASSERT_NE(b, nullptr);
    const std::string name = "Assets/Game/" + file;
    auto* mesh = b->LoadAsset<engine::Mesh>(name);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->name(), name);
    ASSERT_EQ(mesh->vertexCount(), 4);  // the primitives share their accessors, so their vertices
    ASSERT_EQ(mesh->subMeshCount(), 2);
    // Mirroring one axis turns a triangle's facing round, so two of its indices are swapped to
    // restore it: 0, 1, 2 becomes 0, 2, 1.
    EXPECT_EQ(mesh->GetTriangles(0), (std::vector<std::uint32_t>{0, 2, 1}));
    EXPECT_EQ(mesh->GetTriangles(1), (std::vector<std::uint32_t>{0, 3, 2}));
    EXPECT_FLOAT_EQ(mesh->vertices[0].x, -2.5f);
    EXPECT_FLOAT_EQ(mesh->vertices[0].y, -0.5f);
    ASSERT_EQ(mesh->normals.size(), 4u);
    EXPECT_FLOAT_EQ(mesh->normals[0].z, -1.0f);
    ASSERT_EQ(mesh->uv.size(), 4u);
    EXPECT_FLOAT_EQ(mesh->uv[0].x, 1.0f);
    // v is counted from the opposite edge after import, as 1 - v, so vertices 0 and 2 lie at
    // opposite ends. u is left alone.
    EXPECT_FLOAT_EQ(mesh->uv[0].y, 0.0f);
    EXPECT_FLOAT_EQ(mesh->uv[2].y, 1.0f);
    ASSERT_EQ(mesh->colors.size(), 4u);
    EXPECT_FLOAT_EQ(mesh->colors[1].g, 1.0f);
    // Byte colours are scaled by 255, not 256: 128 becomes about 0.502.
    EXPECT_NEAR(mesh->colors[3].a, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(mesh->bounds().center.x, -2.0f);
    EXPECT_FLOAT_EQ(mesh->bounds().size().y, 1.0f);

    auto* m0 = b->LoadAsset<engine::Material>(name + "#material0");
    auto* m1 = b->LoadAsset<engine::Material>(name + "#material1");
    ASSERT_NE(m0, nullptr);
    ASSERT_NE(m1, nullptr);
    EXPECT_EQ(m0->shader(), "Simple/Lit");
    // The texture is referred to by the same sub-asset name under which the image is loaded below,
    // so the two naming schemes must stay in step.
    EXPECT_EQ(m0->GetTexturePath("_MainTex"), name + "#image0");
    EXPECT_TRUE(m1->GetTexturePath("_MainTex").empty());
    EXPECT_FLOAT_EQ(m1->GetColor("_Color").g, 1.0f);
    EXPECT_FLOAT_EQ(m1->GetColor("_Color").r, 0.0f);
    auto* tex = b->LoadAsset<engine::Texture2D>(name + "#image0");
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(tex->width(), 4);
    EXPECT_EQ(tex->height(), 2);
  }
}

// Guards against a model without normals drawing unlit black, and without colours or UVs carrying junk streams.
TEST(GltfImport, MissingStreamsAreLeftOutOrMade) {
  GltfQuad q;
  q.colors = false;
  engine::Bytes bin;
  auto doc = gltfQuadJson(q, bin);
  // Both primitives are edited because they share one set of vertices. Just the references go; the
  // accessors and their bytes stay in the document, so the reader must go by what the primitives
  // name.
  for (auto& p : doc["meshes"][0]["primitives"]) {
    p["attributes"].erase("NORMAL");
    p["attributes"].erase("TEXCOORD_0");
  }
  const std::string text = gltfText(doc, bin);
  // The second argument is the label that error messages carry, the third the name given to the
  // mesh.
  engine::Mesh m = GltfModel::readMesh(engine::Bytes(text.begin(), text.end()), "\"m.gltf\"", "m");
  EXPECT_TRUE(m.colors.empty());
  EXPECT_TRUE(m.uv.empty());
  ASSERT_EQ(m.normals.size(), 4u);
  EXPECT_NEAR(m.normals[0].z, -1.0f, 1e-5);  // recalculated from the converted winding
}

// Guards against glTF animations losing their node paths or coming over unconverted (mirrored x, Euler degrees).
TEST(GltfImport, AnimationsBecomeClipsOfTransformCurves) {
  using nlohmann::json;
  UnloadAll cleanup;
  ScratchDir src("gltfanim"), out("gltfanimout");
  engine::Bytes bin;
  auto doc = gltfQuadJson(GltfQuad{}, bin);
  // Appends the values to the quad's buffer, describes them with a new view and accessor, and
  // returns the accessor's index. The element count follows from the type: the six floats of
  // `move` as VEC3 take 24 bytes and give 2 elements, one for each of the two key times.
  auto floats = [&](std::vector<float> v, const char* type) {
    const std::size_t off = bin.size();
    const auto* p = reinterpret_cast<const std::uint8_t*>(v.data());
    bin.insert(bin.end(), p, p + v.size() * 4);
    doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", off}, {"byteLength", v.size() * 4}});
    const int comps = std::string(type) == "SCALAR" ? 1 : std::string(type) == "VEC3" ? 3 : 4;
    // 5126 is glTF's code for 32-bit floats. The view was pushed just before, so the last index is
    // the right one.
    doc["accessors"].push_back({{"bufferView", doc["bufferViews"].size() - 1},
                                {"componentType", 5126},
                                {"count", v.size() / static_cast<std::size_t>(comps)},
                                {"type", type}});
    return doc["accessors"].size() - 1;
  };
  // A quaternion holds the sine and cosine of half the angle, so a 90 degree turn needs those of
  // 45 degrees, both about 0.7071.
  const float s45 = std::sqrt(0.5f);
  const auto t = floats({0, 1}, "SCALAR");
  const auto move = floats({1, 0, 0, 1, 2, 0}, "VEC3");
  const auto turn = floats({0, 0, 0, 1, 0, s45, 0, s45}, "VEC4");  // 90 degrees about +y
  const auto grow = floats({1, 1, 1, 2, 2, 2}, "VEC3");
  // The stored length must be renewed after the last append, or the new views would reach past the
  // end of the buffer.
  doc["buffers"][0]["byteLength"] = bin.size();
  // Replaces the quad's own nodes, so the indices used by the channels below refer to this list: 0
  // is Root, 1 is Arm.
  doc["nodes"] = json::parse(R"([{"name": "Root", "children": [1]}, {"name": "Arm", "mesh": 0}])");
  // In these brace lists, a list made up wholly of pairs that start with a string becomes a JSON
  // object and anything else becomes an array. Dropping or adding a brace level can therefore
  // change the shape without a compile error.
  doc["animations"] = {
      {{"name", "wave"},
       {"samplers",
        {{{"input", t}, {"output", move}}, {{"input", t}, {"output", turn}}, {{"input", t}, {"output", grow}}}},
       {"channels",
        {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "translation"}}}},
         {{"sampler", 1}, {"target", {{"node", 1}, {"path", "rotation"}}}},
         {{"sampler", 2}, {"target", {{"node", 0}, {"path", "scale"}}}}}}}};
  writeModelBundle(src, "m/arm.gltf", bytesOf(gltfText(doc, bin)));
  BundlePacker::pack(src.path.string(), out.path.string(), {});
  AssetBundle* b = AssetBundle::LoadFromFile(out.file("models.ab"));
  ASSERT_NE(b, nullptr);
  auto* clip = b->LoadAsset<engine::AnimationClip>("Assets/Game/m/arm.gltf#clip0");
  ASSERT_NE(clip, nullptr);
  EXPECT_FLOAT_EQ(clip->length, 1.0f);
  ASSERT_EQ(clip->curves.size(), 3u);
  const auto& pos = clip->curves[0];
  // Curve paths are relative to the top node, so Arm's is "Arm" rather than "Root/Arm", and the
  // curve on Root itself has an empty path.
  EXPECT_EQ(pos.path, "Arm");
  EXPECT_EQ(pos.property, engine::CurveProperty::Position);
  EXPECT_FLOAT_EQ(pos.Evaluate(1).x, -1.0f);
  // Halfway between the keys y 0 and y 2; y is not mirrored.
  EXPECT_FLOAT_EQ(pos.Evaluate(0.5f).y, 1.0f);
  const auto& rot = clip->curves[1];
  EXPECT_EQ(rot.property, engine::CurveProperty::Euler);
  EXPECT_NEAR(rot.Evaluate(1).y, -90.0f, 1e-3);  // mirrored: the other way round, not 270
  // This is why the sign matters: with an end key of 270 instead of -90, blending from 0 would
  // pass through 135 here and swing the arm the long way round.
  EXPECT_NEAR(rot.Evaluate(0.5f).y, -45.0f, 1e-3);
  EXPECT_EQ(clip->curves[2].path, "");
  EXPECT_EQ(clip->curves[2].property, engine::CurveProperty::Scale);
  EXPECT_FLOAT_EQ(clip->curves[2].Evaluate(1).z, 2.0f);
}

// Guards against a skinned model losing its bones: weights per vertex, bind poses mirrored, bone paths.
TEST(GltfImport, SkinGivesBoneWeightsBindPosesAndPaths) {
  using nlohmann::json;
  engine::Bytes bin;
  auto doc = gltfQuadJson(GltfQuad{}, bin);
  // Like `floats` in the test above, but for raw bytes of a given component type. The caller
  // supplies the count, which must agree with the byte size: 16 joint bytes are 4 elements of four
  // one-byte values.
  auto add = [&](const void* p, std::size_t n, int ct, int count, const char* type) {
    const std::size_t off = bin.size();
    const auto* c = static_cast<const std::uint8_t*>(p);
    bin.insert(bin.end(), c, c + n);
    doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", off}, {"byteLength", n}});
    doc["accessors"].push_back(
        {{"bufferView", doc["bufferViews"].size() - 1}, {"componentType", ct}, {"count", count}, {"type", type}});
    return doc["accessors"].size() - 1;
  };
  // Four slots per vertex, read together with the weights. Vertex 2 is the one shared between
  // bones: 0.25 on joint 0 and 0.75 on joint 1. These numbers index the skin's joint list, not the
  // nodes, so joint 1 is node 2, Knee.
  const std::uint8_t joints[16] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
  const float weights[16] = {1, 0, 0, 0, 1, 0, 0, 0, 0.25f, 0.75f, 0, 0, 1, 0, 0, 0};
  // Two matrices stored column by column, so a translation sits in the last four numbers. The
  // first is the identity, the second moves by (-3, -1, 0).
  float inv[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -3, -1, 0, 1};
  const auto j = add(joints, sizeof joints, 5121, 4, "VEC4");
  const auto w = add(weights, sizeof weights, 5126, 4, "VEC4");
  const auto ib = add(inv, sizeof inv, 5126, 2, "MAT4");
  doc["buffers"][0]["byteLength"] = bin.size();
  for (auto& p : doc["meshes"][0]["primitives"]) {
    p["attributes"]["JOINTS_0"] = j;
    p["attributes"]["WEIGHTS_0"] = w;
  }
  doc["nodes"] = json::parse(
      R"([{"name": "Rig", "children": [1, 3]}, {"name": "Hip", "children": [2]}, {"name": "Knee"},
          {"name": "Body", "mesh": 0, "skin": 0}])");
  doc["skins"] = {{{"joints", {1, 2}}, {"inverseBindMatrices", ib}}};
  const std::string text = gltfText(doc, bin);
  const engine::Mesh m = GltfModel::readMesh(engine::Bytes(text.begin(), text.end()), "\"rig.gltf\"", "rig");
  ASSERT_EQ(m.boneWeights.size(), 4u);
  EXPECT_EQ(m.boneWeights[2].boneIndex[1], 1);
  EXPECT_FLOAT_EQ(m.boneWeights[2].weight[1], 0.75f);
  // The paths follow the skin's joint order and leave out the top node, Rig, just as clip paths
  // do.
  EXPECT_EQ(m.bonePaths, (std::vector<std::string>{"Hip", "Hip/Knee"}));
  ASSERT_EQ(m.bindposes.size(), 2u);
  EXPECT_TRUE(m.bindposes[0].isIdentity());
  // Row 0, column 3 holds the x translation. Mirroring changes its sign but leaves the y below at
  // -1.
  EXPECT_FLOAT_EQ(m.bindposes[1](0, 3), 3.0f);  // glTF translation -3 in x, mirrored
  EXPECT_FLOAT_EQ(m.bindposes[1](1, 3), -1.0f);
  // A vertex naming a bone the skin lacks is refused.
  doc["skins"][0]["joints"] = {1};
  // The matrix count is cut along with the joint list, so a mismatch between those two cannot be
  // what is refused. What remains wrong is that vertices 1 to 3 still name joint 1.
  doc["accessors"][ib]["count"] = 1;
  const std::string bad = gltfText(doc, bin);
  EXPECT_THROW(GltfModel::readMesh(engine::Bytes(bad.begin(), bad.end()), "\"rig.gltf\"", "rig"), engine::BundleError);
}

// Guards against malformed or hostile models crashing the packer or reading outside their buffers or folder.
TEST(GltfImport, BadModelsAreRefusedWithTheirReason) {
  using nlohmann::json;
  // Each case makes a good model bad through `edit` and expects `reason` as part of the message.
  // An empty reason matches any text, so such a case checks just that the model is refused and its
  // file named.
  struct Case {
    const char* what;
    std::function<void(json&)> edit;
    const char* reason;
  } cases[] = {
      {"outside buffer", [](json& d) { d["buffers"][0]["uri"] = "../../etc/passwd"; }, "outside file"},
      {"accessor past its view", [](json& d) { d["accessors"][0]["count"] = 400; }, "runs past"},
      {"streams of other counts", [](json& d) { d["accessors"][0]["count"] = 2; }, "another count"},
      {"index past vertices",
       [](json& d) {
         // Cutting the positions alone would trip the check on differing stream counts, as in the
         // case above. Dropping the other streams leaves the indices as the thing that no longer
         // fits.
         d["accessors"][0]["count"] = 2;
         for (auto& p : d["meshes"][0]["primitives"]) p["attributes"] = {{"POSITION", 0}};
       },
       "past its vertices"},
      {"points", [](json& d) { d["meshes"][0]["primitives"][0]["mode"] = 0; }, "not a triangle list"},
      {"no position", [](json& d) { d["meshes"][0]["primitives"][1]["attributes"].erase("POSITION"); }, "POSITION"},
      {"bad material", [](json& d) { d["meshes"][0]["primitives"][1]["material"] = 7; }, "names no material"},
      {"no accessor", [](json& d) { d["meshes"][0]["primitives"][0]["indices"] = 99; }, "accessor"},
      {"stride too short", [](json& d) { d["bufferViews"][0]["byteStride"] = 4; }, ""},
      {"animation of no node",
       [](json& d) {
         // The sampler borrows an accessor the quad already has, so the case needs no extra bytes.
         d["animations"] = json::parse(
             R"([{"channels": [{"sampler": 0, "target": {"node": 9, "path": "translation"}}],
                  "samplers": [{"input": 0, "output": 0}]}])");
       },
       "names no node"},
      {"animation output of another count",
       [](json& d) {
         d["animations"] = json::parse(
             R"([{"channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}],
                  "samplers": [{"input": 4, "output": 0}]}])");  // 3 times, 4 positions
       },
       "counts differ"},
      {"image past its buffer",
       [](json& d) {
         // The view is well formed in itself, but it starts far beyond the end of the small
         // buffer, and an image refers to it.
         d["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", 100000}, {"byteLength", 64}});
         d["images"] = {{{"bufferView", d["bufferViews"].size() - 1}, {"mimeType", "image/png"}}};
       },
       "runs past its buffer"},
      {"no meshes",
       [](json& d) {
         // The node's reference goes too; otherwise the model could be refused for a node naming a
         // missing mesh instead of for having none.
         d.erase("meshes");
         d["nodes"][0].erase("mesh");
       },
       "no mesh"},
      {"short translation", [](json& d) { d["nodes"][0]["translation"] = {1, 2}; }, "translation needs 3"},
      {"zero rotation", [](json& d) { d["nodes"][0]["rotation"] = {0, 0, 0, 0}; }, "not a rotation"},
      {"scene of a child",
       [](json& d) {
         // The added node gets index 1. It is then both a child of node 0 and listed by the scene,
         // which may name only nodes without a parent.
         d["nodes"].push_back({{"name", "child"}});
         d["nodes"][0]["children"] = {1};
         d["scenes"][0]["nodes"] = {1};
       },
       "not a top-level node"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    engine::Bytes bin;
    // A fresh model for each case, so that edits do not pile up.
    auto doc = gltfQuadJson(GltfQuad{}, bin);
    const std::string good = gltfText(doc, bin);
    // The edit works on the finished document, after `gltfText` has put the buffer in. A changed
    // buffer uri therefore reaches the reader as edited.
    json d = json::parse(good);
    c.edit(d);
    const std::string text = d.dump();
    try {
      GltfModel::readMesh(engine::Bytes(text.begin(), text.end()), "\"bad.gltf\"", "bad");
      // Reached only when nothing was thrown. It records a failure without ending the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const engine::BundleError& e) {
      // The message must name the file as well as the reason, since someone packing many models
      // needs both.
      EXPECT_NE(std::string(e.what()).find("bad.gltf"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // Not a model at all, and a binary model cut short.
  const engine::Bytes glb = gltfQuad(GltfQuad{}, true);
  // A binary glTF opens with a 12-byte header and an 8-byte chunk header, so a cut at 40 bytes
  // leaves 20 bytes of JSON while the header still announces the full length.
  for (const auto& bytes : {bytesOf("{ not json"), bytesOf(""), engine::Bytes(glb.begin(), glb.begin() + 40)})
    EXPECT_THROW(GltfModel::readMesh(bytes, "\"bad\"", "bad"), engine::BundleError);
}

// Guards against a broken model reaching a bundle: the packer names the file and writes nothing.
TEST(GltfImport, PackerRefusesABrokenModel) {
  UnloadAll cleanup;
  ScratchDir src("gltfbad"), out("gltfbadout");
  // The text begins with the four letters that mark a binary glTF, so a check of those alone would
  // let it through; the bytes after them make no valid header.
  writeModelBundle(src, "m/broken.glb", bytesOf("glTF but not really"));
  try {
    BundlePacker::pack(src.path.string(), out.path.string(), {});
    ADD_FAILURE() << "packed";
  } catch (const engine::BundleError& e) {
    EXPECT_NE(std::string(e.what()).find("broken.glb"), std::string::npos) << e.what();
  }
  // The refusal must come before output: no bundle file may be left behind for a later load to
  // pick up.
  EXPECT_FALSE(std::filesystem::exists(out.path / "models.ab"));
}

// Guards against the checked-in demo model turning its faces inward: stored normals agree with its winding.
TEST(GltfImport, DemoCrateFacesOutward) {
  // Read from the source tree rather than from a bundle, so the test needs the checkout at the
  // path compiled into `VM_SOURCE_DIR`.
  const engine::Bytes bytes =
      engine::packfiles::read(std::string(VM_SOURCE_DIR) + "/content/demo/assets/models/crate.gltf");
  engine::Mesh crate = GltfModel::readMesh(bytes, "\"crate.gltf\"", "crate");
  ASSERT_EQ(crate.subMeshCount(), 2);
  // Four vertices for each of six faces instead of eight shared corners, which lets a corner carry
  // a different normal per face. Two triangles a face give the 12 below.
  EXPECT_EQ(crate.vertexCount(), 24);
  EXPECT_EQ(crate.triangleCount(), 12);
  // The normals are recalculated on a copy, because the stored ones are needed for the comparison.
  engine::Mesh made = crate;
  made.RecalculateNormals();
  ASSERT_EQ(made.normals.size(), crate.normals.size());
  for (std::size_t i = 0; i < crate.normals.size(); ++i) {
    const auto& a = crate.normals[i];
    const auto& b = made.normals[i];
    // For unit normals the dot product is the cosine of the angle between them: above 0.99 means
    // within about 8 degrees, and a face turned inward would give about -1.
    EXPECT_GT(a.x * b.x + a.y * b.y + a.z * b.z, 0.99f) << "vertex " << i;
  }
}

// Guards against cut or corrupted model bytes escaping as a crash or as an error other than BundleError.
TEST(GltfImport, CorruptedModelsAreReadOrRefusedCleanly) {
  GltfQuad q;
  q.png = makePng(2, 2);
  for (const bool binary : {true, false}) {
    const engine::Bytes good = gltfQuad(q, binary);
    std::vector<engine::Bytes> inputs;
    // Cut copies, from empty up to just short of the whole model. The step widths sample the
    // lengths instead of trying each one.
    for (std::size_t n = 0; n < good.size(); n += binary ? 3 : 41) inputs.emplace_back(good.begin(), good.begin() + n);
    // Full-length copies with one byte changed: all its bits flipped, just the lowest, or just the
    // highest. A binary model of 1000 bytes would give 334 cuts and 1500 of these.
    for (std::size_t i = 0; i < good.size(); i += binary ? 2 : 29)
      for (std::uint8_t x : {std::uint8_t{0xff}, std::uint8_t{0x01}, std::uint8_t{0x80}}) {
        inputs.push_back(good);
        inputs.back()[i] ^= x;
      }
    for (const auto& in : inputs) {
      try {
        // Being accepted is a valid outcome too, since a flipped bit may merely move a vertex or
        // alter a name. `read` is used instead of `readMesh` so that more than the mesh gets
        // decoded.
        GltfModel::read(in, "\"x\"", "x");
      } catch (const engine::BundleError&) {
      } catch (const std::exception& e) {
        // Handlers are tried in order, so `BundleError` has to be caught first; what arrives here
        // is some other exception, and that is the failure looked for.
        ADD_FAILURE() << "escaped as " << e.what();
      }
    }
  }
}

// Guards against a model decoded on the asset worker racing the main thread or arriving empty.
TEST(GltfImportThreaded, ModelMeshLoadsAsynchronously) {
  UnloadAll cleanup;
  engine::Engine e;
  ScratchDir dir("gltfasync");
  // The bundle is assembled directly, without the packer, with whole glTF files stored as mesh
  // assets. Turning them into meshes is thus left to loading.
  engine::packfiles::write(
      dir.path / "m.ab",
      bundleBytes("m.ab", {{"Assets/T/a.glb", engine::AssetType::Mesh, gltfQuad(GltfQuad{}, true), {}},
                           {"Assets/T/b.gltf", engine::AssetType::Mesh, gltfQuad(GltfQuad{}, false), {}}}));
  AssetBundle* b = AssetBundle::LoadFromFile(dir.file("m.ab"));
  ASSERT_NE(b, nullptr);
  // Both requests are made before the engine is stepped, so the binary and the text model can be
  // under way together.
  auto ra = b->LoadAssetAsync("Assets/T/a.glb");
  auto rb = b->LoadAssetAsync("Assets/T/b.gltf");
  ASSERT_TRUE(stepUntilDone(e, ra));
  ASSERT_TRUE(stepUntilDone(e, rb));
  ASSERT_NE(ra->asset<engine::Mesh>(), nullptr);
  ASSERT_NE(rb->asset<engine::Mesh>(), nullptr);
  EXPECT_EQ(ra->asset<engine::Mesh>()->triangleCount(), 2);
  EXPECT_EQ(rb->asset<engine::Mesh>()->vertexCount(), 4);
  // A later synchronous load must hand back the object the asynchronous one made, not decode a
  // second mesh.
  EXPECT_EQ(b->LoadAsset("Assets/T/a.glb"), ra->asset());
}

namespace {

// Packs the skinned test figure and opens its bundle on construction. `bundle` stays null if
// opening fails, so a test must check it before use, and the struct does not release it. `kName`
// has to match the path written in the constructor.
struct PackedFigure {
  ScratchDir src{"figure"}, out{"figureout"};
  AssetBundle* bundle = nullptr;
  static constexpr const char* kName = "Assets/Game/models/figure.gltf";
  PackedFigure() {
    writeModelBundle(src, "models/figure.gltf", gltfFigure());
    BundlePacker::pack(src.path.string(), out.path.string(), {});
    bundle = AssetBundle::LoadFromFile(out.file("models.ab"));
  }
};

}  // namespace

// Guards against the model's node transforms, skin bindings and clips not reaching its template: each object's
// local transform is its node's, mirrored into the engine's space, and the skinned node's bones are its joints.
TEST(GltfImport, TemplateHoldsTheNodeTransformsBonesAndClips) {
  UnloadAll cleanup;
  engine::Engine eng;
  PackedFigure f;
  ASSERT_NE(f.bundle, nullptr);
  const std::string name = PackedFigure::kName;
  auto* prefab = f.bundle->LoadAsset<engine::Prefab>(name + "#prefab");
  ASSERT_NE(prefab, nullptr);
  engine::GameObject* root = prefab->Instantiate();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name(), "Figure(Clone)");
  engine::Transform* t = root->transform();
  // Half of the figure's 30 degree turn, as a quaternion needs: about 0.2588 and 0.9659.
  const float s15 = std::sin(15.0f * 3.14159265f / 180), c15 = std::cos(15.0f * 3.14159265f / 180);
  const float s45 = std::sqrt(0.5f);
  // Expected local values in engine space. Mirroring x negates the x position and the y and z
  // parts of a rotation, while a turn about x itself and the scale stay as they were. That is why
  // Marker keeps +s45 but the figure's turn becomes -s15.
  struct Case {
    const char* path;
    engine::Vector3 position;
    engine::Quaternion rotation;
    engine::Vector3 scale;
  } cases[] = {
      {"", {-1, 2, 3}, {0, -s15, 0, c15}, {1, 1, 1}},  // translation and rotation mirrored in x
      {"Root", {0, 0, 0}, {0, 0, 0, 1}, {1, 1, 1}},
      {"Root/Arm", {0, 1, 0}, {0, 0, 0, 1}, {1, 1, 1}},
      {"Body", {0, 0, 0}, {0, 0, 0, 1}, {3, 3, 3}},
      {"Marker", {-0.5f, 0, 0}, {s45, 0, 0, s45}, {1, 1, 1}},  // from its matrix
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // An empty path stands for the instance's root, which is used directly instead of being
    // searched for.
    engine::Transform* n = *c.path ? t->Find(c.path) : t;
    ASSERT_NE(n, nullptr);
    const auto p = n->localPosition();
    const auto q = n->localRotation();
    const auto sc = n->localScale();
    EXPECT_NEAR(p.x, c.position.x, 1e-5f);
    EXPECT_NEAR(p.y, c.position.y, 1e-5f);
    EXPECT_NEAR(p.z, c.position.z, 1e-5f);
    // q and -q are the same rotation, so the absolute dot product is compared with 1 rather than
    // the components one by one.
    EXPECT_NEAR(std::fabs(q.x * c.rotation.x + q.y * c.rotation.y + q.z * c.rotation.z + q.w * c.rotation.w), 1.0f,
                1e-5f);
    EXPECT_NEAR(sc.x, c.scale.x, 1e-5f);
    EXPECT_NEAR(sc.y, c.scale.y, 1e-5f);
  }
  // `Find` can be dereferenced here because the loop above has already asserted that "Body"
  // exists.
  auto* skin = t->Find("Body")->gameObject()->GetComponent<engine::SkinnedMeshRenderer>();
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->sharedMesh(), f.bundle->LoadAsset<engine::Mesh>(name));
  // The order must be that of the skin's joints, nodes 1 and 2, because the vertices refer to
  // bones by their position in this list.
  EXPECT_EQ(skin->bones(), (std::vector<engine::Transform*>{t->Find("Root"), t->Find("Root/Arm")}));
  EXPECT_EQ(skin->rootBone(), t->Find("Root"));
  ASSERT_EQ(skin->sharedMaterials().size(), 1u);
  EXPECT_EQ(skin->sharedMaterial(), f.bundle->LoadAsset<engine::Material>(name + "#material0"));
  auto* anim = root->GetComponent<engine::SkeletonAnimation>();
  ASSERT_NE(anim, nullptr);
  ASSERT_NE(anim->FindClip("bend"), nullptr);
  ASSERT_NE(anim->FindClip("still"), nullptr);
  // The clip's event came from the animation's extras.
  const auto& events = anim->FindClip("bend")->events;
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].functionName, "Swing");
  EXPECT_EQ(events[0].intParameter, 2);
  EXPECT_FLOAT_EQ(events[0].floatParameter, 0.25f);
  EXPECT_EQ(events[0].stringParameter, "up");
  EXPECT_FLOAT_EQ(events[0].time, 0.5f);
  // A malformed event refuses the model.
  const engine::Bytes good = gltfFigure();
  // In turn: no function name, a negative time, a fraction for the integer parameter, and a single
  // object where a list belongs.
  for (const char* bad : {R"([{"time": 0.5}])", R"([{"time": -1, "functionName": "F"}])",
                          R"([{"functionName": "F", "intParameter": 0.5}])", R"({"time": 1})"}) {
    SCOPED_TRACE(bad);
    auto doc = nlohmann::json::parse(good.begin(), good.end());
    // Only the events are replaced in a freshly parsed good figure, so nothing else can account
    // for the refusal.
    doc["animations"][0]["extras"]["events"] = nlohmann::json::parse(bad);
    const std::string text = doc.dump();
    EXPECT_THROW(GltfModel::read(engine::Bytes(text.begin(), text.end()), "\"figure.gltf\"", "figure"),
                 engine::BundleError);
  }
  // Its curves pose the bone objects of the instance.
  anim->AnimationState()->SetAnimation(0, "bend", false);
  // One second is the whole length of "bend", so the arm should have reached its last key.
  anim->Advance(1.0f);
  // The transform reports the angle as 270, whereas an imported curve would hold the same turn as
  // -90.
  EXPECT_NEAR(t->Find("Root/Arm")->localEulerAngles().z, 270.0f, 1e-3f);  // +90 about glTF z, mirrored
}
