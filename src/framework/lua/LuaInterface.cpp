#include "framework/lua/LuaInterface.h"

#include <lua.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Time.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/luaapi/LuaApi.h"
#include "luabind/Convert.h"

namespace vastmoor {
namespace {

// Formats the arguments like print and writes one line at the given level. Returns 1 with
// the error value on the stack when the line cannot be made, so that the caller raises it
// after every C++ object here is gone.
int formatLine(lua_State* L, engine::LogType type) {
  try {
    const int n = lua_gettop(L);
    if (lua_getglobal(L, "tostring") != LUA_TFUNCTION) {
      lua_pushstring(L, "can not get tostring in print:");
      return 1;
    }
    const int tostr = n + 1;
    std::string text;
    for (int i = 1; i <= n; ++i) {
      auto part = luabind::displayText(L, i, tostr);
      if (!part) return 1;  // tostring raised: pass its error on
      text += *part;
      if (i < n) text += '\t';
    }
    engine::Log::write(type, GameDebug::Prefix() + "LUA: " + text);
    return 0;
  } catch (const std::exception& e) {
    lua_pushstring(L, (std::string("framework exception in print: ") + e.what()).c_str());
    return 1;
  }
}

int printDebug(lua_State* L) {
  if (formatLine(L, engine::LogType::Log)) return lua_error(L);
  return 0;
}

int printWarn(lua_State* L) {
  if (formatLine(L, engine::LogType::Warning)) return lua_error(L);
  return 0;
}

// Scrambled or enciphered text read with the wrong key shows control bytes at its start,
// where Lua sources hold none.
bool looksLikeLuaText(const Bytes& bytes) {
  size_t n = std::min<size_t>(bytes.size(), 20);
  for (size_t i = 0; i < n; ++i) {
    unsigned char c = bytes[i];
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v') || c == 0x7f) return false;
  }
  return true;
}

// Why a module's bytes are not Lua text, with the likely cause. A plain source read as scrambled
// is text again once scrambled back: that one wants the shell setting for plain sources.
std::string unreadableSource(const std::string& module, const Bytes& bytes) {
  std::string text = "module '" + module + "'";
  if (auto it = FileUtil::_cachePath.find(module); it != FileUtil::_cachePath.end()) text += " (" + it->second + ")";
  text += ": the source could not be read as Lua";
  // Scrambling is its own inverse: flipping it again shows whether the other reading was meant.
  Bytes other = bytes;
  FileUtil::unscramble(other);
  const bool scrambled = FileUtil::Instance().androidDecryptLua();
  if (!looksLikeLuaText(other)) return text + (scrambled ? " (scrambled with another key?)" : " (enciphered?)");
  if (scrambled)
    return text + "; it is a plain source read as scrambled: plain sources need the shell setting "
                  "\"needDecryptLua\": \"1\"";
  return text + "; it is a scrambled source read as plain: scrambled sources need the shell setting "
                "\"needDecryptLua\": \"0\"";
}

}  // namespace

LuaInterface::LuaInterface() : _luaEnv(std::make_shared<luabind::State>()) {
  luabind::setErrorLogger([](std::string_view message) { engine::Log::error(message); });
  OpenLuaApi(*_luaEnv);
  _luaEnv->setWatchdog(WatchdogSeconds);
}

void LuaInterface::Init() {
  GameDebug::Log("LuaInstance.Awake");
  luabind::State& L = *_luaEnv;
  _scriptEnv = L.newTable();
  {
    luabind::Ref meta = L.newTable();
    L.setField(meta, "__index", L.globals());
    L.setMetatable(_scriptEnv, meta);
  }
  // Lua bundles are the scripts' own second source (LuaFileManager): a script that keeps its
  // modules there adds a searcher over GetFileBytes; the framework's loader reads the folders.
  L.addLoader(
      [](std::string_view name) -> std::optional<std::string> {
        std::string module(name);
        std::optional<Bytes> bytes = FileUtil::Instance().GetLuaBytes(module);
        if (!bytes) return std::nullopt;
        if (!looksLikeLuaText(*bytes)) throw std::runtime_error(unreadableSource(module, *bytes));
        return std::string(bytes->begin(), bytes->end());
      },
      [](std::string_view name) {
        std::vector<std::string> places;
        for (const auto& path : FileUtil::Instance().LuaCandidates(std::string(name)))
          places.push_back("no file '" + path + "'");
        if (places.empty()) places.push_back("no search folders");
        return places;
      });
  try {
    L.setGlobal("print_debug", &printDebug);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("setting the global print_debug failed: ") + e.what());
  }
  try {
    L.setGlobal("print_warn", &printWarn);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("setting the global print_warn failed: ") + e.what());
  }
  try {
    L.setGlobal("engine_version", std::string(engine::Application::engineVersion()));
  } catch (const std::exception&) {
    // The last registration's outcome is not checked.
  }
}

void LuaInterface::DoString(const std::string& chunk, bool isInGlobal) {
  if (!_luaEnv) throw std::runtime_error("the Lua environment was released");
  _luaEnv->run(chunk, "chunk", isInGlobal || !_scriptEnv ? nullptr : &_scriptEnv);
}

void LuaInterface::StartMain() {
  DoString("require 'Main'", false);
  _tracebackFunc = _luaEnv->getFunction<void(std::string)>("__G__TRACKBACK__");
  if (_logSubscription) engine::Log::unsubscribe(_logSubscription);
  _logSubscription = engine::Log::subscribe(
      [this](const std::string& condition, const std::string& stackTrace, engine::LogType type) {
        LogMessageReceived(condition, stackTrace, type);
      });
}

void LuaInterface::SetTracebackFunc() {
  if (_tracebackFunc || !_luaEnv) return;
  _tracebackFunc = _luaEnv->getFunction<void(std::string)>("__G__TRACKBACK__");
}

void LuaInterface::LogMessageReceived(const std::string& condition, const std::string& stackTrace,
                                      engine::LogType type) {
  if (type != engine::LogType::Error && type != engine::LogType::Assert && type != engine::LogType::Exception) return;
  if (!_tracebackFunc) return;
  auto handler = _tracebackFunc;  // the handler may replace itself while running
  handler(condition + "\n" + stackTrace);
}

void LuaInterface::Update() {
  if (!_luaEnv) return;
  float now = engine::Time::current().time();
  if (now - _luaLastGCTime > _luaGCInterval) {
    _luaEnv->tick();
    _luaLastGCTime = now;
  }
}

void LuaInterface::OnDestroy() {
  _scriptEnv.release();
  _released = std::move(_luaEnv);
}

void LuaInterface::StartMemoryCheck() {
  if (!_luaEnv) return;
  _mlcdata = _luaEnv->startLeakCheck();
  engine::Log::info("Start, PotentialLeakCount:" + std::to_string(_mlcdata->potentialLeakCount));
}

void LuaInterface::MemoryLeakReport() {
  if (!_mlcdata || !_luaEnv) return;
  _mlcdata = _luaEnv->evaluateLeakCheck(*_mlcdata);
  FileUtil::Instance().SaveToPath(_luaEnv->renderLeakReport(*_mlcdata, 10));
}

const luabind::LeakRecord* LuaInterface::EvaluateLeakCheck() {
  if (!_mlcdata || !_luaEnv) return nullptr;
  _mlcdata = _luaEnv->evaluateLeakCheck(*_mlcdata);
  return &*_mlcdata;
}

void LuaInterface::SetWatchdog(double seconds) {
  WatchdogSeconds = seconds;
  if (_luaEnv) _luaEnv->setWatchdog(seconds);
}

void LuaInterface::ResetForTests() {
  if (_logSubscription) engine::Log::unsubscribe(_logSubscription);
  _logSubscription = 0;
  _tracebackFunc.reset();
  _mlcdata.reset();
  _scriptEnv.release();
  _luaEnv = std::make_shared<luabind::State>();
  OpenLuaApi(*_luaEnv);
  _luaEnv->setWatchdog(WatchdogSeconds);
  _released.reset();
  _luaLastGCTime = 0;
}

}  // namespace vastmoor
