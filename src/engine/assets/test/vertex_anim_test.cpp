/*
 * Checks vertex animation from the stored bytes up to packed bundles. The first test damages an
 * encoded texture and expects each copy to be refused; the second bakes the soldier model and
 * compares vertices with rotations worked out by hand; the third runs the packer over scratch
 * directories and loads what it wrote. A frame is a row of positions followed by a row of normals,
 * with one column per vertex, and clips share one frame axis.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/GltfModel.h"
#include "engine/assets/Material.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/VertexAnimTexture.h"
#include "engine/assets/pack/BundlePacker.h"
#include "engine/assets/pack/PackFiles.h"
#include "engine/assets/pack/VertexAnimBaker.h"
#include "engine/assets/test/assets_test_support.h"
#include "engine/test/core_test_support.h"

using engine::Bytes;
using engine::AssetBundle;
using engine::VertexAnimTexture;
using namespace assetstest;

namespace {

// VM_SOURCE_DIR has to be defined by the build, and the demo content must be there at run time.
Bytes soldier() {
  return engine::packfiles::read(std::string(VM_SOURCE_DIR) + "/content/demo/assets/models/soldier.gltf");
}

void put32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }

// Name in the clip table, animation in the model, loop flag. The order fixes which frames each
// clip gets.
const std::vector<engine::vatbake::ClipRequest> kClips = {
    {"soldier_a_idle", "idle", true}, {"soldier_a_walk", "walk", true}, {"soldier_a_attack", "attack", false}};

}  // namespace

// A stored texture must come back exactly, and any malformed one must be refused by name, not read.
TEST(VertexAnimTexture, StoredFormRoundTripsAndRefusesMalformedBytes) {
  // 3 vertices by 2 frames by 8 floats, four for position and four for normal. The values run from
  // -3 to 20.5 in steps of 0.5, which floats hold exactly, so comparing the vectors shows any
  // misplaced one.
  std::vector<float> texels(3 * 2 * 8);
  for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<float>(i) * 0.5f - 3.0f;
  const VertexAnimTexture t("t", 3, 2, 30.0f, texels);
  const Bytes good = t.encode();
  const VertexAnimTexture back = VertexAnimTexture::decode("t", good, "\"f\"");
  EXPECT_EQ(back.vertexCount(), 3);
  EXPECT_EQ(back.frameCount(), 2);
  EXPECT_EQ(back.width(), 3);
  EXPECT_EQ(back.height(), 4);
  EXPECT_FLOAT_EQ(back.frameRate(), 30.0f);
  EXPECT_EQ(back.texels(), texels);
  float n[3];
  back.normal(1, 2, n);
  // Frame 1 has its normals in row 1 * 2 + 1 = 3, so vertex 2 starts at float (3 * 3 + 2) * 4 =
  // 44, whose value is 19.
  EXPECT_FLOAT_EQ(n[0], texels[(3 * 3 + 2) * 4]);

  const float nan = std::nanf(""), zero = 0.0f, big = 5000.0f;
  // The edits aim at fixed offsets: version at byte 4, vertex count at 8, frame count at 12, frame
  // rate at 16 and a texel value at 24. With both counts at 0xffffffff the byte size would not fit
  // 64 bits, so the counts themselves must be refused.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
    const char* expect;
  } cases[] = {
      {"empty", [](Bytes& b) { b.clear(); }, "no \"VMVA\" header"},
      {"magic", [](Bytes& b) { b[0] = 'X'; }, "no \"VMVA\" header"},
      {"version", [](Bytes& b) { put32(b, 4, 2); }, "version 2"},
      {"no vertices", [](Bytes& b) { put32(b, 8, 0); }, "0 vertices"},
      {"too many vertices", [](Bytes& b) { put32(b, 8, 9000); }, "9000 vertices"},
      {"no frames", [](Bytes& b) { put32(b, 12, 0); }, "0 frames"},
      {"huge counts", [](Bytes& b) { put32(b, 8, 0xffffffffu), put32(b, 12, 0xffffffffu); }, "vertices"},
      {"nan rate", [&](Bytes& b) { std::memcpy(&b[16], &nan, 4); }, "frame rate"},
      {"zero rate", [&](Bytes& b) { std::memcpy(&b[16], &zero, 4); }, "frame rate"},
      {"fast rate", [&](Bytes& b) { std::memcpy(&b[16], &big, 4); }, "frame rate"},
      {"short", [](Bytes& b) { b.pop_back(); }, "bytes where its counts need"},
      {"long", [](Bytes& b) { b.push_back(0); }, "bytes where its counts need"},
      {"nan value", [&](Bytes& b) { std::memcpy(&b[24], &nan, 4); }, "not finite"},
  };
  for (const auto& c : cases) {
    Bytes b = good;
    c.edit(b);
    try {
      VertexAnimTexture::decode("t", b, "\"f.vat\"");
      ADD_FAILURE() << c.what << ": read";
    } catch (const engine::BundleError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find(c.expect), std::string::npos) << c.what << ": " << m;
      EXPECT_NE(m.find("\"f.vat\""), std::string::npos) << c.what << ": " << m;
    }
  }
}

// The bake must pose each vertex by its bone at the sampled time (not the bind pose), with the clips
// end to end on one axis so that no clip's frames read its neighbour's.
TEST(VertexAnimBaker, PosesVerticesByTheirBonesAtEachClipTime) {
  std::vector<engine::vatbake::ClipRange> ranges;
  const VertexAnimTexture t = engine::vatbake::bake(soldier(), "\"soldier.gltf\"", "s", kClips, 30.0f, ranges);
  ASSERT_EQ(ranges.size(), 3u);
  // idle 1 s: frames 0..30; walk 1 s: frames 31..61; attack 0.8 s: frames 62..86.
  EXPECT_FLOAT_EQ(ranges[0].start, 0.0f);
  // The end is the time of the last frame, not of the one after it: 1 s at 30 per second gives 31
  // frames, 0 to 30, and 30 / 30 = 1.
  EXPECT_FLOAT_EQ(ranges[0].end, 1.0f);
  EXPECT_FLOAT_EQ(ranges[1].start, 31.0f / 30.0f);
  EXPECT_NEAR(ranges[1].end, 61.0f / 30.0f, 1e-5);
  EXPECT_FLOAT_EQ(ranges[2].start, 62.0f / 30.0f);
  EXPECT_FALSE(ranges[2].loop);
  // 31 + 31 + 25, as 0.8 s holds 24 steps and so 25 frames.
  EXPECT_EQ(t.frameCount(), 87);
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(engine::vatbake::clipTable(ranges).rfind("soldier_a_idle|0|1|True\nsoldier_a_walk|1.0333333|", 0), 0u);

  // foot is found in this mesh and then used in the texture, so the texture's columns must follow
  // the mesh's vertex order.
  const engine::GltfModel m = engine::GltfModel::read(soldier(), "s", "s");
  const engine::Mesh& mesh = m.meshes[0];
  ASSERT_EQ(t.vertexCount(), mesh.vertexCount());
  // A left-leg vertex (bone 1) at the foot: glTF (0.2, 0, 0.09), the engine's x mirrored.
  int foot = -1;
  // Several vertices may share this corner; the last match wins, and their positions are the same.
  for (int v = 0; v < mesh.vertexCount(); ++v) {
    const auto& p = mesh.vertices[static_cast<std::size_t>(v)];
    if (mesh.boneWeights[static_cast<std::size_t>(v)].boneIndex[0] == 1 && std::fabs(p.x + 0.2f) < 1e-5f &&
        std::fabs(p.y) < 1e-5f && std::fabs(p.z - 0.09f) < 1e-5f)
      foot = v;
  }
  ASSERT_GE(foot, 0);
  float p[3];
  // Idle frame 0 is the bind pose for the legs.
  t.position(0, foot, p);
  EXPECT_NEAR(p[0], -0.2f, 1e-5);
  EXPECT_NEAR(p[1], 0.0f, 1e-5);
  EXPECT_NEAR(p[2], 0.09f, 1e-5);
  // Walk frame 0: the left leg turned 35 degrees about x at the hip (0.12, 0.5, 0).
  const float a = 35.0f * 3.14159265f / 180.0f, y = -0.5f, z = 0.09f;
  // The foot lies at y -0.5 and z 0.09 from the hip. Turned about x, it comes to y = 0.5 - 0.4096
  // - 0.0516 = 0.039 and z = -0.2868 + 0.0737 = -0.213, while x stays.
  t.position(31, foot, p);
  EXPECT_NEAR(p[0], -0.2f, 1e-4);
  EXPECT_NEAR(p[1], 0.5f + y * std::cos(a) - z * std::sin(a), 1e-4);
  EXPECT_NEAR(p[2], y * std::sin(a) + z * std::cos(a), 1e-4);
  // Halfway through the walk it has swung to -35 degrees; the normal of a turned face turns with it.
  t.position(31 + 15, foot, p);
  // With the angle negated only the sine terms change sign, giving 0.142 and 0.361.
  EXPECT_NEAR(p[1], 0.5f + y * std::cos(a) + z * std::sin(a), 1e-4);
  EXPECT_NEAR(p[2], -y * std::sin(a) + z * std::cos(a), 1e-4);
  float n0[3], n1[3];
  t.normal(0, foot, n0);
  t.normal(31, foot, n1);
  EXPECT_NEAR(n0[0] * n0[0] + n0[1] * n0[1] + n0[2] * n0[2], 1.0f, 1e-4);
  EXPECT_NEAR(n1[0] * n1[0] + n1[1] * n1[1] + n1[2] * n1[2], 1.0f, 1e-4);
  // A turn about x leaves the normal's x alone, so the change is sought in y and z; a normal left
  // in the bind pose would give 0.
  EXPECT_GT(std::fabs(n0[1] - n1[1]) + std::fabs(n0[2] - n1[2]), 0.1f);
}

// A bake the packer cannot do must stop it with the reason, and a good one must write the texture,
// the unit material and the clip table (into the bundle the item names).
TEST(VertexAnimBaker, PackerBakesIntoBundlesAndRefusesBadItems) {
  // bake is the JSON object of one bake item, spliced into the bundles.json below; expect is part
  // of the reason given.
  struct Case {
    const char* what;
    const char* bake;
    const char* expect;
  } cases[] = {
      {"no model", R"({"clips": [{"name": "a_b_c", "clip": "walk"}]})", "\"model\""},
      {"missing model", R"({"model": "m/none.gltf", "clips": [{"name": "a_b_c", "clip": "walk"}]})", "no file"},
      {"no clips", R"({"model": "m/soldier.gltf", "clips": []})", "\"clips\""},
      {"unknown clip", R"({"model": "m/soldier.gltf", "clips": [{"name": "a_b_c", "clip": "run"}]})",
       "no animation \"run\""},
      {"bad loop", R"({"model": "m/soldier.gltf", "clips": [{"name": "a_b_c", "clip": "walk", "loop": 1}]})",
       "each clip"},
      {"bar in name", R"({"model": "m/soldier.gltf", "clips": [{"name": "a|b", "clip": "walk"}]})", "'|'"},
      {"rate", R"({"model": "m/soldier.gltf", "fps": 0, "clips": [{"name": "a_b_c", "clip": "walk"}]})",
       "frame rate"},
      {"unskinned", R"({"model": "m/crate.gltf", "clips": [{"name": "a_b_c", "clip": "walk"}]})", "no skin"},
      {"table bundle", R"({"model": "m/soldier.gltf", "tableBundle": "nowhere.ab", "clips": [{"name": "a_b_c", "clip": "walk"}]})",
       "not listed"},
  };
  const Bytes crate =
      engine::packfiles::read(std::string(VM_SOURCE_DIR) + "/content/demo/assets/models/crate.gltf");
  for (const auto& c : cases) {
    ScratchDir src("bakebad"), out("bakebadout");
    // Both models are present in every case, so "no file" can come only from the name m/none.gltf.
    engine::packfiles::write(src.path / "m/soldier.gltf", soldier());
    engine::packfiles::write(src.path / "m/crate.gltf", crate);
    src.write("bundles.json", std::string(R"({"format": 1, "bundles": [{"name": "x.ab", "assets": [{"bake": )") +
                                  c.bake + "}]}]}");
    try {
      engine::BundlePacker::pack(src.path.string(), out.path.string(), {});
      ADD_FAILURE() << c.what << ": packed";
    } catch (const engine::BundleError& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << c.what << ": " << e.what();
    }
  }

  UnloadAll cleanup;
  ScratchDir src("bake"), out("bakeout");
  engine::packfiles::write(src.path / "m/soldier.gltf", soldier());
  // anmconfig.ab lists no assets of its own: its table comes from the bake item in the other
  // bundle, through tableBundle. It has to be listed all the same, as the "nowhere.ab" case above
  // shows.
  src.write("bundles.json", R"({"format": 1, "bundles": [
    {"name": "model/soldier.ab", "assets": ["m/soldier.gltf", {"bake": {"model": "m/soldier.gltf", "fps": 20,
      "table": "Assets/Game/Model/soldier_a.txt", "tableBundle": "model/anmconfig.ab",
      "clips": [{"name": "soldier_a_idle", "clip": "idle", "loop": true}, {"name": "soldier_a_attack", "clip": "attack", "loop": false}]}}]},
    {"name": "model/anmconfig.ab", "assets": []}]})");
  engine::BundlePacker::pack(src.path.string(), out.path.string(), {});
  AssetBundle* model = AssetBundle::LoadFromFile(out.file("model/soldier.ab"));
  AssetBundle* table = AssetBundle::LoadFromFile(out.file("model/anmconfig.ab"));
  ASSERT_TRUE(model && table);
  // Baked assets take the model's asset path plus a suffix, "#vat" for the texture and "#unit" for
  // the material.
  auto* tex = model->LoadAsset<VertexAnimTexture>("Assets/Game/m/soldier.gltf#vat");
  ASSERT_TRUE(tex);
  EXPECT_FLOAT_EQ(tex->frameRate(), 20.0f);
  // At 20 per second idle takes 20 + 1 frames and attack 16 + 1.
  EXPECT_EQ(tex->frameCount(), 21 + 17);
  auto* mat = model->LoadAsset<engine::Material>("Assets/Game/m/soldier.gltf#unit");
  ASSERT_TRUE(mat);
  EXPECT_EQ(mat->shader(), "Custom/Unit");
  // The very object loaded above, not an equal copy.
  EXPECT_EQ(mat->GetTexture("_AnimTex"), tex);
  EXPECT_FLOAT_EQ(mat->GetFloat("_AnimFps"), 20.0f);
  auto* text = table->LoadAsset<engine::TextAsset>("Assets/Game/Model/soldier_a.txt");
  ASSERT_TRUE(text);
  // Attack starts at frame 21, 21 / 20 = 1.05, and ends at frame 37, 37 / 20 = 1.85.
  EXPECT_EQ(std::string(text->view()), "soldier_a_idle|0|1|True\nsoldier_a_attack|1.05|1.85|False\n");
}
