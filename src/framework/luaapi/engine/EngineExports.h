#pragma once
// The openers of the `Engine` and `UI` tables, one per area. OpenEngineLuaApi calls them in
// this order: later areas use the classes of earlier ones (a Transform returns vectors).
#include <string>

#include "luabind/Convert.h"

namespace luabind {
class State;
class Scope;
}  // namespace luabind

namespace vastmoor::exports {

void OpenMathExports(luabind::State& state);         // vectors, quaternions
void OpenShapeExports(luabind::State& state);        // colours, rects, bounds, rays, planes, matrices, Mathf
void OpenObjectExports(luabind::State& state);       // Object, Component, Behaviour, GameObject, Transform
void ExportTransform(luabind::Scope& engineTable);   // called by OpenObjectExports
void OpenTimeExports(luabind::State& state);         // Time
void OpenApplicationExports(luabind::State& state);  // Application, Screen, SystemInfo, prefs, resources, scenes
void OpenPrefabExports(luabind::State& state);       // Prefab, and the components descriptions may name
void OpenInputExports(luabind::State& state);        // Input, touches, gyroscope, key codes
void OpenDebugExports(luabind::State& state);        // Debug
void OpenUIExports(luabind::State& state);           // the UI toolkit
void OpenUIWidgetExports(luabind::State& state);     // UI packages, controllers, transitions, timers, gestures
void OpenAssetExports(luabind::State& state);        // bundles, text, textures, clips, web forms
void OpenCameraExports(luabind::State& state);       // Camera, clear flags, layer masks
void OpenTweenExports(luabind::State& state);        // tweens and eases
void OpenNavExports(luabind::State& state);          // navigation meshes and their components
void OpenNavAgentExports(luabind::State& state);     // navigation agents, obstacles, the run-time build
void OpenTextureExports(luabind::State& state);      // Texture and its enumerations (before assets)
void OpenRenderExports(luabind::State& state);       // shaders, materials, render textures, renderers, lights
void OpenCollectionExports(luabind::State& state);   // IntList, Enumerator, coroutine waits
void OpenQualityExports(luabind::State& state);      // quality levels, render settings
void OpenImageEffectExports(luabind::State& state);  // post effects written in Lua
void OpenPhysicsExports(luabind::State& state);      // Physics, Physics2D, colliders, bodies, hits
void OpenVideoExports(luabind::State& state);        // the video player
void OpenAudioExports(luabind::State& state);        // clips, sources, the listener, mixers, the microphone
void OpenEffectExports(luabind::State& state);       // curves, gradients, particle systems, atlases, light maps
void OpenSkinExports(luabind::State& state);         // skinned meshes, the skeletal-animation component
void OpenVertexAnimExports(luabind::State& state);   // baked vertex-animation textures

// Any Lua value as the text tostring gives it (nil is "nil").
std::string DisplayText(luabind::Value v);

}  // namespace vastmoor::exports
