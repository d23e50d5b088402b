// The collider and body types as scene and template descriptions name them, with their fields
// (docs/formats.md lists them).
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Physics2D.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics {
namespace {

// The isfinite test is what stops NaN, because NaN < 0 is false. The fallback def goes through the
// same check as a value that was given.
float nonNegative(const ComponentFields& f, const std::string& key, float def) {
  float v = f.getFloat(key, def);
  if (!std::isfinite(v) || v < 0) f.fail(key, "must be a number of at least 0");
  return v;
}

// An absent key gives def unchanged. The length is checked before v[0] and v[1] are read, so one
// number or three is refused, not padded or cut.
Vector2 vector2(const ComponentFields& f, const std::string& key, Vector2 def) {
  if (!f.has(key)) return def;
  auto v = f.getFloats(key);
  if (v.size() != 2) f.fail(key, "must be [x, y]");
  return {v[0], v[1]};
}

// Works number by number, so a partial object is enough: with only a bounciness of 0.5 given, both
// frictions come from def, the collider's present material.
PhysicMaterial material(const ComponentFields& f, PhysicMaterial def) {
  if (!f.has("material")) return def;
  const auto& m = f.json()["material"];
  if (!m.is_object()) f.fail("material", "must be an object");
  auto number = [&](const char* key, float d) {
    if (!m.contains(key)) return d;
    // The type test comes first, so get<double> runs only on a number. The range is checked on the
    // double, before narrowing to float.
    if (!m[key].is_number() || !std::isfinite(m[key].get<double>()) || m[key].get<double>() < 0)
      f.fail("material", std::string("\"") + key + "\" must be a number of at least 0");
    return m[key].get<float>();
  };
  PhysicMaterial out;
  out.dynamicFriction = number("dynamicFriction", def.dynamicFriction);
  out.staticFriction = number("staticFriction", def.staticFriction);
  out.bounciness = number("bounciness", def.bounciness);
  if (out.bounciness > 1) f.fail("material", "\"bounciness\" must be 0 to 1");
  return out;
}

// Each fallback is the collider's own current value, so a missing key writes back what was there.
// As a template it serves the 3D and 2D colliders alike.
template <class C>
void colliderFields(C& c, const ComponentFields& f) {
  c.setIsTrigger(f.getBool("isTrigger", c.isTrigger()));
  c.setEnabled(f.getBool("enabled", c.enabled()));
  c.setMaterial(material(f, c.material()));
}

// Ties a factory and a field setter to one name. The cast to T is unchecked: it holds as long as
// the setter is given a component made by the factory beside it. setFields is captured by value
// because the lambda may run after add has returned.
template <class T, class F>
void add(const char* name, F setFields) {
  ComponentRegistry::Register(
      name, [] { return std::make_unique<T>(); },
      [setFields](Component& c, const ComponentFields& f) { setFields(static_cast<T&>(c), f); });
}

}  // namespace

// Fallbacks come from the component itself, so the defaults live in the classes and not here.
// Ranges are checked before a value is handed over, since a setter may quietly correct it:
// Rigidbody::setMass turns -5 into 1e-7, while here the description is refused.
void RegisterComponentTypes() {
  add<BoxCollider>("BoxCollider", [](BoxCollider& c, const ComponentFields& f) {
    colliderFields(c, f);
    c.setCenter(f.getVector3("center", c.center()));
    Vector3 size = f.getVector3("size", c.size());
    if (size.x < 0 || size.y < 0 || size.z < 0) f.fail("size", "must not be negative");
    c.setSize(size);
  });
  add<SphereCollider>("SphereCollider", [](SphereCollider& c, const ComponentFields& f) {
    colliderFields(c, f);
    c.setCenter(f.getVector3("center", c.center()));
    c.setRadius(nonNegative(f, "radius", c.radius()));
  });
  add<CapsuleCollider>("CapsuleCollider", [](CapsuleCollider& c, const ComponentFields& f) {
    colliderFields(c, f);
    c.setCenter(f.getVector3("center", c.center()));
    c.setRadius(nonNegative(f, "radius", c.radius()));
    c.setHeight(nonNegative(f, "height", c.height()));
    int axis = f.getInt("direction", c.direction());
    if (axis < 0 || axis > 2) f.fail("direction", "must be 0 (X), 1 (Y) or 2 (Z)");
    c.setDirection(axis);
  });
  add<MeshCollider>("MeshCollider", [](MeshCollider& c, const ComponentFields& f) {
    colliderFields(c, f);
    auto flat = f.getFloats("vertices");
    if (flat.size() % 3 != 0) f.fail("vertices", "must be x, y, z numbers, three per vertex");
    std::vector<Vector3> vertices;
    // Written as i + 2 < size because size() - 2 would wrap round to a huge unsigned value for an
    // empty list.
    for (std::size_t i = 0; i + 2 < flat.size(); i += 3) vertices.push_back({flat[i], flat[i + 1], flat[i + 2]});
    std::vector<int> triangles;
    if (f.has("triangles")) {
      const auto& t = f.json()["triangles"];
      if (!t.is_array()) f.fail("triangles", "must be an array of vertex indices");
      for (const auto& i : t) {
        // Compared as long long before the narrowing to int, since 4294967296 would otherwise turn
        // into index 0. With 4 vertices the indices 0 to 3 pass; with none, every index fails.
        if (!i.is_number_integer() || i.get<long long>() < 0 ||
            i.get<long long>() >= static_cast<long long>(vertices.size()))
          f.fail("triangles", "must hold vertex indices below " + std::to_string(vertices.size()));
        triangles.push_back(i.get<int>());
      }
    }
    // An empty list passes, so a mesh without triangles still reaches SetMesh.
    if (triangles.size() % 3 != 0) f.fail("triangles", "must hold three indices per triangle");
    c.SetMesh(std::move(vertices), std::move(triangles));
  });
  add<PlaneCollider>("PlaneCollider", [](PlaneCollider& c, const ComponentFields& f) {
    colliderFields(c, f);
    c.setCenter(f.getVector3("center", c.center()));
  });
  add<Rigidbody>("Rigidbody", [](Rigidbody& b, const ComponentFields& f) {
    float mass = f.getFloat("mass", b.mass());
    // Written as !(mass > 0) so that NaN fails too; infinity is above 0 and needs the second test.
    if (!(mass > 0) || !std::isfinite(mass)) f.fail("mass", "must be above 0");
    b.setMass(mass);
    b.setIsKinematic(f.getBool("isKinematic", b.isKinematic()));
    b.setUseGravity(f.getBool("useGravity", b.useGravity()));
    b.setDrag(nonNegative(f, "drag", b.drag()));
    b.setAngularDrag(nonNegative(f, "angularDrag", b.angularDrag()));
    int k = f.getInt("constraints", b.constraints());
    // FreezeAll is 126, the bits 2 to 64, so 112 passes while 1 or 128 fails. setConstraints would
    // drop such bits without a word.
    if (k & ~static_cast<int>(RigidbodyConstraints::FreezeAll)) f.fail("constraints", "has unknown flags");
    b.setConstraints(k);
    b.setVelocity(f.getVector3("velocity", b.velocity()));
    b.setAngularVelocity(f.getVector3("angularVelocity", b.angularVelocity()));
  });
  add<BoxCollider2D>("BoxCollider2D", [](BoxCollider2D& c, const ComponentFields& f) {
    colliderFields(c, f);
    c.setOffset(vector2(f, "offset", c.offset()));
    Vector2 size = vector2(f, "size", c.size());
    if (size.x < 0 || size.y < 0) f.fail("size", "must not be negative");
    c.setSize(size);
  });
  add<CircleCollider2D>("CircleCollider2D", [](CircleCollider2D& c, const ComponentFields& f) {
    colliderFields(c, f);
    c.setOffset(vector2(f, "offset", c.offset()));
    c.setRadius(nonNegative(f, "radius", c.radius()));
  });
  add<Rigidbody2D>("Rigidbody2D", [](Rigidbody2D& b, const ComponentFields& f) {
    int type = f.getInt("bodyType", static_cast<int>(b.bodyType()));
    // The range is checked on the int, before the cast to the enum.
    if (type < 0 || type > 2) f.fail("bodyType", "must be 0 (dynamic), 1 (kinematic) or 2 (static)");
    b.setBodyType(static_cast<RigidbodyType2D>(type));
    float mass = f.getFloat("mass", b.mass());
    if (!(mass > 0) || !std::isfinite(mass)) f.fail("mass", "must be above 0");
    b.setMass(mass);
    b.setGravityScale(f.getFloat("gravityScale", b.gravityScale()));
    b.setDrag(nonNegative(f, "drag", b.drag()));
    b.setAngularDrag(nonNegative(f, "angularDrag", b.angularDrag()));
    b.setFreezeRotation(f.getBool("freezeRotation", b.freezeRotation()));
    b.setVelocity(vector2(f, "velocity", b.velocity()));
  });
}

}  // namespace engine::physics
