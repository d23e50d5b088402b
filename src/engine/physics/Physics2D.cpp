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

struct Slot {
  const Engine* engine;
  std::unique_ptr<PhysicsWorld2D> world;
};

std::vector<Slot>& slots() {
  static std::vector<Slot> all;
  return all;
}

}  // namespace

// Colliders ----------------------------------------------------------------------

Collider2D::Collider2D(const Collider2D& other)
    : Behaviour(other), offset_(other.offset_), isTrigger_(other.isTrigger_), material_(other.material_) {}

Collider2D::~Collider2D() {
  if (world_) world_->remove(*this);
}

void Collider2D::changed() {
  if (world_) world_->markDirty();
}

void Collider2D::setOffset(Vector2 o) {
  offset_ = o;
  changed();
}

void Collider2D::setIsTrigger(bool on) {
  isTrigger_ = on;
  changed();
}

void Collider2D::setMaterial(PhysicMaterial m) {
  material_ = m;
  changed();
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
  if (!gameObject()) return nullptr;
  Rigidbody2D* rb = gameObject()->GetComponentInParent<Rigidbody2D>();
  return rb && rb->isActiveAndEnabled() ? rb : nullptr;
}

Vector2 Collider2D::scale2D() const {
  if (!transform()) return Vector2::one();
  Vector3 s = transform()->lossyScale();
  return {std::fabs(s.x), std::fabs(s.y)};
}

void Collider2D::OnEnable() {
  if (gameObject() && gameObject()->engine()) PhysicsWorld2D::of(*gameObject()->engine()).add(*this);
}

void Collider2D::OnDisable() {
  if (world_) world_->remove(*this);
}

void BoxCollider2D::setSize(Vector2 s) {
  size_ = {std::fabs(s.x), std::fabs(s.y)};
  changed();
}

Bounds BoxCollider2D::bounds() const {
  const Transform* t = transform();
  Vector2 h = size_ * 0.5f;
  Bounds b;
  for (int i = 0; i < 4; ++i) {
    Vector3 local{offset().x + ((i & 1) ? h.x : -h.x), offset().y + ((i & 2) ? h.y : -h.y), 0.0f};
    Vector3 w = t ? t->TransformPoint(local) : local;
    if (i == 0)
      b = {w, {}};
    else
      b.Encapsulate(w);
  }
  return b;
}

void CircleCollider2D::setRadius(float r) {
  radius_ = std::fabs(r);
  changed();
}

float CircleCollider2D::worldRadius() const {
  Vector2 s = scale2D();
  return radius_ * std::max(s.x, s.y);
}

Bounds CircleCollider2D::bounds() const {
  Vector3 c = transform() ? transform()->TransformPoint(offset().toVector3()) : offset().toVector3();
  float r = worldRadius();
  return {c, {r, r, 0.0f}};
}

// Rigidbody2D ----------------------------------------------------------------------

Rigidbody2D::Rigidbody2D(const Rigidbody2D& other)
    : Cloneable(other),
      bodyType_(other.bodyType_),
      mass_(other.mass_),
      gravityScale_(other.gravityScale_),
      drag_(other.drag_),
      angularDrag_(other.angularDrag_),
      freezeRotation_(other.freezeRotation_),
      velocity_(other.velocity_),
      angularVelocity_(other.angularVelocity_) {}

Rigidbody2D::~Rigidbody2D() {
  if (world_) world_->remove(*this);
}

void Rigidbody2D::changed() {
  if (world_) world_->markDirty();
}

void Rigidbody2D::setBodyType(RigidbodyType2D t) {
  bodyType_ = t;
  changed();
}

void Rigidbody2D::setMass(float m) {
  mass_ = std::isfinite(m) ? std::max(m, 1e-4f) : 1.0f;
  changed();
}

void Rigidbody2D::setGravityScale(float g) {
  gravityScale_ = std::isfinite(g) ? g : 1.0f;
  changed();
}

void Rigidbody2D::setDrag(float d) {
  drag_ = std::isfinite(d) ? std::max(d, 0.0f) : 0.0f;
  changed();
}

void Rigidbody2D::setAngularDrag(float d) {
  angularDrag_ = std::isfinite(d) ? std::max(d, 0.0f) : 0.0f;
  changed();
}

void Rigidbody2D::setFreezeRotation(bool on) {
  freezeRotation_ = on;
  changed();
}

void Rigidbody2D::setVelocity(Vector2 v) {
  if (std::isfinite(v.x + v.y)) velocity_ = v;
}

void Rigidbody2D::setAngularVelocity(float w) {
  if (std::isfinite(w)) angularVelocity_ = w;
}

Vector2 Rigidbody2D::position() const { return transform() ? planePosition(*transform()) : Vector2{}; }

void Rigidbody2D::AddForce(Vector2 force) {
  if (std::isfinite(force.x + force.y)) pendingForce_ += force;
}

void Rigidbody2D::OnEnable() {
  if (gameObject() && gameObject()->engine()) PhysicsWorld2D::of(*gameObject()->engine()).add(*this);
}

void Rigidbody2D::OnDisable() {
  if (world_) world_->remove(*this);
}

Transform* RaycastHit2D::transform() const { return collider() ? collider()->transform() : nullptr; }
Rigidbody2D* RaycastHit2D::rigidbody() const { return collider() ? collider()->attachedRigidbody() : nullptr; }

// The world ----------------------------------------------------------------------

namespace {

struct BodyRec {
  b2Body* body = nullptr;
  Ref<Rigidbody2D> rigidbody;  // null for a collider's own static body
  Ref<Collider2D> single;
  Vector2 lastPosition;
  float lastAngle = 0.0f;
};

}  // namespace

struct PhysicsWorld2D::Box2D {
  b2World world{b2Vec2(0.0f, -9.81f)};
  std::vector<std::unique_ptr<BodyRec>> bodies;

  void clear() {
    for (auto& b : bodies) world.DestroyBody(b->body);
    bodies.clear();
  }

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

PhysicsWorld2D::~PhysicsWorld2D() {
  for (auto& c : colliders_)
    if (c) c->world_ = nullptr;
  for (auto& b : bodies_)
    if (b) b->world_ = nullptr;
  b2_->clear();
}

PhysicsWorld2D& PhysicsWorld2D::of(const Engine& engine) {
  if (PhysicsWorld2D* w = find(engine)) return *w;
  slots().push_back({&engine, std::make_unique<PhysicsWorld2D>()});
  return *slots().back().world;
}

PhysicsWorld2D* PhysicsWorld2D::find(const Engine& engine) {
  for (auto& s : slots())
    if (s.engine == &engine) return s.world.get();
  return nullptr;
}

PhysicsWorld2D* PhysicsWorld2D::current() {
  Engine* e = Engine::current();
  return e ? find(*e) : nullptr;
}

void PhysicsWorld2D::release(const Engine& engine) {
  auto& all = slots();
  auto it = std::find_if(all.begin(), all.end(), [&](const Slot& s) { return s.engine == &engine; });
  if (it == all.end()) return;
  auto gone = std::move(it->world);
  all.erase(it);
}

void PhysicsWorld2D::add(Collider2D& c) {
  if (c.world_ == this) return;
  if (c.world_) c.world_->remove(c);
  c.world_ = this;
  colliders_.emplace_back(&c);
  dirty_ = true;
}

void PhysicsWorld2D::remove(Collider2D& c) {
  if (c.world_ != this) return;
  c.world_ = nullptr;
  std::erase_if(colliders_, [&](const Ref<Collider2D>& r) { return r.unsafeRaw() == &c; });
  dirty_ = true;
}

void PhysicsWorld2D::add(Rigidbody2D& b) {
  if (b.world_ == this) return;
  if (b.world_) b.world_->remove(b);
  b.world_ = this;
  bodies_.emplace_back(&b);
  dirty_ = true;
}

void PhysicsWorld2D::remove(Rigidbody2D& b) {
  if (b.world_ != this) return;
  b.world_ = nullptr;
  std::erase_if(bodies_, [&](const Ref<Rigidbody2D>& r) { return r.unsafeRaw() == &b; });
  dirty_ = true;
}

void PhysicsWorld2D::rebuild() {
  dirty_ = false;
  b2_->clear();
  std::set<const Collider2D*> carried;
  for (auto& ref : bodies_) {
    Rigidbody2D* rb = ref.get();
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
      b2_->addFixture(rec->body, *c, c->offset() * s);
      carried.insert(c);
    }
    if (def.type == b2_dynamicBody) {
      b2MassData md;
      rec->body->GetMassData(&md);
      const float scale = md.mass > 0 ? rb->mass() / md.mass : 1.0f;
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
    Vector2 s{std::fabs(t.lossyScale().x), std::fabs(t.lossyScale().y)};
    b2_->addFixture(rec->body, *c, c->offset() * s);
    b2_->bodies.push_back(std::move(rec));
  }
}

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
  if (!(dt > 0)) return;
  prepare();
  b2_->world.SetGravity(b2(gravity));
  for (auto& rec : b2_->bodies) {
    Rigidbody2D* rb = rec->rigidbody.get();
    if (!rb || rec->body->GetType() == b2_staticBody) continue;
    rec->body->SetLinearVelocity(b2(rb->velocity_));
    rec->body->SetAngularVelocity(rb->angularVelocity_ * Mathf::Deg2Rad);
    if (rb->pendingForce_ != Vector2::zero()) rec->body->ApplyForceToCenter(b2(rb->pendingForce_), true);
    rb->pendingForce_ = {};
  }
  b2_->world.Step(dt, 8, 3);
  for (auto& rec : b2_->bodies) {
    Rigidbody2D* rb = rec->rigidbody.get();
    if (!rb || !rb->transform() || rec->body->GetType() != b2_dynamicBody) continue;
    Transform& t = *rb->transform();
    const Vector2 p = v2(rec->body->GetPosition());
    t.setPosition({p.x, p.y, t.position().z});
    const Vector3 e = t.eulerAngles();
    t.setRotation(Quaternion::Euler(e.x, e.y, rec->body->GetAngle() * Mathf::Rad2Deg));
    rec->lastPosition = planePosition(t);
    rec->lastAngle = angleOf(t);
    rb->velocity_ = v2(rec->body->GetLinearVelocity());
    rb->angularVelocity_ = rec->body->GetAngularVelocity() * Mathf::Rad2Deg;
  }
}

std::vector<RaycastHit2D> PhysicsWorld2D::raycast(Vector2 origin, Vector2 direction, float distance, int layerMask,
                                                  bool firstOnly) {
  std::vector<RaycastHit2D> hits;
  const Vector2 dir = direction.normalized();
  if (dir.sqrMagnitude() < 0.5f || !(distance >= 0) || !std::isfinite(origin.x + origin.y)) return hits;
  const float length = std::min(distance, kLongestCast);
  prepare();
  struct Collect : b2RayCastCallback {
    const PhysicsWorld2D* world;
    int mask;
    float length;
    bool firstOnly;
    std::vector<RaycastHit2D>* out;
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
