// Engine.Physics and Physics2D, the collider and body types, PhysicMaterial, RaycastHit,
// RaycastHit2D and the contact records. A cast's hit comes back after its answer: local hit, info =
// Physics.Raycast(ray, 100).
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {
namespace {

using namespace engine::physics;
using engine::Quaternion;
using engine::Ray;
using engine::Vector2;
using engine::Vector3;

// Stands for a cast without a length limit, since no finite distance exceeds infinity.
constexpr float kEndless = std::numeric_limits<float>::infinity();

// Used by the 3D casts, the 2D casts and Collider's own Raycast, so an omitted distance means the
// same in each of them.
float distanceOr(std::optional<float> d) { return d.value_or(kEndless); }
// Only an omitted mask gets the default. An explicit 0 stays 0 and selects no layer. The default
// leaves out layer 2, whose bit is 1 << 2 = 4. The overlap and check functions do not use this
// helper; they fall back to AllLayers.
int maskOr(std::optional<int> m) { return m.value_or(Physics::DefaultRaycastLayers); }

// Turns the C++ form, a bool with a hit filled through a reference, into a pair that Lua receives
// as two results. Both overloads of Physics.Raycast end here, so the defaults for distance and
// mask are applied in one place.
std::tuple<bool, RaycastHit> raycast(const Ray& ray, std::optional<float> maxDistance, std::optional<int> mask) {
  // Created before the cast so that there is a second result on a miss too. Scripts should read it
  // only when the first result is true.
  RaycastHit hit;
  bool got = Physics::Raycast(ray, hit, distanceOr(maxDistance), maskOr(mask));
  return {got, hit};
}

// The process-wide registries, filled once; descriptions get the types with their fields last,
// so that the script registration does not replace them with field-less ones.
void registerComponents() {
  // The lambda runs for the first Lua state only, as the initialiser of a function-local static,
  // which C++ runs once per process. Later states go straight on to describing their classes.
  static const bool registered = [] {
    RegisterLuaComponentType<Collider>("Collider");
    RegisterLuaComponentType<BoxCollider>("BoxCollider");
    RegisterLuaComponentType<SphereCollider>("SphereCollider");
    RegisterLuaComponentType<CapsuleCollider>("CapsuleCollider");
    RegisterLuaComponentType<MeshCollider>("MeshCollider");
    RegisterLuaComponentType<PlaneCollider>("PlaneCollider");
    RegisterLuaComponentType<Rigidbody>("Rigidbody");
    RegisterLuaComponentType<Collider2D>("Collider2D");
    RegisterLuaComponentType<BoxCollider2D>("BoxCollider2D");
    RegisterLuaComponentType<CircleCollider2D>("CircleCollider2D");
    RegisterLuaComponentType<Rigidbody2D>("Rigidbody2D");
    RegisterComponentTypes();
    return true;
  }();
  (void)registered;
}

// Describes the plain values and enumerations that the collider, body and query functions take or
// return. It runs first of the four export steps.
void exportValues(luabind::Scope& ns) {
  // Because material is handed out as a copy, c.material.bounciness = 1 changes only that copy. A
  // script has to take it with m = c.material, set m.bounciness = 1, and assign c.material = m. As
  // an example of the averaging, surfaces with dynamic friction 0.6 and 0.2 slide on each other
  // with 0.4.
  ns.beginClass<PhysicMaterial>("PhysicMaterial")
      .doc("How a surface slides and bounces; a collider keeps its own copy (set material to change it)")
      .byValue()
      .constructor<>()
      .doc("PhysicMaterial(): friction 0.6, no bounce")
      .field("dynamicFriction", &PhysicMaterial::dynamicFriction)
      .doc("Friction while sliding; two surfaces use the average")
      .field("staticFriction", &PhysicMaterial::staticFriction)
      .doc("Friction at rest")
      .field("bounciness", &PhysicMaterial::bounciness)
      .doc("0 no bounce .. 1 full bounce; two surfaces use the average")
      .endClass();

  // The point, normal and distance are stored in the value, while the collider and what hangs on
  // it are fetched by a call at each read. A kept hit therefore still has its numbers after the
  // collider is destroyed. A ray going straight down from (0, 5, 0) onto ground at height 0 gives
  // distance 5 and normal (0, 1, 0).
  ns.beginClass<RaycastHit>("RaycastHit")
      .doc("Where a ray met a collider")
      .byValue()
      .field("point", &RaycastHit::point)
      .doc("The world point hit")
      .field("normal", &RaycastHit::normal)
      .doc("The surface normal there")
      .field("distance", &RaycastHit::distance)
      .doc("From the ray's origin to the point")
      .property("collider", &RaycastHit::collider)
      .doc("The collider hit (nil once destroyed)")
      .property("transform", &RaycastHit::transform)
      .doc("The transform of the collider's object")
      .property("gameObject", &RaycastHit::gameObject)
      .doc("The collider's object")
      .property("rigidbody", &RaycastHit::rigidbody)
      .doc("The collider's rigid body, or nil")
      .endClass();

  // A hit 2.5 units along a cast of length 10 has fraction 0.25. There is no gameObject entry as
  // on RaycastHit; a script reaches it through collider.gameObject, once it knows that collider is
  // not nil.
  ns.beginClass<RaycastHit2D>("RaycastHit2D")
      .doc("Where a 2D cast met a collider; collider is nil when it met none")
      .byValue()
      .field("point", &RaycastHit2D::point)
      .doc("The world point hit")
      .field("normal", &RaycastHit2D::normal)
      .doc("The surface normal there")
      .field("distance", &RaycastHit2D::distance)
      .doc("From the cast's origin to the point")
      .field("fraction", &RaycastHit2D::fraction)
      .doc("The distance as a fraction of the cast's length")
      .property("collider", &RaycastHit2D::collider)
      .doc("The collider hit, or nil")
      .property("transform", &RaycastHit2D::transform)
      .doc("The transform of the collider's object, or nil")
      .property("rigidbody", &RaycastHit2D::rigidbody)
      .doc("The collider's body, or nil")
      .endClass();

  // A separation of -0.02 means the shapes overlap by 0.02 units at this point. The normal depends
  // on the side: the other object sees the same contact with the opposite direction.
  ns.beginClass<ContactPoint>("ContactPoint")
      .doc("One point where two colliders touch")
      .byValue()
      .field("point", &ContactPoint::point)
      .doc("The world point")
      .field("normal", &ContactPoint::normal)
      .doc("From the other collider toward this one")
      .field("separation", &ContactPoint::separation)
      .doc("Negative while the shapes overlap")
      .endClass();

  // Every entry is told from one side, so the two objects get mirrored values. If this object
  // moves at (1, 0, 0) and the other at (3, 0, 0), relativeVelocity here is (2, 0, 0), and on the
  // other side it is (-2, 0, 0).
  ns.beginClass<Collision>("Collision")
      .doc("A contact with another collider, as one of the two objects sees it")
      .byValue()
      .property("collider", &Collision::collider)
      .doc("The other collider (nil once destroyed)")
      .property("rigidbody", &Collision::rigidbody)
      .doc("The other collider's body, or nil")
      .property("gameObject", &Collision::gameObject)
      .doc("The other collider's object")
      .property("transform", &Collision::transform)
      .doc("The other collider's transform")
      .field("relativeVelocity", &Collision::relativeVelocity)
      .doc("The other's velocity minus this one's")
      .field("contacts", &Collision::contacts)
      .doc("The touching points")
      .property("contactCount", &Collision::contactCount)
      .doc("How many points touch")
      .endClass();

  // Unlike Collision, this has one normal for the whole contact, and its list is called points
  // instead of contacts. Scripts ported between 2D and 3D have to change both.
  ns.beginClass<Collision2D>("Collision2D")
      .doc("A 2D contact with another collider, as one of the two objects sees it")
      .byValue()
      .property("collider", &Collision2D::collider)
      .doc("The other collider (nil once destroyed)")
      .property("rigidbody", &Collision2D::rigidbody)
      .doc("The other collider's body, or nil")
      .field("relativeVelocity", &Collision2D::relativeVelocity)
      .doc("The other's velocity minus this one's")
      .field("points", &Collision2D::points)
      .doc("The touching points")
      .field("normal", &Collision2D::normal)
      .doc("From the other collider toward this one")
      .property("contactCount", &Collision2D::contactCount)
      .doc("How many points touch")
      .endClass();

  // Adding works as a combination only while each axis is counted once. Adding a flag to itself,
  // or FreezePositionX to FreezePosition, which already covers it, carries into other bits and
  // freezes something else.
  ns.enumeration<RigidbodyConstraints>("RigidbodyConstraints")
      .doc("Axes a body may not move or turn along (flags, add them)")
      .value("None", RigidbodyConstraints::None)
      .doc("Free")
      .value("FreezePositionX", RigidbodyConstraints::FreezePositionX)
      .doc("No moving along X")
      .value("FreezePositionY", RigidbodyConstraints::FreezePositionY)
      .doc("No moving along Y")
      .value("FreezePositionZ", RigidbodyConstraints::FreezePositionZ)
      .doc("No moving along Z")
      .value("FreezeRotationX", RigidbodyConstraints::FreezeRotationX)
      .doc("No turning about X")
      .value("FreezeRotationY", RigidbodyConstraints::FreezeRotationY)
      .doc("No turning about Y")
      .value("FreezeRotationZ", RigidbodyConstraints::FreezeRotationZ)
      .doc("No turning about Z")
      .value("FreezePosition", RigidbodyConstraints::FreezePosition)
      .doc("No moving")
      .value("FreezeRotation", RigidbodyConstraints::FreezeRotation)
      .doc("No turning")
      .value("FreezeAll", RigidbodyConstraints::FreezeAll)
      .doc("Neither")
      .endEnum();

  // For a body of mass 2, a vector of length 10 and a step of 0.02 seconds, the speed gained is 10
  // / 2 * 0.02 = 0.1 with Force, 10 * 0.02 = 0.2 with Acceleration, 10 / 2 = 5 with Impulse and 10
  // with VelocityChange.
  ns.enumeration<ForceMode>("ForceMode")
      .doc("How AddForce reads its vector")
      .value("Force", ForceMode::Force)
      .doc("Newtons over the step (mass counts)")
      .value("Acceleration", ForceMode::Acceleration)
      .doc("Metres per second squared over the step")
      .value("Impulse", ForceMode::Impulse)
      .doc("An instant push (mass counts)")
      .value("VelocityChange", ForceMode::VelocityChange)
      .doc("An instant change of velocity")
      .endEnum();

  // The values for Rigidbody2D.bodyType. The 3D Rigidbody has no such property and offers only its
  // isKinematic switch.
  ns.enumeration<RigidbodyType2D>("RigidbodyType2D")
      .doc("How a 2D body moves")
      .value("Dynamic", RigidbodyType2D::Dynamic)
      .doc("Under gravity, forces and contacts")
      .value("Kinematic", RigidbodyType2D::Kinematic)
      .doc("Only by its velocity or its transform")
      .value("Static", RigidbodyType2D::Static)
      .doc("Never")
      .endEnum();
}

// Collider comes first because the five shapes name it as their base and take isTrigger, material,
// bounds and Raycast from it. Rigidbody is described on Component instead of Behaviour, so it has
// no enabled switch in Lua.
void exportColliders(luabind::Scope& ns) {
  // material and sharedMaterial are bound to the same getter and setter. Both give a copy, and
  // assigning either has the same effect, so there is no shared instance behind the second name.
  ns.beginClass<Collider, engine::Behaviour>("Collider")
      .doc("A shape rays, triggers and bodies meet; counts while enabled on an active object")
      .property("isTrigger", &Collider::isTrigger, &Collider::setIsTrigger)
      .doc("Reports what passes through it and stops nothing")
      .property("material", &Collider::material, &Collider::setMaterial)
      .doc("A copy of its surface material; assign one to change it")
      .property("sharedMaterial", &Collider::material, &Collider::setMaterial)
      .doc("The same as material")
      .property("bounds", &Collider::bounds)
      .doc("The world-space box around it")
      .property("attachedRigidbody", &Collider::attachedRigidbody)
      .doc("The rigid body it moves with, or nil")
      .method("Raycast",
              [](const Collider& c, const Ray& ray, std::optional<float> maxDistance) {
                // Tests one shape, so there is no layer mask to give. The hit is made up front, as
                // in the raycast helper, to have a second result on a miss.
                RaycastHit hit;
                bool got = c.Raycast(ray, hit, distanceOr(maxDistance));
                // The same order as Physics.Raycast, the answer and then the hit, so scripts can
                // unpack both alike.
                return std::make_tuple(got, hit);
              })
      .doc("This collider alone: whether the ray meets it within maxDistance, then the RaycastHit")
      .params({"ray", "maxDistance"})
      .endClass();

  ns.beginClass<BoxCollider, Collider>("BoxCollider")
      .doc("A box in the object's space")
      .property("center", &BoxCollider::center, &BoxCollider::setCenter)
      .doc("Its centre in the object's space")
      .property("size", &BoxCollider::size, &BoxCollider::setSize)
      .doc("Its size in the object's space")
      .endClass();

  // A ball stays a ball under uneven scaling: with radius 0.5 and an object scaled by (1, 3, 2),
  // the world radius is 0.5 * 3 = 1.5.
  ns.beginClass<SphereCollider, Collider>("SphereCollider")
      .doc("A ball; the radius grows with the object's largest scale")
      .property("center", &SphereCollider::center, &SphereCollider::setCenter)
      .doc("Its centre in the object's space")
      .property("radius", &SphereCollider::radius, &SphereCollider::setRadius)
      .doc("Its radius in the object's space")
      .endClass();

  // Since the height includes both round ends, a capsule of height 2 and radius 0.5 has a straight
  // part of 2 - 2 * 0.5 = 1.
  ns.beginClass<CapsuleCollider, Collider>("CapsuleCollider")
      .doc("A cylinder with round ends")
      .property("center", &CapsuleCollider::center, &CapsuleCollider::setCenter)
      .doc("Its centre in the object's space")
      .property("radius", &CapsuleCollider::radius, &CapsuleCollider::setRadius)
      .doc("Its radius")
      .property("height", &CapsuleCollider::height, &CapsuleCollider::setHeight)
      .doc("Its length including the ends")
      .property("direction", &CapsuleCollider::direction, &CapsuleCollider::setDirection)
      .doc("Its axis: 0 X, 1 Y, 2 Z")
      .endClass();

  // vertices and triangles have getters only. They are replaced together through SetMesh, because
  // the indices make sense only against their own vertex list. With four vertices the valid
  // indices are 0 to 3, and a 4 makes the call return false. The indices count from 0 although Lua
  // lists count from 1.
  ns.beginClass<MeshCollider, Collider>("MeshCollider")
      .doc("Triangles in the object's space, hit from the side their winding faces")
      .property("vertices", &MeshCollider::vertices)
      .doc("The vertices")
      .property("triangles", &MeshCollider::triangles)
      .doc("Three vertex indices (0-based) per triangle")
      .method("SetMesh", &MeshCollider::SetMesh)
      .doc("Sets vertices and triangles; false (the old mesh kept) when an index is out of range")
      .params({"vertices", "triangles"})
      .endClass();

  // Only the height of the centre along the object's up matters. On an unrotated object at the
  // origin, (0, 1, 0) raises the ground by 1, while (5, 0, 0) describes the same ground as (0, 0,
  // 0).
  ns.beginClass<PlaneCollider, Collider>("PlaneCollider")
      .doc("An endless ground facing the object's up, hit from above")
      .property("center", &PlaneCollider::center, &PlaneCollider::setCenter)
      .doc("A point of it in the object's space")
      .endClass();

  // position and rotation are read-only here; scripts change them through MovePosition and
  // MoveRotation. AddForce and AddTorque are wrapped in lambdas to make the mode optional, since a
  // bound member function pointer carries no default arguments. AddForce(f) is thus the same as
  // AddForce(f, ForceMode.Force).
  ns.beginClass<Rigidbody, engine::Component>("Rigidbody")
      .doc("Moves its object under gravity, forces and contacts; kinematic ones follow their transform")
      .property("mass", &Rigidbody::mass, &Rigidbody::setMass)
      .doc("Mass in kilograms")
      .property("isKinematic", &Rigidbody::isKinematic, &Rigidbody::setIsKinematic)
      .doc("Moved by scripts only, pushing others without being pushed")
      .property("useGravity", &Rigidbody::useGravity, &Rigidbody::setUseGravity)
      .doc("Whether gravity pulls it")
      .property("drag", &Rigidbody::drag, &Rigidbody::setDrag)
      .doc("Slowing of its motion per second")
      .property("angularDrag", &Rigidbody::angularDrag, &Rigidbody::setAngularDrag)
      .doc("Slowing of its turning per second")
      .property("constraints", &Rigidbody::constraints, &Rigidbody::setConstraints)
      .doc("RigidbodyConstraints flags")
      .property("velocity", &Rigidbody::velocity, &Rigidbody::setVelocity)
      .doc("World velocity")
      .property("angularVelocity", &Rigidbody::angularVelocity, &Rigidbody::setAngularVelocity)
      .doc("Radians per second about each world axis")
      .property("position", &Rigidbody::position)
      .doc("World position")
      .property("rotation", &Rigidbody::rotation)
      .doc("World rotation")
      .method("MovePosition", &Rigidbody::MovePosition)
      .doc("Places it at a world position")
      .params({"position"})
      .method("MoveRotation", &Rigidbody::MoveRotation)
      .doc("Turns it to a world rotation")
      .params({"rot"})
      .method("AddForce", [](Rigidbody& b, const Vector3& f,
                             std::optional<ForceMode> mode) { b.AddForce(f, mode.value_or(ForceMode::Force)); })
      .doc("Pushes it at the next fixed step (ForceMode, default Force)")
      .params({"force", "mode"})
      .method("AddTorque", [](Rigidbody& b, const Vector3& t,
                              std::optional<ForceMode> mode) { b.AddTorque(t, mode.value_or(ForceMode::Force)); })
      .doc("Turns it at the next fixed step: Force and Acceleration as a torque, the others as a torque impulse")
      .params({"torque", "mode"})
      .endClass();
}

// The 2D counterpart of exportColliders, again with the base class before the shapes.
void exportColliders2D(luabind::Scope& ns) {
  // The placement property is called offset and sits on the base, so box and circle share it,
  // where the 3D shapes each have a center of their own. The surface material is offered only as
  // sharedMaterial, and there is no Raycast for a single collider.
  ns.beginClass<Collider2D, engine::Behaviour>("Collider2D")
      .doc("A 2D shape in the X-Y plane")
      .property("offset", &Collider2D::offset, &Collider2D::setOffset)
      .doc("Its centre in the object's space")
      .property("isTrigger", &Collider2D::isTrigger, &Collider2D::setIsTrigger)
      .doc("Reports what passes through it and stops nothing")
      .property("sharedMaterial", &Collider2D::material, &Collider2D::setMaterial)
      .doc("A copy of its surface material; assign one to change it")
      .property("attachedRigidbody", &Collider2D::attachedRigidbody)
      .doc("The body it moves with, or nil")
      .property("bounds", &Collider2D::bounds)
      .doc("The world-space box around it")
      .endClass();
  ns.beginClass<BoxCollider2D, Collider2D>("BoxCollider2D")
      .doc("A 2D box")
      .property("size", &BoxCollider2D::size, &BoxCollider2D::setSize)
      .doc("Its size in the object's space")
      .endClass();
  ns.beginClass<CircleCollider2D, Collider2D>("CircleCollider2D")
      .doc("A 2D circle")
      .property("radius", &CircleCollider2D::radius, &CircleCollider2D::setRadius)
      .doc("Its radius in the object's space")
      .endClass();
  // Turning is measured in degrees here but in radians on Rigidbody: half a turn per second is 180
  // for this class and about 3.14 for the other. AddForce is bound directly and takes no mode.
  // position has no setter in Lua.
  ns.beginClass<Rigidbody2D, engine::Component>("Rigidbody2D")
      .doc("Moves its object in the X-Y plane")
      .property("bodyType", &Rigidbody2D::bodyType, &Rigidbody2D::setBodyType)
      .doc("RigidbodyType2D")
      .property("isKinematic", &Rigidbody2D::isKinematic, &Rigidbody2D::setIsKinematic)
      .doc("Moved only by its velocity or its transform")
      .property("mass", &Rigidbody2D::mass, &Rigidbody2D::setMass)
      .doc("Mass")
      .property("gravityScale", &Rigidbody2D::gravityScale, &Rigidbody2D::setGravityScale)
      .doc("How strongly gravity pulls it")
      .property("drag", &Rigidbody2D::drag, &Rigidbody2D::setDrag)
      .doc("Slowing of its motion")
      .property("angularDrag", &Rigidbody2D::angularDrag, &Rigidbody2D::setAngularDrag)
      .doc("Slowing of its turning")
      .property("freezeRotation", &Rigidbody2D::freezeRotation, &Rigidbody2D::setFreezeRotation)
      .doc("Never turns")
      .property("velocity", &Rigidbody2D::velocity, &Rigidbody2D::setVelocity)
      .doc("Velocity")
      .property("angularVelocity", &Rigidbody2D::angularVelocity, &Rigidbody2D::setAngularVelocity)
      .doc("Degrees per second, counter-clockwise")
      .property("position", &Rigidbody2D::position)
      .doc("Position in the plane")
      .method("AddForce", &Rigidbody2D::AddForce)
      .doc("Pushes it at the next fixed step")
      .params({"force"})
      .endClass();
}

// Describes the query functions last, after the values they return and the colliders they report.
// The lambdas fill in omitted arguments and otherwise pass the call on.
void exportPhysics(luabind::Scope& ns) {
  // The three layer masks are given through getters without a setter, so scripts can read them but
  // have nothing to assign through. gravity and queriesHitTriggers do have setters, and they
  // belong to Physics as a whole, not to one body or one query.
  ns.beginClass<Physics>("Physics")
      .doc("Ray casts and overlap tests against the scene's colliders (triggers only with queriesHitTriggers)")
      .staticProperty("IgnoreRaycastLayer", [] { return Physics::IgnoreRaycastLayer; })
      .doc("The mask of layer 2, which casts skip by default")
      .staticProperty("DefaultRaycastLayers", [] { return Physics::DefaultRaycastLayers; })
      .doc("Every layer but Ignore Raycast")
      .staticProperty("AllLayers", [] { return Physics::AllLayers; })
      .doc("Every layer")
      .staticProperty("gravity", &Physics::gravity, &Physics::setGravity)
      .doc("The pull on every body, (0, -9.81, 0) by default")
      .staticProperty("queriesHitTriggers", &Physics::queriesHitTriggers, &Physics::setQueriesHitTriggers)
      .doc("Whether casts and overlaps see triggers (off by default)")
      .overloads(
          "Raycast", [](const Ray& ray, std::optional<float> d, std::optional<int> m) { return raycast(ray, d, m); },
          [](const Vector3& origin, const Vector3& direction, std::optional<float> d, std::optional<int> m) {
            // Builds a Ray and joins the same helper as the first overload, so the two forms
            // differ only in how the ray is written. Raycast(origin, direction, 100, 1) looks up
            // to 100 units far at layer 0 alone, because mask 1 has just bit 0 set.
            return raycast(Ray(origin, direction), d, m);
          })
      .doc(
          "Raycast(ray or origin, direction, maxDistance, layerMask): whether a collider is hit, then the nearest "
          "RaycastHit")
      .overloadParams({{"ray", "maxDistance", "layerMask"}, {"origin", "direction", "maxDistance", "layerMask"}})
      .overloads(
          "RaycastAll",
          [](const Ray& ray, std::optional<float> d, std::optional<int> m) {
            // Returns just the list, without a leading bool. A script tests whether the list is
            // empty instead.
            return Physics::RaycastAll(ray, distanceOr(d), maskOr(m));
          },
          [](const Vector3& origin, const Vector3& direction, std::optional<float> d, std::optional<int> m) {
            // The origin and direction form again, with the same defaults as the Ray form above.
            return Physics::RaycastAll(Ray(origin, direction), distanceOr(d), maskOr(m));
          })
      .doc("Every RaycastHit along the ray, nearest first")
      .overloadParams({{"ray", "maxDistance", "layerMask"}, {"origin", "direction", "maxDistance", "layerMask"}})
      .function("OverlapSphere",
                [](const Vector3& c, float r, std::optional<int> m) {
                  // An omitted mask means every layer here, layer 2 included, whereas the casts
                  // skip that layer. An object hidden from rays by its layer is therefore still
                  // found, and a script that wants both to agree has to pass the mask itself.
                  return Physics::OverlapSphere(c, r, m.value_or(Physics::AllLayers));
                })
      .doc("The colliders touching a ball")
      .params({"position", "radius", "layerMask"})
      .function("OverlapBox",
                [](const Vector3& c, const Vector3& half, std::optional<Quaternion> q, std::optional<int> m) {
                  // The size is given as halves: halfExtents of (1, 2, 3) cover a box of 2 by 4 by
                  // 6 around the centre. Without an orientation the identity is used, which lines
                  // the box up with the world axes.
                  return Physics::OverlapBox(c, half, q.value_or(Quaternion::identity()),
                                             m.value_or(Physics::AllLayers));
                })
      .doc("The colliders touching a box given by its half sizes and rotation")
      .params({"center", "halfExtents", "orientation", "layerMask"})
      .function("CheckSphere",
                [](const Vector3& c, float r, std::optional<int> m) {
                  // Takes the same arguments and defaults as OverlapSphere but answers only yes or
                  // no, which suits scripts that do not need the list.
                  return Physics::CheckSphere(c, r, m.value_or(Physics::AllLayers));
                })
      .doc("Whether any collider touches the ball")
      .params({"position", "radius", "layerMask"})
      .function("CheckBox",
                [](const Vector3& c, const Vector3& half, std::optional<Quaternion> q, std::optional<int> m) {
                  // Its defaults have to stay equal to those of OverlapBox, or the two would
                  // disagree about the same box.
                  return Physics::CheckBox(c, half, q.value_or(Quaternion::identity()), m.value_or(Physics::AllLayers));
                })
      .doc("Whether any collider touches the box")
      .params({"center", "halfExtents", "orientation", "layerMask"})
      .endClass();

  // Has casts only, no overlap or check functions. Its gravity and its trigger switch are separate
  // from those of Physics, so setting one leaves the other as it was.
  ns.beginClass<Physics2D>("Physics2D")
      .doc("Casts against the 2D colliders of the X-Y plane")
      .staticProperty("gravity", &Physics2D::gravity, &Physics2D::setGravity)
      .doc("The pull on every 2D body, (0, -9.81) by default")
      .staticProperty("queriesHitTriggers", &Physics2D::queriesHitTriggers, &Physics2D::setQueriesHitTriggers)
      .doc("Whether casts see triggers (off by default)")
      .function("Raycast",
                [](const Vector2& origin, const Vector2& direction, std::optional<float> d, std::optional<int> m) {
                  // Gives one result and not a pair: the script looks at hit.collider, which is
                  // nil on a miss. Writing local ok, hit = Physics2D.Raycast(...) as in 3D would
                  // put the hit into ok and leave hit nil. The default mask is the one from
                  // Physics, so layer 2 is skipped here too.
                  return Physics2D::Raycast(origin, direction, distanceOr(d), maskOr(m));
                })
      .doc("Raycast(origin, direction, distance, layerMask): the nearest RaycastHit2D (its collider nil on a miss)")
      .params({"origin", "direction", "distance", "layerMask"})
      .function("RaycastAll",
                [](const Vector2& origin, const Vector2& direction, std::optional<float> d, std::optional<int> m) {
                  // The same defaults as the single cast, with a list as the only result.
                  return Physics2D::RaycastAll(origin, direction, distanceOr(d), maskOr(m));
                })
      .doc("Every RaycastHit2D along the cast, nearest first")
      .params({"origin", "direction", "distance", "layerMask"})
      .endClass();
}

}  // namespace

// Fills the process-wide registry on the first call and then describes the classes for the given
// state. Collider builds on Behaviour and Rigidbody on Component, both of which OpenObjectExports
// describes.
void OpenPhysicsExports(luabind::State& state) {
  registerComponents();
  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  // Values come first, then the colliders and bodies, then the queries, so each step finds the
  // types it mentions already described.
  exportValues(ns);
  exportColliders(ns);
  exportColliders2D(ns);
  exportPhysics(ns);
}

}  // namespace vastmoor::exports
