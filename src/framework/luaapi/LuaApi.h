#pragma once
// Everything the scripts can reach, registered on one state.
#include <string>

namespace luabind {
class State;
}

namespace vastmoor {

// Registers the engine, UI and framework exports.
void OpenLuaApi(luabind::State& state);

// Writes the annotations and the reference of the whole export to dir; false (with an error
// line) when it cannot.
bool WriteApiDump(const std::string& dir);

// Openers, one per subsystem.
void OpenEngineLuaApi(luabind::State& state);
void OpenDiagLuaApi(luabind::State& state);
void OpenBootLuaApi(luabind::State& state);
void OpenLuaHostLuaApi(luabind::State& state);
void OpenPlatformLuaApi(luabind::State& state);
void OpenFilesLuaApi(luabind::State& state);
void OpenAssetsLuaApi(luabind::State& state);
void OpenLuaFileManagerLuaApi(luabind::State& state);
void OpenNetLuaApi(luabind::State& state);
void OpenWebRequestLuaApi(luabind::State& state);
void OpenGameWebSocketLuaApi(luabind::State& state);
void OpenCameraLuaApi(luabind::State& state);
// DepthTextureCamera, CameraRenderTo, DrawCircle.
void OpenCameraRenderLuaApi(luabind::State& state);
// The visual effects and Engine.TrailRenderer (after the engine's exports).
void OpenFxLuaApi(luabind::State& state);
void OpenSceneLuaApi(luabind::State& state);
// Baked unit animation, clip events, and the engine's animator and timeline director.
void OpenAnimLuaApi(luabind::State& state);
// FunctionUtil, the value converters and CSGameUtil.
void OpenFunctionUtilLuaApi(luabind::State& state);
void OpenObjectPoolLuaApi(luabind::State& state);
void OpenSingleBattleLuaApi(luabind::State& state);
// PlayBGVideo (after the engine's video player).
void OpenVideoLuaApi(luabind::State& state);
// GameLoader, GLuaComponent, UiLuaUtil, WriteForestCfgLua.
void OpenUiLoaderLuaApi(luabind::State& state);
void OpenAudioMediaLuaApi(luabind::State& state);

}  // namespace vastmoor
