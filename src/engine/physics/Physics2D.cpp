/*
 * Keeps a Box2D world in line with the scene's 2D colliders and bodies, steps it, and turns its
 * contacts into trigger and collision events. Registration and field changes only mark the world
 * dirty; prepare() rebuilds the Box2D bodies when needed and copies in moved transforms, and both
 * step() and raycast() call it before touching Box2D. A step then pushes velocities and forces in,
 * simulates, writes dynamic bodies back to their transforms, and compares the touching pairs with
 * those of the last step to choose enter, stay or exit. Angles are degrees in the components and
 * radians in Box2D.
 */
#include "engine/physics/Physics2D.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/math/Mathf.h"
#include "engine/physics/PhysicsWorld.h"

namespace engine::physics {
namespace {

// Box2D refuses shapes thinner than its contact slop.
constexpr float kMinHalfSize = 0.005f;
// Box2D casts need an end point; "endless" casts stop this far away.
constexpr float kLongestCast = 1.0e6f;

b2Vec2 b2(Vector2 v) { return {v.x, v.y}; }
Vector2 v2(const b2Vec2& v) { return {v.x, v.y}; }

float angleOf(const Transform& t) { return t.eulerAngles().z * Mathf::Deg2Rad; }
Vector2 planePosition(const Transform& t) { return Vector2::From(t.position()); }

}  // namespace

// The world ----------------------------------------------------------------------

namespace {

// Ties one Box2D body to its scene owner: either `rigidbody` or `single` is set. The last pose is
// what the transform read after the previous sync, so prepare() can tell a scripted move from the
// simulation's own.
struct BodyRec {
  b2Body* body = nullptr;
  Ref<Rigidbody2D> rigidbody;  // null for a collider's own static body
  Ref<Collider2D> single;
  Vector2 velocityBeforeStep;
  Vector2 lastPosition;
  float lastAngle = 0.0f;
};

}  // namespace

struct PhysicsWorld2D::Box2D {
  b2World world{b2Vec2(0.0f, -9.81f)};
  std::vector<std::unique_ptr<BodyRec>> bodies;

  // Bodies are destroyed before their records, since each body's user data points at its record.
  void clear() {
    for (auto& b : bodies) world.DestroyBody(b->body);
    bodies.clear();
  }

  // Adds the collider's shape in body space. Box2D bodies carry position and angle but no scale,
  // so sizes are scaled here, and the box angle is 0 because the body already has the rotation.
  // Box2D copies the shape, which lets the shapes be locals. Another collider type gets no
  // fixture.
  void addFixture(b2Body* body, Collider2D& c, Vector2 offsetInBody) {
    b2FixtureDef def;
    b2PolygonShape box;
    b2CircleShape circle;
    Vector3 s3 = c.transform() ? c.transform()->lossyScale() : Vector3::one();
    Vector2 s{std::fabs(s3.x), std::fabs(s3.y)};
    if (auto* bc = dynamic_cast<BoxCollider2D*>(&c)) {
      float hx = std::max(kMinHalfSize, bc->size().x * s.x * 0.5f);
      float hy = std::max(kMinHalfSize, bc->size().y * s.y * 0.5f);
      box.SetAsBox(hx, hy, b2(offsetInBody), 0.0f);
      def.shape = &box;
    } else if (auto* cc = dynamic_cast<CircleCollider2D*>(&c)) {
      circle.m_radius = std::max(kMinHalfSize, cc->worldRadius());
      circle.m_p = b2(offsetInBody);
      def.shape = &circle;
    } else {
      return;
    }
    def.density = 1.0f;
    def.friction = c.material().dynamicFriction;
    def.restitution = c.material().bounciness;
    def.isSensor = c.isTrigger();
    def.userData.pointer = reinterpret_cast<uintptr_t>(&c);
    body->CreateFixture(&def);
  }
};

PhysicsWorld2D::PhysicsWorld2D() : b2_(std::make_unique<Box2D>()) {}

// Components may outlive the world; clearing their back pointers keeps their destructors from
// calling into it.
PhysicsWorld2D::~PhysicsWorld2D() {
  for (auto& c : colliders_)
    if (c) c->world_ = nullptr;
  for (auto& b : bodies_)
    if (b) b->world_ = nullptr;
  b2_->clear();
}

void PhysicsWorld2D::add(Collider2D& c) { join(c, c.world_, colliders_, dirty_); }

void PhysicsWorld2D::remove(Collider2D& c) { leave(c, c.world_, colliders_, dirty_); }

void PhysicsWorld2D::add(Rigidbody2D& b) { join(b, b.world_, bodies_, dirty_); }

void PhysicsWorld2D::remove(Rigidbody2D& b) { leave(b, b.world_, bodies_, dirty_); }

// Builds the Box2D bodies anew in two passes: first one per Rigidbody2D with the colliders of its
// own object, then one for each collider left over. pairs_ is not cleared, so objects that touch
// before and after a rebuild get stay, not a second enter.
void PhysicsWorld2D::rebuild() {
  dirty_ = false;
  b2_->clear();
  std::set<const Collider2D*> carried;
  std::set<const GameObject*> withBody;
  for (auto& ref : bodies_) {
    Rigidbody2D* rb = ref.get();
    if (rb && !withBody.insert(rb->gameObject()).second) continue;  // a second body on one object is ignored
    if (!rb || !rb->transform() || !std::isfinite(planePosition(*rb->transform()).sqrMagnitude())) continue;
    const Transform& t = *rb->transform();
    b2BodyDef def;
    def.type = rb->bodyType() == RigidbodyType2D::Dynamic     ? b2_dynamicBody
               : rb->bodyType() == RigidbodyType2D::Kinematic ? b2_kinematicBody
                                                              : b2_staticBody;
    def.position = b2(planePosition(t));
    def.angle = angleOf(t);
    def.linearVelocity = b2(rb->velocity());
    def.angularVelocity = rb->angularVelocity() * Mathf::Deg2Rad;
    def.linearDamping = rb->drag();
    def.angularDamping = rb->angularDrag();
    def.gravityScale = rb->gravityScale();
    def.fixedRotation = rb->freezeRotation();
    def.allowSleep = false;
    auto rec = std::make_unique<BodyRec>();
    rec->rigidbody = rb;
    rec->body = b2_->world.CreateBody(&def);
    rec->lastPosition = planePosition(t);
    rec->lastAngle = def.angle;
    for (auto& cref : colliders_) {
      Collider2D* c = cref.get();
      if (!c || c->gameObject() != rb->gameObject()) continue;
      Vector2 s{std::fabs(t.lossyScale().x), std::fabs(t.lossyScale().y)};
      // The offset must be scaled by hand as well: offset (1, 0) on an object scaled by 2 lies 2
      // units from the body's origin.
      b2_->addFixture(rec->body, *c, c->offset() * s);
      carried.insert(c);
    }
    if (def.type == b2_dynamicBody) {
      b2MassData md;
      rec->body->GetMassData(&md);
      // Fixtures have density 1, so Box2D's mass is the shape's area. Scaling the inertia by the
      // same factor as the mass keeps the mass distribution: a 2 by 1 box weighs 2, so a body mass
      // of 10 gives scale 5 and five times the inertia.
      const float scale = md.mass > 0 ? rb->mass() / md.mass : 1.0f;
      // With no fixture mass to scale, the body gets the inertia of a uniform 1 by 1 square, m /
      // 6; mass 6 gives 1.
      md.I = md.mass > 0 ? md.I * scale : rb->mass() / 6.0f;
      md.mass = rb->mass();
      rec->body->SetMassData(&md);
    }
    rec->body->GetUserData().pointer = reinterpret_cast<uintptr_t>(rec.get());
    b2_->bodies.push_back(std::move(rec));
  }
  for (auto& cref : colliders_) {
    Collider2D* c = cref.get();
    if (!c || carried.count(c) || !c->transform() || !std::isfinite(planePosition(*c->transform()).sqrMagnitude()))
      continue;
    const Transform& t = *c->transform();
    b2BodyDef def;
    // A collider under a moving body's object follows it; others stand still.
    def.type = c->attachedRigidbody() ? b2_kinematicBody : b2_staticBody;
    def.position = b2(planePosition(t));
    def.angle = angleOf(t);
    auto rec = std::make_unique<BodyRec>();
    rec->single = c;
    rec->body = b2_->world.CreateBody(&def);
    rec->body->GetUserData().pointer = reinterpret_cast<uintptr_t>(rec.get());
    Vector2 s{std::fabs(t.lossyScale().x), std::fabs(t.lossyScale().y)};
    b2_->addFixture(rec->body, *c, c->offset() * s);
    b2_->bodies.push_back(std::move(rec));
  }
}

// Dead references go first, then the rebuild, then the poses, as the rebuild makes the records the
// last loop walks. Ray casts run this too, so they see objects moved since the last step.
void PhysicsWorld2D::prepare() {
  std::erase_if(colliders_, [](const Ref<Collider2D>& r) { return !r; });
  std::erase_if(bodies_, [](const Ref<Rigidbody2D>& r) { return !r; });
  if (dirty_) rebuild();
  for (auto& rec : b2_->bodies) {
    const Transform* t = rec->single      ? rec->single->transform()
                         : rec->rigidbody ? rec->rigidbody->transform()
                                          : nullptr;
    if (!t) continue;
    const Vector2 p = planePosition(*t);
    const float a = angleOf(*t);
    if (!std::isfinite(p.x + p.y + a)) continue;  // Box2D's tree cannot take it
    // Static and kinematic bodies take their pose from the transform every time. A dynamic body
    // takes it only when the transform differs from the last sync; otherwise the simulation owns
    // the pose.
    if (rec->body->GetType() != b2_dynamicBody) {
      rec->body->SetTransform(b2(p), a);
    } else if (p != rec->lastPosition || std::fabs(a - rec->lastAngle) > 1e-6f) {
      rec->body->SetTransform(b2(p), a);  // moved by a script
      rec->lastPosition = p;
      rec->lastAngle = a;
    }
  }
}

void PhysicsWorld2D::step(float dt) {
  // Written as a negation so that NaN is turned away along with zero and negative steps.
  if (!(dt > 0)) return;
  prepare();
  b2_->world.SetGravity(b2(gravity));
  for (auto& rec : b2_->bodies) {
    Rigidbody2D* rb = rec->rigidbody.get();
    if (!rb || rec->body->GetType() == b2_staticBody) continue;
    rec->body->SetLinearVelocity(b2(rb->velocity_));
    rec->body->SetAngularVelocity(rb->angularVelocity_ * Mathf::Deg2Rad);
    // The force acts over this one step: 10 on a mass of 2 for 0.02 s adds a speed of 0.1, before
    // damping. It is cleared afterwards, so a lasting push needs AddForce before every step.
    if (rb->pendingForce_ != Vector2::zero()) rec->body->ApplyForceToCenter(b2(rb->pendingForce_), true);
    rb->pendingForce_ = {};
  }
  // Taken before the solver runs, because solving a contact changes the velocities and events must
  // report the speed of the approach.
  for (auto& rec : b2_->bodies) rec->velocityBeforeStep = v2(rec->body->GetLinearVelocity());
  b2_->world.Step(dt, 8, 3);
  for (auto& rec : b2_->bodies) {
    Rigidbody2D* rb = rec->rigidbody.get();
    if (!rb || !rb->transform() || rec->body->GetType() != b2_dynamicBody) continue;
    Transform& t = *rb->transform();
    const Vector2 p = v2(rec->body->GetPosition());
    // The simulation is flat: depth and the x and y Euler angles stay as the scene set them.
    t.setPosition({p.x, p.y, t.position().z});
    const Vector3 e = t.eulerAngles();
    t.setRotation(Quaternion::Euler(e.x, e.y, rec->body->GetAngle() * Mathf::Rad2Deg));
    // Read back from the transform rather than from the body, so that rounding on the way through
    // Euler angles is not taken for a scripted move at the next prepare().
    rec->lastPosition = planePosition(t);
    rec->lastAngle = angleOf(t);
    rb->velocity_ = v2(rec->body->GetLinearVelocity());
    rb->angularVelocity_ = rec->body->GetAngularVelocity() * Mathf::Rad2Deg;
  }
  deliver(findPairs());
}

// Collects the touching pairs after a step. Fixtures hold raw collider pointers, so this runs
// before any handler gets a chance to destroy one.
std::map<PhysicsWorld2D::PairKey, PhysicsWorld2D::Pair> PhysicsWorld2D::findPairs() const {
  std::map<PairKey, Pair> now;
  for (b2Contact* c = b2_->world.GetContactList(); c; c = c->GetNext()) {
    if (!c->IsTouching() || !c->IsEnabled()) continue;
    b2Fixture* fa = c->GetFixtureA();
    b2Fixture* fb = c->GetFixtureB();
    auto* ca = reinterpret_cast<Collider2D*>(fa->GetUserData().pointer);
    auto* cb = reinterpret_cast<Collider2D*>(fb->GetUserData().pointer);
    if (!ca || !cb || ca == cb) continue;
    // Box2D may report a pair either way round, so the lower instance id becomes `a`: ids 12 and 7
    // give key {7, 12} both times. Without this the same contact could look like an exit and a new
    // enter.
    const bool swap = cb->GetInstanceID() < ca->GetInstanceID();
    const PairKey key =
        swap ? PairKey{cb->GetInstanceID(), ca->GetInstanceID()} : PairKey{ca->GetInstanceID(), cb->GetInstanceID()};
    Pair& p = now[key];
    p.a = swap ? cb : ca;
    p.b = swap ? ca : cb;
    p.trigger = fa->IsSensor() || fb->IsSensor();
    auto velocityOf = [](b2Fixture* f) {
      auto* rec = reinterpret_cast<const BodyRec*>(f->GetBody()->GetUserData().pointer);
      return rec ? rec->velocityBeforeStep : Vector2{};
    };
    const Vector2 va = velocityOf(fa), vb = velocityOf(fb);
    // Seen from `a`: the other's velocity minus its own. If `a` moves at (3, 0) toward a resting
    // `b`, the result is (-3, 0).
    p.relativeVelocity = swap ? va - vb : vb - va;
    b2WorldManifold m;
    c->GetWorldManifold(&m);
    // Box2D's normal points from A toward B.
    p.normal = swap ? v2(m.normal) : -v2(m.normal);
    p.points.clear();
    for (int i = 0; i < c->GetManifold()->pointCount; ++i) p.points.push_back(v2(m.points[i]));
  }
  return now;
}

// Compares this step's pairs with the last step's. With {1,2} and {1,3} before and {1,3} and {1,4}
// now, the events are stay for {1,3}, enter for {1,4}, then exit for {1,2}.
void PhysicsWorld2D::deliver(const std::map<PairKey, Pair>& now) {
  enum Phase { Enter, Stay, Exit };
  std::vector<std::pair<Phase, Pair>> events;
  for (const auto& [key, p] : now) events.emplace_back(pairs_.count(key) ? Stay : Enter, p);
  for (const auto& [key, p] : pairs_)
    if (!now.count(key)) events.emplace_back(Exit, p);
  // The event list is complete and the new pairs are stored before the first handler runs, so
  // handlers cannot disturb the comparison. Exit events carry the data of the last step in which
  // the pair touched.
  pairs_ = now;
  static const char* const triggerNames[] = {"OnTriggerEnter2D", "OnTriggerStay2D", "OnTriggerExit2D"};
  static const char* const collisionNames[] = {"OnCollisionEnter2D", "OnCollisionStay2D", "OnCollisionExit2D"};
  for (const auto& event : events) {
    // Named copies, not structured bindings: clang 14 cannot capture those in the lambdas below.
    const auto phase = event.first;
    const auto& p = event.second;
    for (int side = 0; side < 2; ++side) {
      const Ref<Collider2D>& self = side == 0 ? p.a : p.b;
      const Ref<Collider2D>& other = side == 0 ? p.b : p.a;
      Collider2D* me = self.get();
      // An earlier handler may have destroyed this collider; the other side can still get its
      // event.
      if (!me || !me->gameObject()) continue;
      // The collider's object, and the object of the body it moves with.
      std::vector<Ref<GameObject>> targets{me->gameObject()};
      if (auto* body = me->attachedRigidbody(); body && body->gameObject() != me->gameObject())
        targets.emplace_back(body->gameObject());
      if (p.trigger) {
        for (auto& target : targets)
          CallComponents(target.get(), triggerNames[phase], [&](Component& c) {
            // Fetched anew for each component, since the handler before it may have destroyed the
            // other collider; the argument is then null.
            Collider2D* o = other.get();
            if (phase == Enter) c.OnTriggerEnter2D(o);
            if (phase == Stay) c.OnTriggerStay2D(o);
            if (phase == Exit) c.OnTriggerExit2D(o);
          });
        continue;
      }
      Collision2D col;
      col.otherCollider = other;
      if (Collider2D* o = other.get()) col.otherRigidbody = o->attachedRigidbody();
      // The pair is stored from the view of `a`, so `b` gets the velocity and the normal reversed.
      col.relativeVelocity = side == 0 ? p.relativeVelocity : -p.relativeVelocity;
      col.normal = side == 0 ? p.normal : -p.normal;
      if (phase != Exit) col.points = p.points;
      for (auto& target : targets)
        CallComponents(target.get(), collisionNames[phase], [&](Component& c) {
          if (phase == Enter) c.OnCollisionEnter2D(col);
          if (phase == Stay) c.OnCollisionStay2D(col);
          if (phase == Exit) c.OnCollisionExit2D(col);
        });
    }
  }
}

std::vector<RaycastHit2D> PhysicsWorld2D::raycast(Vector2 origin, Vector2 direction, float distance, int layerMask,
                                                  bool firstOnly) {
  std::vector<RaycastHit2D> hits;
  const Vector2 dir = direction.normalized();
  // A unit direction has squared length 1 and a zero one 0, so 0.5 separates them. The negated
  // distance test also rejects NaN, while an infinite distance passes and is capped below.
  if (dir.sqrMagnitude() < 0.5f || !(distance >= 0) || !std::isfinite(origin.x + origin.y)) return hits;
  const float length = std::min(distance, kLongestCast);
  prepare();
  struct Collect : b2RayCastCallback {
    const PhysicsWorld2D* world;
    int mask;
    float length;
    bool firstOnly;
    std::vector<RaycastHit2D>* out;
    // The return value steers Box2D: -1 skips this fixture, a fraction shortens the ray to that
    // point, and 1 goes on at full length. Fractions are of the capped length, so 0.25 on a ray of
    // 40 is a distance of 10.
    float ReportFixture(b2Fixture* f, const b2Vec2& point, const b2Vec2& normal, float fraction) override {
      auto* c = reinterpret_cast<Collider2D*>(f->GetUserData().pointer);
      const GameObject* go = c ? c->gameObject() : nullptr;
      if (!go || !c->isActiveAndEnabled() || !go->activeInHierarchy() || c->isDestroyPending()) return -1;
      if (c->isTrigger() && !world->queriesHitTriggers) return -1;
      if (!InLayerMask(*go, mask)) return -1;
      RaycastHit2D h;
      h.point = v2(point);
      h.normal = v2(normal);
      h.fraction = fraction;
      h.distance = fraction * length;
      h.hitCollider = c;
      if (firstOnly) {
        // Box2D does not report fixtures in order of distance. Each accepted hit shortens the ray,
        // so a later report replaces the former one.
        out->assign(1, h);
        return fraction;  // only nearer ones from here on
      }
      out->push_back(h);
      return 1;
    }
  } collect;
  collect.world = this;
  collect.mask = layerMask;
  collect.length = length;
  collect.firstOnly = firstOnly;
  collect.out = &hits;
  const Vector2 end = origin + dir * length;
  // Box2D requires a ray of non-zero length, so a zero distance yields no hits.
  if (length > 0) b2_->world.RayCast(&collect, b2(origin), b2(end));
  std::stable_sort(hits.begin(), hits.end(),
                   [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.distance < b.distance; });
  return hits;
}

// Physics2D ----------------------------------------------------------------------

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask) {
  PhysicsWorld2D* w = PhysicsWorld2D::current();
  if (!w) return {};
  auto hits = w->raycast(origin, direction, distance, layerMask, true);
  return hits.empty() ? RaycastHit2D{} : hits.front();
}

std::vector<RaycastHit2D> Physics2D::RaycastAll(Vector2 origin, Vector2 direction, float distance, int layerMask) {
  PhysicsWorld2D* w = PhysicsWorld2D::current();
  return w ? w->raycast(origin, direction, distance, layerMask, false) : std::vector<RaycastHit2D>{};
}

// Reading never creates a world; setGravity does, provided there is a current engine, and
// otherwise drops the value.
Vector2 Physics2D::gravity() {
  const PhysicsWorld2D* w = PhysicsWorld2D::current();
  return w ? w->gravity : PhysicsWorld2D::kDefaultGravity;
}

void Physics2D::setGravity(Vector2 g) {
  if (Engine* e = Engine::current()) PhysicsWorld2D::of(*e).gravity = g;
}

bool Physics2D::queriesHitTriggers() {
  const PhysicsWorld2D* w = PhysicsWorld2D::current();
  return w && w->queriesHitTriggers;
}

void Physics2D::setQueriesHitTriggers(bool on) {
  if (Engine* e = Engine::current()) PhysicsWorld2D::of(*e).queriesHitTriggers = on;
}

}  // namespace engine::physics
