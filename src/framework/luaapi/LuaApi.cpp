/*
 * Builds the whole script API on one state by running the subsystem openers in turn, then
 * registering the exported component classes. The same sequence serves the running client and the
 * API dump, so the written reference lists what scripts really get. An opener added to OpenLuaApi
 * therefore shows up in both.
 */
#include "framework/luaapi/LuaApi.h"

#include <exception>

#include "engine/Log.h"
#include "framework/luaapi/LuaComponents.h"
#include "luabind/ApiDump.h"
#include "luabind/State.h"

namespace vastmoor {

// The engine's exports come first because later openers, such as the effects and the video ones,
// build on them.
void OpenLuaApi(luabind::State& state) {
  OpenEngineLuaApi(state);
  OpenDiagLuaApi(state);
  OpenBootLuaApi(state);
  OpenLuaHostLuaApi(state);
  OpenPlatformLuaApi(state);
  OpenFilesLuaApi(state);
  OpenAssetsLuaApi(state);
  OpenLuaFileManagerLuaApi(state);
  OpenNetLuaApi(state);
  OpenWebRequestLuaApi(state);
  OpenGameWebSocketLuaApi(state);
  OpenCameraLuaApi(state);
  OpenCameraRenderLuaApi(state);
  OpenFxLuaApi(state);
  OpenSceneLuaApi(state);
  OpenAnimLuaApi(state);
  OpenFunctionUtilLuaApi(state);
  OpenObjectPoolLuaApi(state);
  OpenSingleBattleLuaApi(state);
  OpenVideoLuaApi(state);
  OpenUiLoaderLuaApi(state);
  OpenAudioMediaLuaApi(state);
  // Scene and template descriptions name the exported component classes too (after every opener).
  RegisterExportedComponentTypes(state.lua());
}

// Uses a state of its own, which is destroyed on return. An exception from an opener or from the
// writer ends as a log line and false.
bool WriteApiDump(const std::string& dir) {
  try {
    luabind::State state;
    OpenLuaApi(state);
    luabind::writeApiDump(state, dir);
    return true;
  } catch (const std::exception& e) {
    engine::Log::error(std::string("--dump-api: ") + e.what());
    return false;
  }
}

}  // namespace vastmoor
