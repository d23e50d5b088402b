#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/State.h"

namespace vastmoor {

// The Engine and UI tables; their classes are registered by the files beside this one.
void OpenEngineLuaApi(luabind::State& state) {
  exports::OpenMathExports(state);
  exports::OpenShapeExports(state);
  exports::OpenCollectionExports(state);  // before Behaviour, whose StartCoroutine returns a Coroutine
  exports::OpenObjectExports(state);
  exports::OpenTimeExports(state);
  exports::OpenApplicationExports(state);
  exports::OpenPrefabExports(state);
  exports::OpenInputExports(state);
  exports::OpenDebugExports(state);
  exports::OpenUIExports(state);
  exports::OpenUIWidgetExports(state);
  exports::OpenTextureExports(state);
  exports::OpenAssetExports(state);
  exports::OpenCameraExports(state);
  exports::OpenRenderExports(state);
  exports::OpenQualityExports(state);
  exports::OpenImageEffectExports(state);
  exports::OpenTweenExports(state);
  exports::OpenNavExports(state);
  exports::OpenNavAgentExports(state);
  exports::OpenPhysicsExports(state);
  exports::OpenVideoExports(state);
  exports::OpenAudioExports(state);
  exports::OpenEffectExports(state);
  exports::OpenSkinExports(state);
  exports::OpenVertexAnimExports(state);
}

}  // namespace vastmoor
