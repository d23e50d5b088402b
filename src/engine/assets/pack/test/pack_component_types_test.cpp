/*
 * Packs one small scene or template per case and checks whether the packer accepts it or refuses
 * it with the right message. Component types are looked up in ComponentRegistry, so one type is
 * registered for the test and the other names count as unknown, including "known", which differs
 * only in case.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/Component.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/pack/BundlePacker.h"
#include "engine/assets/test/assets_test_support.h"

using assetstest::ScratchDir;
using engine::BundlePacker;

namespace {

class Known : public engine::Behaviour {};

// Ties the registration to a scope, so it is removed even if the test leaves early and later tests
// do not see the type.
struct RegisterKnown {
  RegisterKnown() {
    engine::ComponentRegistry::Register("Known", [] { return std::make_unique<Known>(); });
  }
  ~RegisterKnown() { engine::ComponentRegistry::Unregister("Known"); }
};

// Guards against scenes and templates naming a component type the client lacks being packed
// without complaint (the client then refuses the scene at load).
TEST(BundlePackerComponents, UnknownTypesAreRefusedWithFileAndType) {
  // Has to outlive the loop, since each pack call needs the type to be registered.
  RegisterKnown known;
  struct Case {
    const char* what;
    const char* file;
    const char* text;
    const char* expect;  // empty: packs
  } cases[] = {
      {"scene, known", "s/1001.scene.json",
       R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Known"}]}]})", ""},
      {"scene root", "s/1001.scene.json",
       R"({"format": 1, "objects": [{"name": "A", "components": [{"type": "Known"}, {"type": "Ghost"}]}]})",
       R"(1001.scene.json": unknown component type "Ghost" on "A" (the client knows: )"},
      {"scene child", "s/2001.scene.json",
       R"({"format": 1, "objects": [{"name": "A", "children": [{"name": "B", "components": [{"type": "Ghost"}]}]}]})",
       R"(2001.scene.json": unknown component type "Ghost" on "B")"},
      {"template", "p/box.prefab.json", R"({"format": 1, "root": {"name": "Box", "components": [{"type": "known"}]}})",
       R"(box.prefab.json": unknown component type "known" on "Box")"},
      {"template, known", "p/box.prefab.json",
       R"({"format": 1, "root": {"name": "Box", "components": [{"type": "Known"}]}})", ""},
      {"dangling object reference", "p/box.prefab.json",
       R"({"format": 1, "root": {"name": "Box", "components": [{"type": "Known", "fields": {"t": {"$ref": 7}}}]}})",
       "dangling reference"},
  };
  for (const auto& c : cases) {
    // Declared first and so destroyed last, after the scratch folders of the same round.
    assetstest::UnloadAll cleanup;
    ScratchDir src("types"), out("typesout");
    src.write(c.file, c.text);
    src.write("bundles.json", R"({"format": 1, "bundles": [{"name": "x.ab", "assets": ["**/*.json"]}]})");
    try {
      BundlePacker::pack(src.path.string(), out.path.string(), {});
      // Getting here means the pack succeeded, which is right only for an empty expectation.
      EXPECT_STREQ(c.expect, "") << c.what << ": packed";
    } catch (const engine::BundleError& e) {
      // Needed on its own: searching for an empty text always succeeds, so the next check would
      // let a wrongly refused case pass.
      EXPECT_NE(std::string(c.expect), "") << c.what << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << c.what << ": " << e.what();
      // The message must also name the source file, not just the problem.
      EXPECT_NE(std::string(e.what()).find(src.file(c.file)), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
