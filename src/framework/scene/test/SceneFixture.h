/*
 * Brings process-wide state (application, settings, stage, input, events and the manager
 * singletons) back to a known start before and after a test, so that tests cannot affect one
 * another. A derived test writes its bundles, names them in a manifest and loads that; the bundle
 * writers here do not touch the manifest. From then on it drives scripts through the Lua state
 * with the inherited chunk helpers.
 */
#pragma once
// Test helper: the bundle fixture with the whole Lua export, the four scene cameras, a clean
// stage and fresh scene singletons; scene and model bundles written at test time.
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Input.h"
#include "engine/Settings.h"
#include "engine/assets/BundleToc.h"
#include "engine/assets/BundleWriter.h"
#include "engine/events/EventSystem.h"
#include "framework/assets/test/BundleFixture.h"
#include "framework/camera/CameraManager.h"
#include "framework/input/TouchManager.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/scene/SceneUIManager.h"
#include "framework/scene/WorldManager.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/LuaChunks.h"
#include "luabind/State.h"
#include "ui/Stage.h"
#include "ui/UIConfig.h"

namespace vastmoor::testing {

class SceneFixture : public BundleFixture, protected LuaChunks {
 protected:
  // The LuaChunks base is constructed before the member lua, so here it can only bind the
  // reference; scripts can run from the constructor body on.
  SceneFixture() : LuaChunks(lua) {
    // Must come first: it resets CameraManager too, and would undo InitCameras if it ran later.
    Clean();
    OpenLuaApi(lua);
    CameraManager::Instance().InitCameras();
    TaskProxy::Instance();
  }
  ~SceneFixture() override {
    // Lets unreferenced script objects release what they hold, such as a BaseObject's key in
    // SceneUIManager, before Clean resets the singletons. Objects still held by globals stay until
    // lua is destroyed, after this body.
    run("collectgarbage()");
    Clean();
  }
  static void Clean() {
    engine::Application::reset();
    engine::Settings::resetCurrent();
    ui::Stage::reset();
    ui::UIConfig::reset();
    engine::Input::resetCurrent();
    engine::EventSystem::current().Reset();
    TouchManager::Instance().ResetForTests();
    CameraManager::Instance().ResetForTests();
    WorldManager::Instance().ResetForTests();
    SceneUIManager::Instance().ResetForTests();
  }

  // A bundle "scenes/" + id + ".ab" holding one scene, loaded by sceneName (the id by default).
  void writeScene(const std::string& id, const std::string& objectsJson = R"([{"name": "Ground"}])",
                  std::string sceneName = {}) const {
    if (sceneName.empty()) sceneName = id;
    engine::BundleToc toc;
    toc.name = "scenes/" + id + ".ab";
    toc.assets.push_back(
        {"Assets/Game/Scenes/" + sceneName + ".scene.json", engine::AssetType::Scene, "e/0", sceneName});
    engine::BundleWriter w(toc);
    // objectsJson is spliced in as it is, so it must be a complete JSON array. The entry name has
    // to match the "e/0" given in the table above.
    w.addEntry("e/0", bytesOf(R"({"format": 1, "objects": )" + objectsJson + "}"));
    writeFile(toc.name, w.toBytes());
  }

  // "model/hero.ab": the template Assets/Game/Model/hero.prefab.json with the clips walk and
  // idle, a mount table and a holder point; "model/plain.ab": a template without clips.
  void writeModels() const {
    // The curve's path must equal the child's name in the template below. Arm goes from x = 0 to x
    // = 1 in one second, so at half time its x is 0.5.
    const std::string walk =
        R"({"name": "walk", "length": 1, "wrapMode": "Loop", "curves": [{"path": "Arm", "property": "position", "keys": [[0, 0, 0, 0], [1, 1, 0, 0]]}]})";
    const std::string idle = R"({"name": "idle", "length": 1, "wrapMode": "Loop"})";
    // With playAutomatically off, a playing clip can only come from the test's own calls. The
    // root's layer 3 and Arm's layer 5 differ so that a test can tell a change of the root from
    // one that spreads to children.
    const std::string hero = R"({"format": 1, "root": {"name": "hero", "layer": 3,
      "components": [
        {"type": "Animation", "fields": {"playAutomatically": false,
          "clips": [{"$asset": "Assets/Game/Anim/walk.anim.json"}, {"$asset": "Assets/Game/Anim/idle.anim.json"}]}},
        {"type": "HolderPoint", "fields": {"holderName": "hand", "index": 2}},
        {"type": "MountData", "fields": {"mountTexts": [{"$asset": "Assets/Game/Model/hero_mount0.txt"}]}}],
      "children": [{"name": "Arm", "layer": 5}]}})";
    const std::string mount = "walk:0:(0,1,0):(0,0,0,1):(1,1,1)\nwalk:0.5:(0,2,0):(0,0,0,1):(1,1,1)";
    writeBundle("model/hero.ab", {{"Assets/Game/Model/hero.prefab.json", engine::AssetType::Prefab, hero},
                                  {"Assets/Game/Anim/walk.anim.json", engine::AssetType::AnimationClip, walk},
                                  {"Assets/Game/Anim/idle.anim.json", engine::AssetType::AnimationClip, idle},
                                  {"Assets/Game/Model/hero_mount0.txt", engine::AssetType::TextAsset, mount}});
    writeBundle("model/plain.ab", {{"Assets/Game/Model/plain.prefab.json", engine::AssetType::Prefab,
                                    R"({"format": 1, "root": {"name": "plain"}})"}});
  }

  luabind::State lua;
};

}  // namespace vastmoor::testing
