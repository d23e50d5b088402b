// Engine.Vector2, Vector3, Vector4 and Quaternion: value types with fields, arithmetic and
// equality. Statics that share a name with a method (Normalize) are one function: it
// normalizes its argument in place and returns the result, so both spellings work.
#include <optional>
#include <string>

#include "engine/math/Mathf.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/math/Vector4.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "framework/luaapi/engine/MathExport.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {
namespace {

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using luabind::Ctor;

// Vector2 is the only one of the three vector types here whose * and / also take two vectors,
// component by component: Vector2(1, 2) * Vector2(3, 4) gives (3, 8). Multiplying by a number
// needs two overloads, since the number may stand on either side; dividing has the vector on the
// left only. For a dot product scripts call Dot, not *.
void exportVector2(luabind::Scope& ns) {
  // Each doc() describes the entry just before it, so a new entry goes in together with its own
  // text and never between an entry and its doc(). The static properties run their lambda on every
  // read and return a fresh value, so a script that changes what it got from Vector2.zero leaves
  // the next read untouched.
  ns.beginClass<Vector2>("Vector2")
      .doc("A 2D point or direction")
      .byValue()
      .constructors<Ctor<>, Ctor<float, float>>()
      .doc("Vector2(x, y); missing values are 0")
      .field("x", &Vector2::x)
      .doc("X component")
      .field("y", &Vector2::y)
      .doc("Y component")
      .staticProperty("zero", [] { return Vector2::zero(); })
      .doc("(0, 0)")
      .staticProperty("one", [] { return Vector2::one(); })
      .doc("(1, 1)")
      .staticProperty("up", [] { return Vector2::up(); })
      .doc("(0, 1)")
      .staticProperty("down", [] { return Vector2::down(); })
      .doc("(0, -1)")
      .staticProperty("left", [] { return Vector2::left(); })
      .doc("(-1, 0)")
      .staticProperty("right", [] { return Vector2::right(); })
      .doc("(1, 0)")
      .property("magnitude", &Vector2::magnitude)
      .doc("Length")
      .property("sqrMagnitude", &Vector2::sqrMagnitude)
      .doc("Squared length")
      .property("normalized", &Vector2::normalized)
      .doc("This direction with length 1 (zero when too short)")
      .method("Normalize",
              [](Vector2& v) {
                // The parameter is a non-const reference, so the caller's own vector changes: (3,
                // 4) has length 5 and becomes (0.6, 0.8). A script that still needs the old vector
                // should read the normalized property instead.
                v.Normalize();
                // The lambda names no return type, so this returns a copy and not a reference.
                // Afterwards the result and the normalized vector are equal but separate, and
                // setting x on one does not touch the other.
                return v;
              })
      .doc("Makes this vector length 1 and returns it")
      .method("Set", &Vector2::Set)
      .doc("Sets x and y")
      .function("Dot", &Vector2::Dot)
      .doc("Dot product")
      .function("Distance", &Vector2::Distance)
      .doc("Distance between two points")
      .function("Angle", &Vector2::Angle)
      .doc("Unsigned angle in degrees")
      .function("SignedAngle", &Vector2::SignedAngle)
      .doc("Signed angle in degrees, counter-clockwise positive")
      .function("Lerp", &Vector2::Lerp)
      .doc("Blend from a to b by t clamped to 0..1")
      .function("LerpUnclamped", &Vector2::LerpUnclamped)
      .doc("Blend from a to b by t")
      .function("MoveTowards", &Vector2::MoveTowards)
      .doc("Moves current towards target by at most maxDistanceDelta")
      .function("ClampMagnitude", &Vector2::ClampMagnitude)
      .doc("The vector shortened to at most maxLength")
      .function("Scale", &Vector2::Scale)
      .doc("Component-wise product")
      .function("Perpendicular", &Vector2::Perpendicular)
      .doc("The vector turned 90 degrees counter-clockwise")
      .function("Reflect", &Vector2::Reflect)
      .doc("Reflects a direction off a surface with this normal")
      .function("Min", &Vector2::Min)
      .doc("Component-wise minimum")
      .function("Max", &Vector2::Max)
      .doc("Component-wise maximum")
      .metamethod("__add", [](const Vector2& a, const Vector2& b) { return a + b; })
      .doc("a + b")
      .metamethod("__sub", [](const Vector2& a, const Vector2& b) { return a - b; })
      .doc("a - b")
      .metamethod("__unm", [](const Vector2& a) { return -a; })
      .doc("-a")
      .metamethod(
          "__mul", [](const Vector2& a, float s) { return a * s; }, [](float s, const Vector2& a) { return a * s; },
          [](const Vector2& a, const Vector2& b) { return a * b; })
      .doc("Scaling by a number, or component-wise product")
      .metamethod(
          "__div", [](const Vector2& a, float s) { return a / s; },
          [](const Vector2& a, const Vector2& b) { return a / b; })
      .doc("Division by a number, or component-wise")
      .metamethod("__tostring", [](const Vector2& v) { return text("(%.2f, %.2f)", v.x, v.y); })
      .doc("(x, y)")
      .endClass();
}

// SmoothDamp is the one entry that goes through the smoothDamp wrapper of MathExport.h, because
// the C++ function updates the velocity through a reference. The wrapper works on its own copy and
// returns two values, the new position and the new velocity; a script has to keep the second and
// pass it as currentVelocity next time, or the spring loses its motion. Leaving out maxSpeed means
// no limit, and leaving out deltaTime takes the current frame's.
void exportVector3(luabind::Scope& ns) {
  // Mind the units: Angle and SignedAngle return degrees, but RotateTowards takes its step in
  // radians, so a quarter turn is about 1.5708 and not 90. Quaternion's function of the same name
  // takes degrees. There is no product of two vectors under *, as there is for Vector2; scripts
  // use Scale for that, or Dot and Cross. The constructor with two numbers leaves z at 0.
  ns.beginClass<Vector3>("Vector3")
      .doc("A point or direction: x right, y up, z forward")
      .byValue()
      .constructors<Ctor<>, Ctor<float, float>, Ctor<float, float, float>>()
      .doc("Vector3(x, y, z); missing values are 0")
      .field("x", &Vector3::x)
      .doc("X component")
      .field("y", &Vector3::y)
      .doc("Y component")
      .field("z", &Vector3::z)
      .doc("Z component")
      .staticProperty("zero", [] { return Vector3::zero(); })
      .doc("(0, 0, 0)")
      .staticProperty("one", [] { return Vector3::one(); })
      .doc("(1, 1, 1)")
      .staticProperty("up", [] { return Vector3::up(); })
      .doc("(0, 1, 0)")
      .staticProperty("down", [] { return Vector3::down(); })
      .doc("(0, -1, 0)")
      .staticProperty("left", [] { return Vector3::left(); })
      .doc("(-1, 0, 0)")
      .staticProperty("right", [] { return Vector3::right(); })
      .doc("(1, 0, 0)")
      .staticProperty("forward", [] { return Vector3::forward(); })
      .doc("(0, 0, 1)")
      .staticProperty("back", [] { return Vector3::back(); })
      .doc("(0, 0, -1)")
      .property("magnitude", &Vector3::magnitude)
      .doc("Length")
      .property("sqrMagnitude", &Vector3::sqrMagnitude)
      .doc("Squared length")
      .property("normalized", &Vector3::normalized)
      .doc("This direction with length 1 (zero when too short)")
      .method("Normalize",
              [](Vector3& v) {
                // Works in place as for Vector2: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8).
                v.Normalize();
                // A copy again, so later changes to the result do not reach the vector that was
                // normalized.
                return v;
              })
      .doc("Makes this vector length 1 and returns it")
      .method("Set", &Vector3::Set)
      .doc("Sets x, y and z")
      .function("Dot", &Vector3::Dot)
      .doc("Dot product")
      .function("Cross", &Vector3::Cross)
      .doc("Cross product (left-handed)")
      .function("Distance", &Vector3::Distance)
      .doc("Distance between two points")
      .function("SqrDistance", &Vector3::SqrDistance)
      .doc("Squared distance between two points")
      .function("Magnitude", &Vector3::Magnitude)
      .doc("Length of v")
      .function("Angle", &Vector3::Angle)
      .doc("Unsigned angle in degrees")
      .function("SignedAngle", &Vector3::SignedAngle)
      .doc("Angle in degrees around axis")
      .function("Lerp", &Vector3::Lerp)
      .doc("Blend from a to b by t clamped to 0..1")
      .function("LerpUnclamped", &Vector3::LerpUnclamped)
      .doc("Blend from a to b by t")
      .function("Slerp", &Vector3::Slerp)
      .doc("Spherical blend of two directions")
      .function("MoveTowards", &Vector3::MoveTowards)
      .doc("Moves current towards target by at most maxDistanceDelta")
      .function("RotateTowards", &Vector3::RotateTowards)
      .doc("Turns current towards target by at most maxRadiansDelta")
      .function("SmoothDamp", smoothDamp<Vector3>(&Vector3::SmoothDamp))
      .doc("Spring towards target; returns the value and the new velocity")
      .params({"current", "target", "currentVelocity", "smoothTime", "maxSpeed", "deltaTime"})
      .function("ClampMagnitude", &Vector3::ClampMagnitude)
      .doc("The vector shortened to at most maxLength")
      .function("Project", &Vector3::Project)
      .doc("Projection of v onto a direction")
      .function("ProjectOnPlane", &Vector3::ProjectOnPlane)
      .doc("Projection of v onto the plane with this normal")
      .function("Reflect", &Vector3::Reflect)
      .doc("Reflects a direction off a surface with this normal")
      .function("Scale", &Vector3::Scale)
      .doc("Component-wise product")
      .function("Min", &Vector3::Min)
      .doc("Component-wise minimum")
      .function("Max", &Vector3::Max)
      .doc("Component-wise maximum")
      .metamethod("__add", [](const Vector3& a, const Vector3& b) { return a + b; })
      .doc("a + b")
      .metamethod("__sub", [](const Vector3& a, const Vector3& b) { return a - b; })
      .doc("a - b")
      .metamethod("__unm", [](const Vector3& a) { return -a; })
      .doc("-a")
      .metamethod(
          "__mul", [](const Vector3& a, float s) { return a * s; }, [](float s, const Vector3& a) { return a * s; })
      .doc("Scaling by a number")
      .metamethod("__div", [](const Vector3& a, float s) { return a / s; })
      .doc("Division by a number")
      .metamethod("__tostring", [](const Vector3& v) { return text("(%.2f, %.2f, %.2f)", v.x, v.y, v.z); })
      .doc("(x, y, z)")
      .endClass();
}

// A smaller set than Vector3 has. There is no Normalize that works in place, only the normalized
// property, which leaves the vector as it was. As with Vector3, * takes a number on either side
// but not two vectors; Scale does the component-wise product.
void exportVector4(luabind::Scope& ns) {
  // Construction takes no numbers or all four; no form with two or three is declared. The text
  // form rounds to two decimals, so 0.001 shows as 0.00 and two different vectors can print alike:
  // compare the values, not their text.
  ns.beginClass<Vector4>("Vector4")
      .doc("Four floats: homogeneous points, shader parameters")
      .byValue()
      .constructors<Ctor<>, Ctor<float, float, float, float>>()
      .doc("Vector4(x, y, z, w)")
      .field("x", &Vector4::x)
      .doc("X component")
      .field("y", &Vector4::y)
      .doc("Y component")
      .field("z", &Vector4::z)
      .doc("Z component")
      .field("w", &Vector4::w)
      .doc("W component")
      .staticProperty("zero", [] { return Vector4::zero(); })
      .doc("(0, 0, 0, 0)")
      .staticProperty("one", [] { return Vector4::one(); })
      .doc("(1, 1, 1, 1)")
      .property("magnitude", &Vector4::magnitude)
      .doc("Length")
      .property("sqrMagnitude", &Vector4::sqrMagnitude)
      .doc("Squared length")
      .property("normalized", &Vector4::normalized)
      .doc("This vector with length 1")
      .function("Dot", &Vector4::Dot)
      .doc("Dot product")
      .function("Lerp", &Vector4::Lerp)
      .doc("Blend from a to b by t clamped to 0..1")
      .function("Scale", &Vector4::Scale)
      .doc("Component-wise product")
      .metamethod("__add", [](const Vector4& a, const Vector4& b) { return a + b; })
      .doc("a + b")
      .metamethod("__sub", [](const Vector4& a, const Vector4& b) { return a - b; })
      .doc("a - b")
      .metamethod("__unm", [](const Vector4& a) { return -a; })
      .doc("-a")
      .metamethod(
          "__mul", [](const Vector4& a, float s) { return a * s; }, [](float s, const Vector4& a) { return a * s; })
      .doc("Scaling by a number")
      .metamethod("__div", [](const Vector4& a, float s) { return a / s; })
      .doc("Division by a number")
      .metamethod("__tostring", [](const Vector4& v) { return text("(%.2f, %.2f, %.2f, %.2f)", v.x, v.y, v.z, v.w); })
      .doc("(x, y, z, w)")
      .endClass();
}

// Here * has two meanings, chosen by the right operand: with another quaternion it combines the
// rotations, with a Vector3 it rotates the vector. The quaternion stands on the left in both; a
// vector on the left or a plain number has no overload. x, y, z and w can be written one by one,
// which may leave the length other than 1 until Normalize is called.
void exportQuaternion(luabind::Scope& ns) {
  // Euler accepts three numbers or one Vector3. Assigning eulerAngles replaces the whole rotation
  // with Euler of the vector given, so all three angles count. What is read back can differ from
  // what was assigned, since reading gives angles in [0, 360): a turn of -90 about y alone comes
  // back as about 270. The text form has five decimals where the vectors have two.
  ns.beginClass<Quaternion>("Quaternion")
      .doc("A rotation (x, y, z, w); Euler angles in degrees, applied Z, then X, then Y")
      .byValue()
      .constructors<Ctor<>, Ctor<float, float, float, float>>()
      .doc("Quaternion(x, y, z, w); no arguments is the identity")
      .field("x", &Quaternion::x)
      .doc("X component")
      .field("y", &Quaternion::y)
      .doc("Y component")
      .field("z", &Quaternion::z)
      .doc("Z component")
      .field("w", &Quaternion::w)
      .doc("W component")
      .staticProperty("identity", [] { return Quaternion::identity(); })
      .doc("No rotation")
      .overloads(
          "Euler", [](float x, float y, float z) { return Quaternion::Euler(x, y, z); },
          [](const Vector3& e) { return Quaternion::Euler(e); })
      .doc("The rotation of these Euler angles in degrees")
      .function("AngleAxis", &Quaternion::AngleAxis)
      .doc("A rotation of degrees around axis")
      .function("LookRotation",
                [](const Vector3& forward, std::optional<Vector3> up) {
                  // The optional parameter lets scripts leave the second argument out:
                  // LookRotation(forward) then behaves as LookRotation(forward, Vector3.up), with
                  // (0, 1, 0) filled in here.
                  return Quaternion::LookRotation(forward, up.value_or(Vector3::up()));
                })
      .doc("The rotation that looks along forward with up as close to up as it can")
      .function("FromToRotation", &Quaternion::FromToRotation)
      .doc("The rotation that turns from into to")
      .function("Slerp", &Quaternion::Slerp)
      .doc("Spherical blend by t clamped to 0..1")
      .function("SlerpUnclamped", &Quaternion::SlerpUnclamped)
      .doc("Spherical blend by t")
      .function("Lerp", &Quaternion::Lerp)
      .doc("Normalized linear blend by t clamped to 0..1")
      .function("LerpUnclamped", &Quaternion::LerpUnclamped)
      .doc("Normalized linear blend by t")
      .function("RotateTowards", &Quaternion::RotateTowards)
      .doc("Turns from towards to by at most maxDegreesDelta")
      .function("Inverse", &Quaternion::Inverse)
      .doc("The opposite rotation")
      .function("Dot", &Quaternion::Dot)
      .doc("Dot product")
      .function("Angle", &Quaternion::Angle)
      .doc("Degrees between two rotations")
      .method("Normalize",
              [](Quaternion& q) {
                // Changes the caller's quaternion in place: (0, 0, 0, 2) has length 2 and becomes
                // (0, 0, 0, 1).
                q.Normalize();
                // Returned by value like the vectors' Normalize, so the result can be changed
                // without touching the original.
                return q;
              })
      .doc("Makes this rotation unit length and returns it")
      .property("normalized", &Quaternion::normalized)
      .doc("This rotation with unit length")
      .property("eulerAngles", &Quaternion::eulerAngles,
                [](Quaternion& q, const Vector3& e) { q = Quaternion::Euler(e); })
      .doc("Euler angles in degrees, each in [0, 360)")
      .method("ToAngleAxis", &Quaternion::ToAngleAxis)
      .doc("Returns the angle in degrees and the axis")
      .method("Set", &Quaternion::Set)
      .doc("Sets x, y, z and w")
      .metamethod(
          "__mul", [](const Quaternion& a, const Quaternion& b) { return a * b; },
          [](const Quaternion& q, const Vector3& v) { return q * v; })
      .doc("Combines two rotations, or rotates a vector")
      .metamethod("__tostring",
                  [](const Quaternion& q) { return text("(%.5f, %.5f, %.5f, %.5f)", q.x, q.y, q.z, q.w); })
      .doc("(x, y, z, w)")
      .endClass();
}

}  // namespace

// These four classes are what other exports pass in and out: Input returns positions and the
// gyroscope's attitude as them, and NavMeshAgent takes and returns Vector3. Nothing is kept in a
// static here, so the registration goes only to the state passed in.
void OpenMathExports(luabind::State& state) {
  luabind::Module root(state);
  // The other Open functions use the same namespace name, which is how their classes come to sit
  // beside these under Engine.
  luabind::Scope ns = root.beginNamespace("Engine");
  // The four calls share one scope, and each ends its class with endClass() before the next begins
  // one. A helper added here has to do the same, or the following class would start while its own
  // is still open.
  exportVector2(ns);
  exportVector3(ns);
  exportVector4(ns);
  // Comes after Vector3, which Euler, LookRotation, eulerAngles and the rotating * all use.
  exportQuaternion(ns);
}

}  // namespace vastmoor::exports
