/*
 * Ties the QQHallSDK singleton to one run of the client for the lifetime of a HallMode object. The
 * constructor clears that singleton, configures it, feeds it the arguments and then takes over two
 * signals; the destructor undoes this. Script events enter through HallShell, which sorts them
 * between the wrapped shell and the hall. A signal only sets a flag, which the engine's input
 * callback later turns into a quit request.
 */
#include "framework/platform/HallMode.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <exception>

#include "engine/Application.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "framework/platform/QQHallSDK.h"
#include "host/NativeShell.h"

namespace vastmoor {
namespace {

volatile std::sig_atomic_t quitSignal = 0;
// The handlers hall mode replaced, put back when it ends.
struct sigaction oldInt, oldTerm;

void onQuitSignal(int) { quitSignal = 1; }

// The client's questions to the shell answered the hall's way; the desktop shell keeps what
// the hall does not know (whether the sources are scrambled, the package files).
class HallShell : public host::NativeShell {
 public:
  explicit HallShell(std::shared_ptr<host::NativeShell> base) : _base(std::move(base)) {}

  std::string invokeSDK(const std::string& json) override {
    // Text that does not parse is no match here, so it goes on to GameToQQHall, which throws for
    // it.
    if (isEvent(json, "needDecryptLua")) return _base->invokeSDK(json);
    return QQHallSDK::Instance().GameToQQHall(json);
  }
  void invokeSDKOnMainThread(const std::string& json) override { invokeSDK(json); }
  std::optional<std::string> readAssetsFileBytes(const std::string& name) override {
    return _base->readAssetsFileBytes(name);
  }
  bool isFileExists(const std::string& path) override { return _base->isFileExists(path); }
  bool isQovResExists(const std::string& name) override { return _base->isQovResExists(name); }

 private:
  static bool isEvent(const std::string& json, const char* name) {
    auto doc = nlohmann::json::parse(json, nullptr, false);
    return doc.is_object() && doc.contains("event") && doc["event"] == name;
  }
  std::shared_ptr<host::NativeShell> _base;
};

}  // namespace

HallMode::HallMode(engine::Engine& engine, const std::vector<std::string>& arguments,
                   std::shared_ptr<host::NativeShell> base, const host::ShellSettings& settings)
    : _shell(std::make_shared<HallShell>(std::move(base))) {
  auto& hall = QQHallSDK::Instance();
  hall.Reset();
  HallSettings hs;
  hs.appId = settings.appId;
  hs.gameId = settings.gameId;
  hs.analytics.appId = settings.analyticsAppId;
  hs.analytics.endpoint = settings.analyticsEndpoint;
  hall.Configure(hs);
  try {
    hall.InitData(arguments);
  } catch (const std::exception& e) {
    engine::Log::error(std::string("hall arguments: ") + e.what());
  }
  // Cleared before the handlers go in, so a signal left over from an earlier HallMode cannot quit
  // this one.
  quitSignal = 0;
  struct sigaction sa {};
  sa.sa_handler = onQuitSignal;
  sigemptyset(&sa.sa_mask);
  // System calls that a signal interrupts are restarted where the system supports it, instead of
  // failing with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &oldInt);
  sigaction(SIGTERM, &sa, &oldTerm);
  engine.onInput.push_back([] { PollQuitSignal(); });
}

HallMode::~HallMode() {
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGTERM, &oldTerm, nullptr);
  QQHallSDK::Instance().Reset();
}

void HallMode::PollQuitSignal() {
  if (!quitSignal) return;
  // Cleared before quitting, so signals that arrive between two polls count as one request.
  quitSignal = 0;
  engine::Log::info("hall: quit requested by a signal");
  engine::Application::instance().quit();
}

}  // namespace vastmoor
