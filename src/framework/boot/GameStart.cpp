/*
 * Brings the client up in two stages and afterwards passes frames, focus changes and host messages
 * on to the Lua and SDK singletons. StartSequence prepares Lua, the SDK and the files, then hands
 * ABManager a callback that leads to Continuation, where the cameras are made and the scripts
 * start. An exception in either stage ends in Fail, which raises a static flag that outlives the
 * component. OnMessage maps host method names to the public entries.
 */
#include "framework/boot/GameStart.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <stdexcept>

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "framework/assets/ABManager.h"
#include "framework/assets/GameLoader.h"
#include "framework/boot/TaskProxy.h"
#include "framework/camera/CameraManager.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/lua/LuaInterface.h"
#include "framework/net/C_WebRequest.h"
#include "framework/platform/PlatformSDK.h"
#include "framework/platform/SDKInterface.h"
#include "ui/Stage.h"

namespace vastmoor {

std::string GameStart::FocusEvent(bool focus) {
  nlohmann::ordered_json j;
  j["event"] = "ApplicationFocus";
  j["params"]["focus"] = focus;
  return j.dump(2);
}

void GameStart::Start() {
  try {
    StartSequence();
  } catch (const std::exception& e) {
    Fail(e);
  }
}

void GameStart::Fail(const std::exception& e) {
  _startFailed = true;
  engine::Log::exception(e.what(), "");
}

// Order matters: Lua must be up before DoString, and SDKInterface before its version numbers are
// read. The globals set here exist before Main runs, because Main starts only in the callback
// given to ABManager at the end.
void GameStart::StartSequence() {
  auto& app = engine::Application::instance();
  const auto& info = app.systemInfo();
  GameDebug::Log("GameStart!!!");
  GameDebug::Log(std::string("support gpu instancing = ") + (info.supportsInstancing ? "True" : "False"));
  GameDebug::Log("graphicsDeviceName = " + info.graphicsDeviceName);
  LuaInterface::Instance().Init();
  SDKInterface::Instance().Init();
  FileUtil::Instance().Init();
  LuaInterface::Instance().DoString(
      "INSTALL_VERSION = " + std::to_string(SDKInterface::Instance().GetInstallVersion()) + " RUN_ON_D = true", true);
  LuaInterface::Instance().DoString("E_INSTALL_VERSION = " + std::to_string(SDKInterface::Instance().GetEVer()), true);
  app.setTargetFrameRate(30);
  app.setSleepTimeout(engine::Application::kNeverSleep);
  engine::Ref<GameStart> self(this);
  ABManager::Instance().Init([self] {
    if (!self) return;
    // This callback has its own try because the one in Start no longer covers it once Start has
    // returned.
    try {
      self->Continuation();
    } catch (const std::exception& e) {
      self->Fail(e);
    }
  });
}

void GameStart::Continuation() {
  GameDebug::Log("ABManager.Instance.Init");
  InstallGameLoader();
  CameraManager::Instance().InitCameras();
  engine::GameObject::DontDestroyOnLoad(gameObject());
  if (auto web = C_WebRequest::Instance()) engine::GameObject::DontDestroyOnLoad(web->gameObject());
  if (RunInsteadOfMain)
    RunInsteadOfMain();
  else
    LuaInterface::Instance().StartMain();
  // Reached only when the scripts' start did not throw; otherwise the flag stays false and Fail
  // records the error.
  _started = true;
}

void GameStart::Update() { LuaInterface::Instance().Update(); }

void GameStart::OnDestroy() { LuaInterface::Instance().OnDestroy(); }

void GameStart::OnApplicationFocus(bool focus) { SDKInterface::Instance().OnSDKCallback(FocusEvent(focus)); }

void GameStart::OnSDKCallback(const std::string& strParams) { SDKInterface::Instance().OnSDKCallback(strParams); }

void GameStart::OnHostCall(const std::string& strParams) { PlatformSDK::Instance().OnHostCall(strParams); }

void GameStart::SetWxWheelValue(const std::string& strParams) {
  // Surrounding white space is allowed, as the number parser of the hosts allows it.
  size_t b = strParams.find_first_not_of(" \t\r\n");
  size_t e = strParams.find_last_not_of(" \t\r\n");
  float value = 0;
  // For an empty or blank text both searches give npos, so the positions are not used and the text
  // is refused.
  bool ok = b != std::string::npos;
  if (ok) {
    const char* first = strParams.data() + b;
    const char* last = strParams.data() + e + 1;
    // std::from_chars takes no leading plus sign. " +1.5 " is cut to "+1.5", then read from the
    // "1".
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, last, value);
    // The number must reach the last non-blank character: "1.5x" stops at the "x" and is refused.
    ok = ec == std::errc() && end == last;
  }
  if (!ok) throw std::invalid_argument("Input string was not in a correct format: \"" + strParams + "\"");
  ui::Stage::inst().wxWheelValue = value;
}

bool GameStart::OnMessage(const std::string& method, const std::string& text) {
  if (method == "OnSDKCallback") {
    OnSDKCallback(text);
  } else if (method == "OnHostCall") {
    OnHostCall(text);
  } else if (method == "SetWxWheelValue") {
    SetWxWheelValue(text);
  } else {
    // Tells the caller that this component has no method of that name.
    return false;
  }
  return true;
}

}  // namespace vastmoor
