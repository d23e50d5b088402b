// Scene and template descriptions: any text either parses, checks and builds, or fails with
// BundleError; never a crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/assets/BundleError.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/DescriptionBuilder.h"
#include "engine/assets/ObjectDescription.h"

namespace {

// Reads every kind of field, so the setters' checks are reached too.
class Probe : public engine::Behaviour {};

void registerProbe() {
  engine::ComponentRegistry::Register(
      "Probe", [] { return std::make_unique<Probe>(); },
      [](engine::Component&, const engine::ComponentFields& f) {
        f.getFloat("f");
        f.getInt("i");
        f.getBool("b");
        f.getString("s");
        f.getVector3("v");
        f.getColor("c");
        f.object("o");
        f.objects("os");
        f.asset("a");
      });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    engine::Log::setSink([](engine::LogType, std::string_view) {});
    registerProbe();
    return true;
  }();
  (void)once;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  engine::Engine e;
  auto noAssets = [](const std::string&) -> engine::Object* { return nullptr; };
  for (auto kind : {engine::ObjectDescription::Kind::Scene, engine::ObjectDescription::Kind::Template}) {
    try {
      auto desc = engine::ObjectDescription::parse(text, "fuzz.json", kind);
      desc.assetReferences();
      desc.check([](const std::string&) { return false; });
      engine::DescriptionBuilder::build(desc, nullptr, nullptr, noAssets);
    } catch (const engine::BundleError&) {
    }
  }
  return 0;
}
