/*
 * Packs a small asset tree into bundles on disk, loads them back and checks that a controller
 * still reaches its clips across the bundle boundary. It then packs two faulty controllers and
 * expects an error that names the file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/AnimatorController.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/pack/BundlePacker.h"
#include "engine/assets/test/assets_test_support.h"

using namespace assetstest;
using engine::AssetBundle;
using engine::BundlePacker;

namespace {

// The clip paths begin with Assets/Game/, the prefix under which the files written to the source
// directory are addressed. No defaultState is given, which the last check of the round trip relies
// on.
const char* kController = R"({"parameters": {"State": 1}, "states": [
  {"name": "idle", "clip": {"$asset": "Assets/Game/clips/idle.anim.json"}},
  {"name": "attack", "clip": {"$asset": "Assets/Game/clips/attack.anim.json"}}],
  "transitions": [{"from": "idle", "to": "attack", "conditions": [{"parameter": "State", "mode": "Equals", "threshold": 3001}]}]})";

// Guards against controllers packing as plain text, their clips not becoming bundle dependencies, or the
// loaded controller not finding its clips among the loaded bundles.
TEST(AnimatorControllerPack, ControllerBundlesDependOnTheirClips) {
  UnloadAll cleanup;
  ScratchDir src("ctl"), out("ctlout");
  src.write("clips/idle.anim.json", R"({"name": "unit_idle", "length": 1, "wrapMode": "Loop"})");
  src.write("clips/attack.anim.json", R"({"name": "unit_attack", "length": 0.5})");
  src.write("units/unit.controller.json", kController);
  src.write("bundles.json", R"({"format": 1, "bundles": [
    {"name": "units.ab", "assets": ["units/*"]}, {"name": "clips.ab", "assets": ["clips/*"]}]})");
  BundlePacker::pack(src.path.string(), out.path.string(), {});
  AssetBundle* clips = AssetBundle::LoadFromFile(out.file("clips.ab"));
  AssetBundle* units = AssetBundle::LoadFromFile(out.file("units.ab"));
  ASSERT_NE(units, nullptr);
  ASSERT_NE(clips, nullptr);
  // Comparing the whole list also catches a duplicate or unrelated dependency.
  EXPECT_EQ(units->toc().dependencies, std::vector<std::string>{"clips.ab"});
  auto* c = units->LoadAsset<engine::AnimatorController>("Assets/Game/units/unit.controller.json");
  ASSERT_NE(c, nullptr);
  // This must be an ASSERT, since the next line indexes the second clip.
  ASSERT_EQ(c->animationClips().size(), 2u);
  // The file is called attack, so unit_attack can only have come from the clip's own JSON.
  EXPECT_EQ(c->animationClips()[1]->name(), "unit_attack");
  // With no default named, the first listed state is taken.
  EXPECT_EQ(c->defaultState, "idle");

  // A controller naming a clip no bundle holds, or a broken one, stops the packer naming the file.
  for (const char* bad : {R"({"states": [{"name": "a", "clip": {"$asset": "Assets/Game/none.anim.json"}}]})",
                          R"({"states": [{"name": "a"}], "defaultState": "b"})"}) {
    // New directories for each case keep one case's files out of the next.
    ScratchDir s2("ctlbad"), o2("ctlbadout");
    s2.write("u/x.controller.json", bad);
    s2.write("bundles.json", R"({"format": 1, "bundles": [{"name": "u.ab", "assets": ["u/*"]}]})");
    try {
      BundlePacker::pack(s2.path.string(), o2.path.string(), {});
      // Reached only if packing succeeded. The failure is not fatal, so the other case still runs.
      ADD_FAILURE() << "packed " << bad;
    } catch (const engine::BundleError& e) {
      EXPECT_NE(std::string(e.what()).find("x.controller.json"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
