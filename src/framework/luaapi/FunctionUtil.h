#pragma once
// The scripts' toolbox of static functions and fields. Most getters hand their numbers back
// through out parameters, so a script allocates nothing per call. Main thread only.
// A missing (nil or destroyed) object raises an error that names the function.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"

namespace engine {
class AudioClip;
class Component;
class GameObject;
class Transform;
}  // namespace engine

namespace ui {
class GObject;
class GGraph;
}  // namespace ui

namespace vastmoor {

class ICSStruct2Lua;

class FunctionUtil {
 public:
  // Resources come from asset bundles (true) or from loose development files (false).
  static inline bool IsUseAB = true;
  // The version of this framework layer, for the scripts to test.
  static inline int FRAMEWORK_VER = 8;
  // A free slot for the command line; nothing here fills it.
  static inline std::string CommandLineArgs;
  // The server address given on the desktop command line.
  static inline std::string ServerAddr;
  // The device's answer, read on first use; scripts may overwrite it.
  static bool supportsGyroscope();
  static void setSupportsGyroscope(bool supported);
  // Forgets the answer read (tests).
  static void ResetForTests();

  // Transform accessors: local scale, local position, world position, local Euler degrees.
  static void SetScale(engine::Transform& t, float x, float y, float z);
  static void GetScale(const engine::Transform& t, float& x, float& y, float& z);
  static void SetPosition(engine::Transform& t, float x, float y, float z);
  static void GetPosition(const engine::Transform& t, float& x, float& y, float& z);
  static void SetGlobalPosition(engine::Transform& t, float x, float y, float z);
  static void GetGlobalPosition(const engine::Transform& t, float& x, float& y, float& z);
  static void SetRotation(engine::Transform& t, float x, float y, float z);
  static void GetRotation(const engine::Transform& t, float& x, float& y, float& z);

  // World point to a UI point (pixels, origin top left) through the camera of a scene kind
  // (the active camera for NONE); the 3D form adds the depth along the view as z.
  static engine::Vector2 ConverToUiPoint(engine::Vector3 world, int sceneType);
  static engine::Vector3 ConverToUiPoint3(engine::Vector3 world, int sceneType);
  static void ConverToUiPointNoGc(engine::Vector3 world, float& x, float& y, int sceneType);
  static void ConverToUiPoint(float x1, float y1, float z1, float& x, float& y);
  static void GlobalToLocalNoGc(ui::GObject& obj, engine::Vector2 point, float& x, float& y);
  static void UiGlobalToLocal(float x1, float y1, float& x, float& y);
  static void UiLocalToGlobal(float x1, float y1, float& x, float& y);
  static void GetStageTouchXY(float& x, float& y);

  // One tween of the world position with an ease number 0-35 (Engine.Ease); complete and
  // update are attached only when set.
  static void TweenMove(engine::GameObject& obj, engine::Vector3 to, float duration, int easeType, float delayTime,
                        std::function<void()> complete, std::function<void()> update);
  // Stops every tween on the object's transform without completing it.
  static void KillTween(engine::GameObject& obj);

  static engine::Quaternion QuaternionMul(engine::Quaternion q1, engine::Quaternion q2);
  static engine::Vector3 QuaternionMulVector(engine::Quaternion q, engine::Vector3 v);
  // The look rotation as (x, y, z, w), computed from the rotation matrix's rows.
  static engine::Vector4 QuaternionLookRotation(engine::Vector3 forward, engine::Vector3 up);
  // World rotation eased toward the look rotation of a direction (world up) by dt in 0..1.
  static void QuaternionLerp(engine::Transform& t, float x, float y, float z, float dt);
  // Euler degrees in world space (0) or the transform's own (1).
  static void TransformRotate(engine::Transform& t, float x, float y, float z, int spaceType);
  static void LookAt(engine::Transform& t, float x, float y, float z);
  // World axis: 3 right, 2 up, any other value forward.
  static void GetObjDirection(const engine::Transform& t, int dirType, float& x, float& y, float& z);

  static void SetParent(engine::Transform& child, engine::Transform& parent);
  static void SetObjectActive(engine::GameObject& obj, bool active);
  static void SetDontDestroyOnLoad(engine::GameObject& obj);
  // -1 for a name that is not a layer.
  static int GetLayerNameToNum(const std::string& name);
  static void SetStruct2LuaParma(const engine::Transform* source, ICSStruct2Lua& converter);

  // Through the engine's animator and timeline facilities (FunctionUtilHooks.h).
  static void SetAnimatorInteger(engine::Component& animator, const std::string& key, int value);
  static void ChangeDefaultAnimationClip(engine::Component& animator, const std::string& defaultAct,
                                         const std::string& entryAct);
  // Stopped (0), played (1) or paused (2); other types add nothing.
  static void SetPlayableDirectorHandler(engine::Component& director, std::function<void(engine::Component*)> callback,
                                         int type);
  // The nearest navigation mesh point within maxDistance in the area mask; (0, 0, 0) on a miss.
  static void SampleNavMeshPosition(float x, float y, float z, float maxDistance, int areaMask, bool& val, float& tx,
                                    float& ty, float& tz);
  static engine::Component* AddComponentUIPanel(engine::GameObject& obj);

  static void CopyText(const std::string& text);
  // 32 lowercase hex digits in 8-4-4-4-12 groups.
  static std::string GetGuid();
  static void EnabledGyroscope(bool enabled);
  static engine::Quaternion GetGyroscopeAttitude();
  static engine::Vector3 GetGyroscopeRotationRateUnbiased();
  // Milliseconds since 1970-01-01 00:00 UTC.
  static std::int64_t GetMilliseconds();
  static void SetFrameRate(int fps);
  // Bone weights per vertex in skinning: 1, 2 or 4.
  static void SetBlendWeight(int num);
  // Null clears it.
  static void SetDefaultButtonAudio(engine::AudioClip* clip);
  static void DrawPolygon(ui::GGraph& shape, const std::vector<engine::Vector2>& points, float r, float g, float b);
};

}  // namespace vastmoor
