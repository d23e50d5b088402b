/*
 * Runs one client session from its options to an exit status. It sets the process-wide paths,
 * settings and screen size, then builds the renderer or window, the engine, audio and the shell,
 * and hangs input and render hooks on the engine before the GameStart object is created and the
 * loop runs. Shell events are posted to the engine's main-thread queue and timeline messages are
 * delivered directly, but both end in the same lookup by object name. Cleanup on early returns
 * rests on local guard objects, so the order in which the locals are declared matters.
 */
#include "framework/boot/Client.h"

#include <exception>
#include <filesystem>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/FileBytes.h"
#include "engine/GameObject.h"
#include "engine/Input.h"
#include "engine/InputTimeline.h"
#include "engine/Log.h"
#include "engine/PlayerPrefs.h"
#include "engine/assets/AssetWorker.h"
#include "engine/audio/AudioSystem.h"
#include "engine/Settings.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Screenshot.h"
#include "engine/window/Window.h"
#include "framework/boot/GameStart.h"
#include "framework/boot/LiveReload.h"
#include "framework/boot/RunReport.h"
#include "framework/input/UIInputFeed.h"
#include "framework/anim/AnimatorHooks.h"
#include "framework/lua/LuaInterface.h"
#include "framework/platform/HallMode.h"
#include "framework/media/SpeexUtil.h"
#include "host/DesktopShell.h"
#include "luabind/State.h"
#include "host/NativeShell.h"
#include "ui/Stage.h"

namespace vastmoor {
namespace fs = std::filesystem;

namespace {

// A host message calls a named entry of a named scene object; what it throws is logged.
void deliverHostMessage(const std::string& object, const std::string& method, const std::string& text) {
  // Looked up anew for each message, so no pointer outlives its object. A message that comes
  // before the object exists is dropped with a warning.
  engine::GameObject* target = engine::GameObject::Find(object);
  if (!target) {
    engine::Log::warning("host message for a missing object \"" + object + "\" (" + method + ")");
    return;
  }
  try {
    if (!target->sendMessage(method, text)) {
      engine::Log::warning("host message " + method + " has no receiver on \"" + object + "\"");
    }
  } catch (const std::exception& e) {
    engine::Log::exception(e.what(), "");
  }
}

}  // namespace

int RunClient(const ClientOptions& options) {
  // Counts the log's errors from the first line on.
  RunReport runReport;
  auto& app = engine::Application::instance();
  app.setPlatform(options.platform);
  app.setDataPath(options.data);
  if (!options.persistent.empty()) app.setPersistentDataPath(options.persistent);
  // With an error code, create_directories does not throw, and an existing folder is no error. The
  // folder is made before the player preferences are opened.
  std::error_code ec;
  fs::create_directories(app.persistentDataPath(), ec);
  engine::PlayerPrefs::openDefault();
  engine::Settings::current().loadFromDataFolder(options.data);
  // The settings must be loaded by now, as the size comes from them; the UI stage then takes the
  // same size from the app.
  app.setScreenSize(engine::Settings::current().screenWidth(), engine::Settings::current().screenHeight());
  ui::Stage::inst().SetSize(static_cast<float>(app.screenWidth()), static_cast<float>(app.screenHeight()));
  // A limited run ends even when a script loops forever.
  if (options.frames > 0 || options.seconds > 0) LuaInterface::WatchdogSeconds = engine::Settings::current().watchdogSeconds();

  InstallAnimatorHooks();
  // Threads the boot needs start before the GL driver loads in the background: starting a
  // thread waits for the dynamic loader's lock, which loading the driver holds throughout.
  engine::AssetWorker::start();
  if (LuaInterface::WatchdogSeconds > 0) luabind::State::startWatchdogThread();
  // A device still starting is waited for on every way out, so that its thread is not cut off
  // at exit.
  struct SettleDevice {
    ~SettleDevice() { engine::render::RenderSystem::instance().settleStart(); }
  } settleDevice;
  // Declared before the engine, so it is destroyed after it; the device guard above goes later
  // still.
  std::unique_ptr<engine::window::Window> window;
  if (options.window) {
    std::string why;
    window = engine::window::Window::open("Vastmoor", app.screenWidth(), app.screenHeight(), why);
    if (!window) {
      engine::Log::error("--window: " + why);
      return kClientBadUsage;
    }
  } else {
    engine::render::RenderSystem::instance().startOffscreenInBackground();
  }
  engine::Engine engine;
  // A window forces realtime even when the option is off. Without one, fps = 50 makes each
  // headless frame 0.02 s long, and 0 keeps the engine's own step.
  engine.setRealtime(options.realtime || window);
  if (options.fps > 0) engine.setHeadlessStep(1.0 / options.fps);
  // The guard comes after this check, so audio is stopped only if it started, and before the
  // engine is destroyed.
  if (!engine::audio::StartClientAudio(engine, options.audioOut, window != nullptr)) return kClientBadUsage;
  struct AudioStop {
    ~AudioStop() { engine::audio::StopClientAudio(); }
  } audioStop;
  // The handler refers to the local engine, so each return from here on must remove it first;
  // otherwise a later quit would call into a dead engine.
  int quitting = app.onQuitting([&engine] { engine.requestQuit(); });

  // The shell and the timeline come from the data folder unless named.
  std::shared_ptr<host::NativeShell> shell = options.shellOverride;
  // The file reader set below holds a share of the desktop shell in global state. Resetting it on
  // the way out releases that share.
  struct PackageReaderReset {
    ~PackageReaderReset() { engine::setPackageFileReader(nullptr); }
  } packageReaderReset;
  engine::InputTimeline timeline;
  host::ShellSettings settings;
  try {
    if (!shell) {
      // A file named in the options is loaded without an existence check, so a wrong name is
      // reported as an error. The default shell.json may be absent, which leaves `settings` at its
      // defaults. The timeline below follows the same rule.
      fs::path settingsFile = options.shell.empty() ? options.data / "shell.json" : options.shell;
      if (!options.shell.empty() || fs::exists(settingsFile)) settings = host::ShellSettings::load(settingsFile.string());
      auto* queue = &engine.mainThreadQueue();
      host::DesktopShell::Hooks hooks{
          [queue](std::string text) {
            // Posting defers the call to the engine's queue, so scripts do not run inside the
            // shell's own call. The text is moved into the task because it must outlive this
            // callback.
            queue->post([text = std::move(text)] { deliverHostMessage("GameStart", "OnSDKCallback", text); });
          },
          [] { engine::Application::instance().quit(); }};
      auto desktop = std::make_shared<host::DesktopShell>(settings, hooks);
      if (const host::PackageReader* package = desktop->package()) {
        // Bundles, web requests and Lua bundles read "jar" paths through the engine's file reads.
        engine::setPackageFileReader([desktop](const std::string& path) -> std::optional<std::string> {
          // A path that is not a "jar" path, or a shell without a package, gives nullopt, which
          // differs from an entry that is present but empty.
          auto entry = host::PackageReader::entryOfJarPath(path);
          if (!entry || !desktop->package()) return std::nullopt;
          return desktop->package()->read(*entry);
        });
        if (options.platform == engine::RuntimePlatform::Android) app.setStreamingAssetsPath(package->assetsRoot());
      }
      shell = desktop;
    }
    fs::path timelineFile = options.input.empty() ? options.data / "input.jsonl" : options.input;
    if (!options.input.empty() || fs::exists(timelineFile)) timeline = engine::InputTimeline::load(timelineFile);
  } catch (const std::exception& e) {
    engine::Log::error(e.what());
    app.removeQuittingHandler(quitting);
    return kClientBadUsage;
  }
  std::unique_ptr<HallMode> hall;
  if (!options.hallArguments.empty()) {
    // The hall is built around the shell made so far and then takes its place, so this must come
    // before setShell publishes it.
    hall = std::make_unique<HallMode>(engine, options.hallArguments, shell, settings);
    shell = hall->shell();
  }
  host::setShell(shell);

  engine::InputTimeline::Sinks sinks{
      [&engine](bool focus) {
        engine::Application::instance().setFocus(focus);
        engine.applicationFocus(focus);
      },
      deliverHostMessage};
  // Resizing the window resizes the screen and the UI stage with it.
  engine::window::Sinks windowSinks{sinks.focus, [](int w, int h) {
                                      ui::Stage::inst().SetSize(static_cast<float>(w), static_cast<float>(h));
                                    }};
  UIInputFeed uiFeed;
  // The order within a frame matters: beginFrame opens the new input frame, the timeline, extra
  // input and window then add their events, and the UI feed comes last so that it sees them all.
  // It gets unscaled time, so slowing or pausing the game clock does not slow the UI.
  engine.onInput.push_back([&] {
    auto& input = engine::Input::current();
    input.beginFrame();
    timeline.deliver(engine.time().frameCount(), input, sinks);
    if (options.extraInput) options.extraInput(engine.time().frameCount(), input, sinks);
    if (window) window->pollEvents(input, windowSinks);
    uiFeed.Deliver(input, static_cast<float>(app.screenHeight()), engine.time().unscaledDeltaTime());
  });
  // Headless runs repeat exactly: local file and decoding work started in a frame has
  // posted its result before the next queue step drains it.
  engine.onInput.push_back([&engine] {
    // Realtime runs skip the wait, which would hold up the frame until the background work is
    // done.
    if (!engine.realtime()) {
      engine::AssetWorker::waitIdle();
      SpeexUtil::WaitIdle();
    }
  });
  // A failed start ends the run at once.
  engine.onRender.push_back([&engine] {
    if (GameStart::StartFailed()) engine.requestQuit();
  });
  // Set once a screenshot was tried, even if writing failed, so it is not tried again at the end.
  // With screenshotFrame = 10 and a run of 5 frames it stays false, and the last frame is written
  // after the loop with a warning.
  bool shot = false;
  auto screenshot = [&] {
    std::string error;
    if (!engine::render::WriteScreenshot(options.screenshot.string(), error))
      engine::Log::error("--screenshot: " + error);
    else
      engine::Log::info("screenshot of frame " + std::to_string(engine.time().frameCount()) + " written to " +
                        options.screenshot.string());
    shot = true;
  };
  if (!options.screenshot.empty() && options.screenshotFrame > 0)
    engine.onRender.push_back([&] {
      if (!shot && engine.time().frameCount() == options.screenshotFrame) screenshot();
    });

  std::unique_ptr<LiveReload> reload;
  if (options.watch) {
    if (engine.realtime()) {
      reload = std::make_unique<LiveReload>();
      engine.onRender.push_back([&reload] { reload->Poll(); });
    } else {
      engine::Log::warning("--watch: only window and realtime runs are watched");
    }
  }
  // Runs before the boot object exists, so what it sets up is in place when GameStart is added.
  if (options.prepare) options.prepare(engine);

  {
    // The name must stay "GameStart", because the shell's events are delivered to an object found
    // by that name.
    engine::GameObject* boot = engine::GameObject::Create("GameStart");
    if (boot) boot->AddComponent<GameStart>();
  }
  int frames = engine.run(options.frames, options.seconds);
  if (options.finish) options.finish(engine);
  if (!options.screenshot.empty() && !shot) {
    if (options.screenshotFrame > 0)
      engine::Log::warning("--screenshot-frame " + std::to_string(options.screenshotFrame) +
                           ": the run ended before it; the last frame is written instead");
    screenshot();
  }
  // Read after the loop, since a failed start only asks the engine to quit; the run still passes
  // through the finish step, screenshot and report.
  int status = GameStart::StartFailed() ? kClientStartFailed : kClientOk;
  if (!options.report.empty()) {
    std::string error;
    if (!runReport.Write(options.report, frames, engine.time().time(), error))
      engine::Log::error("--report: " + error);
  }
  engine::PlayerPrefs::Save();
  app.removeQuittingHandler(quitting);
  // The hall was given the engine and the shell, so it is released while both are alive; clearing
  // the global shell afterwards leaves nothing published once the run is over.
  hall.reset();
  host::setShell(nullptr);
  return status;
}

}  // namespace vastmoor
