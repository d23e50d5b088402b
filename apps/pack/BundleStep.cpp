// The bundle steps: asset bundles with their manifest from a content folder's
// "bundles.json", and Lua sources as Lua bundles with their file map.
#include <iostream>
#include <memory>
#include <string>

#include "Steps.h"
#include "engine/assets/pack/BundlePacker.h"
#include "engine/assets/pack/LuaBundlePacker.h"
#include "framework/luaapi/LuaApi.h"
#include "luabind/State.h"

namespace vastmoor::pack {
namespace {

struct BundleOptions {
  std::string content;
  std::string out;
  bool hash = false;
};

struct LuaBundleOptions {
  std::string lua;
  std::string out;
  std::size_t perBundle = 0;
};

void say(const std::string& line) { std::cout << "pack: " << line << std::endl; }

// The component types scenes and templates may name are those the client registers while
// it opens its Lua API; opening the same API here fills the same registry.
void registerClientComponentTypes() {
  static const bool done = [] {
    luabind::State state;
    vastmoor::OpenLuaApi(state);
    return true;
  }();
  (void)done;
}

void runBundles(const BundleOptions& o) {
  try {
    engine::BundlePacker::Options opts;
    opts.hash = o.hash;
    opts.progress = say;
    registerClientComponentTypes();
    auto r = engine::BundlePacker::pack(o.content, o.out, opts);
    say(std::to_string(r.bundles.size()) + " bundles, " + std::to_string(r.assets) + " assets, " +
        std::to_string(r.bytes) + " bytes" + (o.hash ? ", hashed names" : ""));
  } catch (const engine::BundleError& e) {
    throw PackError(e.what());
  }
}

void runLuaBundles(const LuaBundleOptions& o) {
  try {
    auto r = engine::LuaBundlePacker::pack(o.lua, o.out, o.perBundle, say);
    say(std::to_string(r.bundles.size()) + " lua bundles, " + std::to_string(r.files) + " lua files, " +
        std::to_string(r.bytes) + " bytes");
  } catch (const engine::BundleError& e) {
    throw PackError(e.what());
  }
}

}  // namespace

void addBundleSteps(CLI::App& app) {
  auto o = std::make_shared<BundleOptions>();
  auto* cmd = app.add_subcommand("bundles", "Write the asset bundles that a content folder's bundles.json describes");
  cmd->add_option("CONTENT_DIR", o->content, "Folder holding bundles.json and the assets")->required();
  cmd->add_option("OUT_DIR", o->out, "Folder for the bundle files and the manifest bundle AssetBundles")->required();
  cmd->add_flag("--hash", o->hash, "Name each bundle file stem_<md5 of its content>.ab");
  cmd->callback([o] { runBundles(*o); });

  auto l = std::make_shared<LuaBundleOptions>();
  auto* lua = app.add_subcommand("luabundles", "Pack .lua files as text assets into Lua bundles with LuaFileMap.txt");
  lua->add_option("LUA_DIR", l->lua, "Folder of Lua sources")->required();
  lua->add_option("OUT_DIR", l->out, "Folder for lua/all.ab and the other Lua bundles")->required();
  lua->add_option("--per-bundle", l->perBundle, "Lua files per bundle (0, the default: all in lua/all.ab)");
  lua->callback([l] { runLuaBundles(*l); });
}

}  // namespace vastmoor::pack
