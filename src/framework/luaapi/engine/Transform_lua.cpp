// Engine.Transform and Engine.Space. Rotate(Vector3, number) is the axis-and-angle form; to
// turn by Euler angles in a chosen space pass the three angles: Rotate(x, y, z, Space.World).
#include <optional>
#include <string_view>

#include "engine/Transform.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"

namespace vastmoor::exports {

using engine::Quaternion;
using engine::Space;
using engine::Transform;
using engine::Vector3;

// Registers the Space enum and the Transform class in a namespace that the caller has already
// opened. Most members bind straight to the engine's methods; lambdas stand in where Lua needs an
// optional argument, a choice of overload or an answer for nil. Calls then act directly on the
// engine's Transform, and no state is kept here. Methods with several forms list their overloads
// first and their parameter names after, in the same order, so the two lists must be changed
// together.
void ExportTransform(luabind::Scope& ns) {
  // Scripts pass these values as the last argument of Translate and Rotate. The enum is closed
  // with endEnum before the class below is begun on the same scope, and a doc call after a value
  // describes that value, while the first one describes the enum.
  ns.enumeration<Space>("Space")
      .doc("Which axes a move or turn uses")
      .value("World", Space::World)
      .doc("The world's axes")
      .value("Self", Space::Self)
      .doc("The object's own axes")
      .endEnum();

  // Component is named as the base class. A property given one accessor, such as root, childCount
  // or lossyScale, can be read but has no setter here; a second accessor makes it writable.
  // Setting parent passes true to SetParent, so assigning it does the same as calling SetParent
  // with its default. IsChildOf tests its argument first, so a nil parent answers false and the
  // engine's method is not called.
  ns.beginClass<Transform, engine::Component>("Transform")
      .doc("Placement in the hierarchy: parent, children, position, rotation and scale")
      .property("parent", &Transform::parent, [](Transform& t, Transform* p) { t.SetParent(p, true); })
      .doc("The parent, nil for a root; setting it keeps the world placement")
      .method("SetParent",
              [](Transform& t, Transform* p, std::optional<bool> worldPositionStays) {
                // An omitted worldPositionStays becomes true: SetParent(p) and SetParent(p, true)
                // make the same engine call, and a script must pass false explicitly to give up
                // the world placement. A null p is handed on as it is, which is how a script makes
                // the transform a root.
                t.SetParent(p, worldPositionStays.value_or(true));
              })
      .doc("Sets the parent; worldPositionStays (default true) keeps the world placement")
      .params({"parent", "worldPositionStays"})
      .property("root", &Transform::root)
      .doc("The topmost transform above this one")
      .property("childCount", &Transform::childCount)
      .doc("How many children it has")
      .method("GetChild", &Transform::GetChild)
      .doc("The child at index (0-based), or nil")
      .params({"index"})
      .method("Find", &Transform::Find)
      .doc("A child by name or path (\"a/b\"), or nil")
      .params({"path"})
      .method("IsChildOf", [](const Transform& t, const Transform* p) { return p && t.IsChildOf(p); })
      .doc("Whether this is parent or below it")
      .params({"parent"})
      .method("DetachChildren", &Transform::DetachChildren)
      .doc("Makes every child a root")
      .method("GetSiblingIndex", &Transform::GetSiblingIndex)
      .doc("The position among its siblings")
      .method("SetSiblingIndex", &Transform::SetSiblingIndex)
      .doc("Moves it among its siblings")
      .params({"index"})
      .method("SetAsFirstSibling", &Transform::SetAsFirstSibling)
      .doc("Moves it first among its siblings")
      .method("SetAsLastSibling", &Transform::SetAsLastSibling)
      .doc("Moves it last among its siblings")
      .property("localPosition", &Transform::localPosition, &Transform::setLocalPosition)
      .doc("Position relative to the parent")
      .property("localRotation", &Transform::localRotation, &Transform::setLocalRotation)
      .doc("Rotation relative to the parent")
      .property("localScale", &Transform::localScale, &Transform::setLocalScale)
      .doc("Scale relative to the parent")
      .property("localEulerAngles", &Transform::localEulerAngles, &Transform::setLocalEulerAngles)
      .doc("Local rotation as Euler angles in degrees")
      .property("position", &Transform::position, &Transform::setPosition)
      .doc("World position")
      .property("rotation", &Transform::rotation, &Transform::setRotation)
      .doc("World rotation")
      .property("eulerAngles", &Transform::eulerAngles, &Transform::setEulerAngles)
      .doc("World rotation as Euler angles in degrees")
      .property("lossyScale", &Transform::lossyScale)
      .doc("World scale as far as a scale can express it")
      .property("forward", &Transform::forward, &Transform::setForward)
      .doc("The object's +Z in world space")
      .property("right", &Transform::right, &Transform::setRight)
      .doc("The object's +X in world space")
      .property("up", &Transform::up, &Transform::setUp)
      .doc("The object's +Y in world space")
      .property("localToWorldMatrix", &Transform::localToWorldMatrix)
      .doc("From local to world points")
      .property("worldToLocalMatrix", &Transform::worldToLocalMatrix)
      .doc("From world to local points")
      .property("hasChanged", &Transform::hasChanged, &Transform::setHasChanged)
      .doc("Set by any change to it or an ancestor; cleared by scripts")
      .method("SetPositionAndRotation", &Transform::SetPositionAndRotation)
      .doc("Sets world position and rotation at once")
      .params({"position", "rotation"})
      .methodOverloads(
          "Translate", [](Transform& t, Vector3 v) { t.Translate(v); },
          [](Transform& t, Vector3 v, Space s) { t.Translate(v, s); },
          [](Transform& t, float x, float y, float z) {
            // The three numbers are packed into one Vector3, so Translate(1, 0, 2) makes the same
            // engine call as Translate(Vector3(1, 0, 2)). No space is passed, which leaves the
            // choice to the engine's default argument.
            t.Translate({x, y, z});
          },
          [](Transform& t, float x, float y, float z, Space s) {
            // The same packing with the space given by the script, so Translate(0, 1, 0,
            // Space.World) moves along the world's Y however the object is turned.
            t.Translate({x, y, z}, s);
          })
      .doc("Moves by a vector, in its own axes unless World is given")
      .overloadParams({{"translation"}, {"translation", "relativeTo"}, {"x", "y", "z"}, {"x", "y", "z", "relativeTo"}})
      .methodOverloads(
          "Rotate", [](Transform& t, Vector3 e) { t.Rotate(e); },
          [](Transform& t, Vector3 axis, float angle) { t.Rotate(axis, angle, Space::Self); },
          [](Transform& t, Vector3 axis, float angle, Space s) { t.Rotate(axis, angle, s); },
          [](Transform& t, float x, float y, float z) { t.Rotate(x, y, z); },
          [](Transform& t, float x, float y, float z, Space s) { t.Rotate(x, y, z, s); })
      .doc("Turns by Euler angles, or by an angle around an axis")
      .overloadParams({{"eulers"},
                       {"axis", "angle"},
                       {"axis", "angle", "relativeTo"},
                       {"xAngle", "yAngle", "zAngle"},
                       {"xAngle", "yAngle", "zAngle", "relativeTo"}})
      .method("RotateAround", &Transform::RotateAround)
      .doc("Turns around a world axis through a world point")
      .params({"point", "axis", "angle"})
      .methodOverloads(
          "LookAt",
          [](Transform& t, const Transform& target, std::optional<Vector3> up) {
            // An omitted up vector becomes Vector3::up(), as in the overload for a point below, so
            // both forms agree on the default. The target is taken by reference rather than by
            // pointer, because there is no sensible direction to turn to without one.
            t.LookAt(target, up.value_or(Vector3::up()));
          },
          [](Transform& t, Vector3 p, std::optional<Vector3> up) { t.LookAt(p, up.value_or(Vector3::up())); })
      .doc("Turns +Z towards a transform or a world point")
      .overloadParams({{"target", "worldUp"}, {"worldPosition", "worldUp"}})
      .method("TransformPoint", &Transform::TransformPoint)
      .doc("A local point in world space")
      .params({"p"})
      .method("InverseTransformPoint", &Transform::InverseTransformPoint)
      .doc("A world point in local space")
      .params({"p"})
      .method("TransformDirection", &Transform::TransformDirection)
      .doc("A local direction in world space (rotation only)")
      .params({"d"})
      .method("InverseTransformDirection", &Transform::InverseTransformDirection)
      .doc("A world direction in local space (rotation only)")
      .params({"d"})
      .method("TransformVector", &Transform::TransformVector)
      .doc("A local vector in world space (rotation and scale)")
      .params({"v"})
      .method("InverseTransformVector", &Transform::InverseTransformVector)
      .doc("A world vector in local space (rotation and scale)")
      .params({"v"})
      .endClass();
}

}  // namespace vastmoor::exports
