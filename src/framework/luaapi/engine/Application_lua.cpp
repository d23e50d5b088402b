// Engine.Application, Screen, SystemInfo, GUIUtility, PlayerPrefs, Resources, SceneManager and
// AsyncOperation, with the RuntimePlatform and SleepTimeout constants.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine/Application.h"
#include "engine/AsyncOperation.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/PlayerPrefs.h"
#include "engine/Resources.h"
#include "framework/luaapi/engine/AsyncValue.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "framework/luaapi/engine/SceneValue.h"
#include "luabind/Module.h"
#include "luabind/State.h"
#include "ui/Stage.h"

namespace vastmoor::exports {
namespace {

using engine::Application;
using engine::RuntimePlatform;

// Empty types that only give each script class a C++ type to be registered under. Their members
// are all static, so no instance is needed.
struct Screen {};
struct SystemInfoApi {};
struct GUIUtility {};
struct SceneManagerApi {};
// The numbers come from Application's own constants, so a value a script assigns to
// Screen.sleepTimeout is one that setSleepTimeout knows.
enum class SleepTimeout : int { NeverSleep = Application::kNeverSleep, SystemSetting = Application::kSystemSetting };

// A built-in text resource, owned by the script that loaded it.
struct TextResource {
  std::string name;
  std::string text;
};

// Called inside the lambdas rather than once at registration, so each script access asks the
// application anew.
Application& app() { return Application::instance(); }

// Finds the running engine's scene manager at the time of the call. Without an engine it throws,
// with where at the front of the text, as in "SceneManager.LoadScene: no engine is running".
// Because the lookup waits for a call, the exports can be registered before an engine exists.
engine::SceneManager& scenes(const char* where) {
  engine::Engine* e = engine::Engine::current();
  if (!e) throw std::runtime_error(std::string(where) + ": no engine is running");
  return e->sceneManager();
}

// Registers the classes about the client and its device. The enum values are taken from the C++
// enum, so a script can compare Application.platform with RuntimePlatform.Android without keeping
// numbers of its own.
void exportApplication(luabind::Scope& ns) {
  ns.enumeration<RuntimePlatform>("RuntimePlatform")
      .doc("The platform numbers Application.platform answers")
      .value("OSXEditor", RuntimePlatform::OSXEditor)
      .doc("macOS editor")
      .value("OSXPlayer", RuntimePlatform::OSXPlayer)
      .doc("macOS player")
      .value("WindowsPlayer", RuntimePlatform::WindowsPlayer)
      .doc("Windows player")
      .value("WindowsEditor", RuntimePlatform::WindowsEditor)
      .doc("Windows editor")
      .value("IPhonePlayer", RuntimePlatform::IPhonePlayer)
      .doc("iOS player")
      .value("Android", RuntimePlatform::Android)
      .doc("Android player")
      .value("LinuxPlayer", RuntimePlatform::LinuxPlayer)
      .doc("Linux player")
      .value("WebGLPlayer", RuntimePlatform::WebGLPlayer)
      .doc("Web player")
      .endEnum();

  // The properties are getters that run on each read, so a script sees a changed focus or frame
  // rate at once. Folders are turned into strings because scripts have no path type. Only
  // targetFrameRate has a setter here; the other properties are read-only.
  ns.beginClass<Application>("Application")
      .doc("Facts about the running client: platform, folders, frame rate, focus, quitting")
      .staticProperty("platform", [] { return app().platform(); })
      .doc("The platform kind, a RuntimePlatform number")
      .staticProperty("isEditor", [] { return app().isEditor(); })
      .doc("Whether the platform is an editor")
      .staticProperty("isMobilePlatform", [] { return app().isMobilePlatform(); })
      .doc("Whether the platform is a phone")
      .staticProperty("isPlaying", [] { return true; })
      .doc("Always true while scripts run")
      .staticProperty("persistentDataPath", [] { return app().persistentDataPath().string(); })
      .doc("The writable folder")
      .staticProperty("dataPath", [] { return app().dataPath().string(); })
      .doc("The packaged data folder")
      .staticProperty("streamingAssetsPath", [] { return app().streamingAssetsPath().string(); })
      .doc("The streaming-assets folder")
      .staticProperty(
          "targetFrameRate", [] { return app().targetFrameRate(); }, [](int fps) { app().setTargetFrameRate(fps); })
      .doc("Frames per second to aim for; below 1 is the default of 30")
      .staticProperty("isFocused", [] { return app().isFocused(); })
      .doc("Whether the client has the focus")
      .function("Quit",
                [](std::optional<int> exitCode) {
                  // Quitting takes two steps. The application is asked first, and a false answer
                  // means a handler refused, so the engine is left running. A missing exit code
                  // counts as 0. Quit(3) asks with 3 and, when that is accepted, goes on to stop
                  // the frame loop.
                  if (!app().quit(exitCode.value_or(0))) return;
                  // The engine may be absent, in which case asking the application was all there
                  // is to do.
                  if (engine::Engine* e = engine::Engine::current()) e->requestQuit();
                })
      .doc("Asks to quit (with an exit code); the frame loop stops unless a handler refuses")
      .params({"exitCode"})
      .endClass();

  ns.enumeration<SleepTimeout>("SleepTimeout")
      .doc("Special values of Screen.sleepTimeout")
      .value("NeverSleep", SleepTimeout::NeverSleep)
      .doc("The screen never dims")
      .value("SystemSetting", SleepTimeout::SystemSetting)
      .doc("The device's own setting")
      .endEnum();

  // SetResolution reports success as a boolean, so a script can tell a refused size from an
  // accepted one. Its third argument may be left out, and its value has no effect on the result.
  ns.beginClass<Screen>("Screen")
      .doc("The screen size and sleep setting")
      .staticProperty("width", [] { return app().screenWidth(); })
      .doc("Width in pixels")
      .staticProperty("height", [] { return app().screenHeight(); })
      .doc("Height in pixels")
      .function("SetResolution",
                [](int width, int height, std::optional<bool>) {
                  // The UI stage lays out and maps touches by the screen size: it follows.
                  if (!app().setScreenSize(width, height)) return false;
                  // Reached only when the application accepted the size, so the two stay in step.
                  // 1280 by 720 sets both, while a width of 0 returns false above and leaves the
                  // stage as it was. Without this line, touches would be mapped by the old size.
                  ui::Stage::inst().SetSize(static_cast<float>(width), static_cast<float>(height));
                  return true;
                })
      .doc("Sets the screen size; sizes below 1 are refused")
      .params({"width", "height", "fullscreen"})
      .staticProperty(
          "sleepTimeout", [] { return app().sleepTimeout(); }, [](int v) { app().setSleepTimeout(v); })
      .doc("Seconds before the screen dims, or a SleepTimeout value")
      .endClass();

  // Most facts come from the application's systemInfo, but supportsGyroscope asks the current
  // input object, and does so on every read.
  ns.beginClass<SystemInfoApi>("SystemInfo")
      .doc("Facts about the device")
      .staticProperty("supportsInstancing", [] { return app().systemInfo().supportsInstancing; })
      .doc("Whether instanced drawing is available")
      .staticProperty("supportsGyroscope", [] { return engine::Input::current().supportsGyroscope(); })
      .doc("Whether the device has a gyroscope")
      .staticProperty("graphicsDeviceName", [] { return app().systemInfo().graphicsDeviceName; })
      .doc("The graphics device")
      .staticProperty("processorFrequency", [] { return app().systemInfo().processorFrequency; })
      .doc("Processor frequency in MHz")
      .staticProperty("processorCount", [] { return app().systemInfo().processorCount; })
      .doc("Number of processors")
      .staticProperty("systemMemorySize", [] { return app().systemInfo().systemMemorySize; })
      .doc("Memory in MB")
      .staticProperty("deviceModel", [] { return app().systemInfo().deviceModel; })
      .doc("The device model")
      .staticProperty("deviceName", [] { return app().systemInfo().deviceName; })
      .doc("The device's name")
      .staticProperty("deviceUniqueIdentifier", [] { return app().systemInfo().deviceUniqueIdentifier; })
      .doc("A stable identifier of the device")
      .staticProperty("operatingSystem", [] { return app().systemInfo().operatingSystem; })
      .doc("The operating system's name and version")
      .endClass();

  // The text is taken by value and moved on, so a long clipboard text is not copied a second time
  // here.
  ns.beginClass<GUIUtility>("GUIUtility")
      .doc("The clipboard")
      .staticProperty(
          "systemCopyBuffer", [] { return app().systemCopyBuffer(); },
          [](std::string text) { app().setSystemCopyBuffer(std::move(text)); })
      .doc("The clipboard text")
      .endClass();
}

void exportStorage(luabind::Scope& ns) {
  using engine::PlayerPrefs;
  // The setters are bound directly, while the three getters are wrapped so that a script may leave
  // the default out. With nothing stored under "level", GetInt("level") gives 0 and
  // GetInt("level", 5) gives 5. A value that is set lasts beyond this run only once Save has
  // written it, so scripts should look at Save's result.
  ns.beginClass<PlayerPrefs>("PlayerPrefs")
      .doc("Stored preferences by key; Save makes changes durable")
      .function("SetInt", &PlayerPrefs::SetInt)
      .doc("Stores an integer")
      .params({"key", "value"})
      .function("GetInt", [](const std::string& key,
                             std::optional<int32_t> d) { return PlayerPrefs::GetInt(key, d.value_or(0)); })
      .doc("The stored integer, or the default (0)")
      .params({"key", "defaultValue"})
      .function("SetFloat", &PlayerPrefs::SetFloat)
      .doc("Stores a float")
      .params({"key", "value"})
      .function("GetFloat", [](const std::string& key,
                               std::optional<float> d) { return PlayerPrefs::GetFloat(key, d.value_or(0)); })
      .doc("The stored float, or the default (0)")
      .params({"key", "defaultValue"})
      .function("SetString", &PlayerPrefs::SetString)
      .doc("Stores a string")
      .params({"key", "value"})
      .function("GetString", [](const std::string& key,
                                std::optional<std::string> d) { return PlayerPrefs::GetString(key, d.value_or("")); })
      .doc("The stored string, or the default (\"\")")
      .params({"key", "defaultValue"})
      .function("HasKey", &PlayerPrefs::HasKey)
      .doc("Whether the key is stored")
      .params({"key"})
      .function("DeleteKey", &PlayerPrefs::DeleteKey)
      .doc("Removes one key")
      .params({"key"})
      .function("DeleteAll", &PlayerPrefs::DeleteAll)
      .doc("Removes every key")
      .function("Save", &PlayerPrefs::Save)
      .doc("Writes the changes to disk; false when that failed")
      .endClass();

  // Load returns this type by value, so the script owns what it gets, and assigning to name or
  // text changes that object alone.
  ns.beginClass<TextResource>("TextResource")
      .doc("A built-in text loaded with Resources.Load")
      .field("name", &TextResource::name)
      .doc("The resource's name")
      .field("text", &TextResource::text)
      .doc("Its text")
      .endClass();
  ns.beginClass<engine::Resources>("Resources")
      .doc("Texts built into the client")
      .function("Load",
                [](const std::string& name) -> std::optional<TextResource> {
                  // A missing text gives nil rather than an error, so scripts have to test the
                  // result before reading text. The name stored is the one the script asked for,
                  // and the text is moved out of t to spare a copy.
                  auto t = engine::Resources::loadText(name);
                  if (!t) return std::nullopt;
                  return TextResource{name, std::move(*t)};
                })
      .doc("The built-in text of that name, or nil")
      .params({"name"})
      .endClass();
}

void exportScenes(luabind::Scope& ns) {
  // A script polls isDone over later frames and then looks at failed, since a load that failed
  // counts as finished too. Waiting for success alone could wait forever.
  ns.beginClass<AsyncOperationValue>("AsyncOperation")
      .doc("Work that finishes over later frames")
      .property("isDone", &AsyncOperationValue::isDone)
      .doc("Whether it has finished")
      .property("progress", &AsyncOperationValue::progress)
      .doc("0 to 1")
      .property("failed", &AsyncOperationValue::failed)
      .doc("Whether it finished without its result (a scene that failed to build)")
      .property("error", &AsyncOperationValue::error)
      .doc("Why it failed, or nil")
      .endClass();
  // Each entry looks the scene manager up again through scenes(), so nothing here holds on to an
  // engine that may be replaced. The text passed in tells the script author which call had no
  // engine.
  ns.beginClass<SceneManagerApi>("SceneManager")
      .doc("The loaded scene and loading by name")
      .function("GetActiveScene", [] { return SceneValue::of(&scenes("SceneManager.GetActiveScene").activeScene()); })
      .doc("The loaded scene")
      .staticProperty("sceneCount", [] { return static_cast<int>(scenes("SceneManager").loadedScenes().size()); })
      .doc("Loaded scenes, the kept one included")
      .function("GetSceneAt",
                [](int i) {
                  // The list is fetched once, so the check and the access see the same scenes.
                  auto all = scenes("SceneManager.GetSceneAt").loadedScenes();
                  // Indexes run from 0 to the count minus one. With two scenes loaded, 0 and 1
                  // work, while -1 and 2 throw. The size is cast to int to keep the comparison
                  // signed, and negatives are refused before the cast to size_t below would turn
                  // -1 into a huge index.
                  if (i < 0 || i >= static_cast<int>(all.size()))
                    throw std::out_of_range("SceneManager.GetSceneAt: index " + std::to_string(i) + " out of range");
                  return SceneValue::of(all[static_cast<std::size_t>(i)]);
                })
      .doc("A loaded scene by index (0 is the kept one)")
      .params({"index"})
      .function("LoadScene", [](const std::string& name) { return scenes("SceneManager.LoadScene").loadScene(name); })
      .doc("Replaces the loaded scene at once; false for an unknown name or a scene that fails to build")
      .params({"name"})
      .function("LoadSceneAsync",
                [](const std::string& name) -> std::optional<AsyncOperationValue> {
                  // The two failures show up at different times. An unknown name gives nil at
                  // once, while a scene that fails to build gives an operation whose failed turns
                  // true later. LoadScene answers false for both.
                  auto op = scenes("SceneManager.LoadSceneAsync").loadSceneAsync(name);
                  if (!op) return std::nullopt;
                  // The operation is moved into the value the script keeps and polls.
                  return AsyncOperationValue{std::move(op)};
                })
      .doc("Loads over the next frames; nil for an unknown name; failed is set when the scene fails to build")
      .params({"name"})
      .endClass();
}

}  // namespace

void OpenApplicationExports(luabind::State& state) {
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  exportApplication(ns);
  exportStorage(ns);
  exportScenes(ns);
}

}  // namespace vastmoor::exports
