/*
 * Runs one Bullet world for the registered colliders and bodies, and turns its contacts into
 * trigger and collision callbacks. A step goes prepare, which rebuilds the Bullet side if it is
 * dirty and copies transforms in, then velocities and pushes, the simulation, writeBack to the
 * transforms, and last findPairs and deliver. That order matters: callbacks run when the
 * transforms already hold the new poses, and deliver needs the pairs of the step before to tell
 * enter from stay and exit. Overlap queries also prepare first and ask Bullet, while ray casts ask
 * the colliders directly. Records own the Bullet objects, and raw user pointers lead from those
 * back to the colliders.
 */
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace engine::physics {
namespace {

btVector3 bt(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 vec(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
Quaternion quat(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }

// Scale is left out because a Bullet pose holds only turn and place; makeShape builds the scale
// into the shape.
btTransform poseOf(const Transform& t) { return btTransform(bt(t.rotation()), bt(t.position())); }

// A transform Bullet can take: NaN or endless placements would poison its broadphase tree.
bool finitePose(const Transform& t) {
  const Vector3 p = t.position();
  const Quaternion q = t.rotation();
  // One NaN or infinity in a sum makes the whole sum not finite, so a single test covers all the
  // parts.
  return std::isfinite(p.x + p.y + p.z) && std::isfinite(q.x + q.y + q.z + q.w);
}

// Two surfaces share the average of their values.
btScalar averageFriction(const btCollisionObject* a, const btCollisionObject* b) {
  // Takes the place of Bullet's own rule, which multiplies the two: 0.6 against 0.2 gives 0.4
  // here, not 0.12.
  return (a->getFriction() + b->getFriction()) * btScalar(0.5);
}
btScalar averageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
  return (a->getRestitution() + b->getRestitution()) * btScalar(0.5);
}

bool samePose(Vector3 p, Quaternion q, Vector3 p2, Quaternion q2) {
  // q and -q are the same rotation, hence the magnitude of the dot product. The tolerance lets a
  // turn of up to about 0.16 degrees count as no move.
  return p == p2 && std::fabs(Quaternion::Dot(q, q2)) > 1.0f - 1e-6f;
}

// Bullet's damping keeps (1 - d)^dt of the velocity per step; drag keeps 1 - drag * dt.
btScalar dampingFor(float drag, float dt) {
  if (drag <= 0 || dt <= 0) return 0;
  // With drag 2 and dt 0.02, keep is 0.96 and the result is 1 - 0.96^50, about 0.87; Bullet then
  // keeps 0.13^0.02, which is 0.96 again. Once drag * dt reaches 1, keep is 0 and the damping is
  // 1, which stops the body.
  const double keep = std::max(0.0, 1.0 - static_cast<double>(drag) * dt);
  return static_cast<btScalar>(std::clamp(1.0 - std::pow(keep, 1.0 / dt), 0.0, 1.0));
}

}  // namespace

// One collider's Bullet shape at the object's current scale, and where it sits in the
// object's pose (scaled centre, axis turn).
struct ShapeRec {
  Ref<Collider> collider;
  std::unique_ptr<btCollisionShape> shape;
  // The Bullet mesh array holds bare pointers into indices and vertices, so both must live as long
  // as the shape and must not grow once mesh is made.
  std::vector<int> indices;
  std::vector<btScalar> vertices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  btTransform offset = btTransform::getIdentity();
  // Scale magnitudes the shape was made with; prepare compares them with the current ones to find
  // stale shapes.
  Vector3 builtScale;
  bool concave = false;  // a mesh or a plane: never part of a moving body's shape
};

// One Bullet object: a rigid body carrying the solid colliders of its object, or a single
// collider (static, or following a body when it belongs to one).
struct ObjectRec {
  std::unique_ptr<btCollisionObject> object;
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionShape> empty;
  // In the order the shapes were added to the compound, so Bullet's child index is also the index
  // here.
  std::vector<ShapeRec*> children;
  // Set for a record that stands for one collider; such a record has no body and no children.
  ShapeRec* single = nullptr;
  Ref<Rigidbody> body;
  Vector3 velocityBeforeStep;  // for the contacts' relative velocity
  // The transform's pose when it and Bullet last agreed. A different pose in syncPoses means
  // something else moved the object.
  Vector3 lastPosition;
  Quaternion lastRotation;

  Collider* colliderAt(int index) const {
    if (single) return single->collider.get();
    if (children.empty()) return nullptr;
    // Bullet gives -1 where a contact names no child, and that falls back to the first one. A
    // single collider ignores the index, which for a mesh can be a triangle number.
    if (index < 0 || static_cast<std::size_t>(index) >= children.size()) index = 0;
    return children[static_cast<std::size_t>(index)]->collider.get();
  }
  // Null when the record holds a plain collision object, which is how the loops below tell the two
  // kinds apart.
  btRigidBody* rigid() const { return btRigidBody::upcast(object.get()); }
};

// The world points at the four parts declared before it, so it must stay after them: members are
// destroyed in reverse order.
struct PhysicsWorld::Bullet {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<std::unique_ptr<ShapeRec>> shapes;
  std::vector<std::unique_ptr<ObjectRec>> objects;

  ~Bullet() { clear(); }
  // The Bullet world keeps raw pointers, so each object leaves it before being freed. Objects go
  // before shapes because they point at them.
  void clear() {
    for (auto& o : objects) {
      if (btRigidBody* b = o->rigid())
        world.removeRigidBody(b);
      else
        world.removeCollisionObject(o->object.get());
    }
    objects.clear();
    shapes.clear();
  }

  ShapeRec* makeShape(Collider& c);
};

// Builds the shape for one collider and keeps it in shapes; the returned pointer is not owned and
// is good until the next clear.
ShapeRec* PhysicsWorld::Bullet::makeShape(Collider& c) {
  auto rec = std::make_unique<ShapeRec>();
  rec->collider = &c;
  const Transform* t = c.transform();
  const Vector3 signedScale = t ? t->lossyScale() : Vector3::one();
  // Sizes use magnitudes, as Bullet's extents must not be negative, while centres keep the sign.
  // With an X scale of -2, a box of size 1 centred at 1 becomes 2 wide and is centred at -2.
  const Vector3 s{std::fabs(signedScale.x), std::fabs(signedScale.y), std::fabs(signedScale.z)};
  rec->builtScale = s;
  if (auto* box = dynamic_cast<BoxCollider*>(&c)) {
    // Bullet takes half the size along each axis.
    rec->shape = std::make_unique<btBoxShape>(bt(Vector3::Scale(box->size(), s) * 0.5f));
    rec->offset.setOrigin(bt(Vector3::Scale(box->center(), signedScale)));
  } else if (auto* ball = dynamic_cast<SphereCollider*>(&c)) {
    rec->shape = std::make_unique<btSphereShape>(ball->radius() * std::max({s.x, s.y, s.z}));
    rec->offset.setOrigin(bt(Vector3::Scale(ball->center(), signedScale)));
  } else if (auto* cap = dynamic_cast<CapsuleCollider*>(&c)) {
    const int axis = cap->direction();
    const float radius = cap->radius() * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
    // Bullet's capsule height runs between the centres of the two caps. Height 2 and radius 0.5
    // under a scale of (1, 3, 1) along Y give radius 0.5 and segment 6 - 1 = 5. A capsule shorter
    // than its two caps gets segment 0, a ball.
    const float segment = std::max(0.0f, cap->height() * s[axis] - 2 * radius);
    if (axis == 0)
      rec->shape = std::make_unique<btCapsuleShapeX>(radius, segment);
    else if (axis == 1)
      rec->shape = std::make_unique<btCapsuleShape>(radius, segment);
    else
      rec->shape = std::make_unique<btCapsuleShapeZ>(radius, segment);
    rec->offset.setOrigin(bt(Vector3::Scale(cap->center(), signedScale)));
  } else if (auto* mesh = dynamic_cast<MeshCollider*>(&c)) {
    rec->concave = true;
    // Without triangles there is nothing to build a tree over, so the collider gets a shape that
    // touches nothing.
    if (mesh->triangles().empty()) {
      rec->shape = std::make_unique<btEmptyShape>();
    } else {
      for (Vector3 v : mesh->vertices()) {
        // The signed scale goes straight into the vertices, mirroring included, so a mesh keeps
        // the identity offset.
        Vector3 w = Vector3::Scale(v, signedScale);
        rec->vertices.insert(rec->vertices.end(), {w.x, w.y, w.z});
      }
      rec->indices = mesh->triangles();
      rec->mesh = std::make_unique<btTriangleIndexVertexArray>(
          static_cast<int>(rec->indices.size() / 3), rec->indices.data(), 3 * static_cast<int>(sizeof(int)),
          static_cast<int>(mesh->vertices().size()), rec->vertices.data(), 3 * static_cast<int>(sizeof(btScalar)));
      // The tree is built from the arrays right here, so they must be filled by now.
      rec->shape = std::make_unique<btBvhTriangleMeshShape>(rec->mesh.get(), true);
    }
  } else if (auto* plane = dynamic_cast<PlaneCollider*>(&c)) {
    rec->concave = true;
    // A plane through the origin facing local +Y; the offset and the object's pose put it in
    // place.
    rec->shape = std::make_unique<btStaticPlaneShape>(btVector3(0, 1, 0), 0);
    rec->offset.setOrigin(bt(Vector3::Scale(plane->center(), signedScale)));
  } else {
    // A kind of collider not handled above still gets a record, but touches nothing.
    rec->shape = std::make_unique<btEmptyShape>();
  }
  rec->shape->setUserPointer(rec.get());
  // The vector holds owning pointers, so its growth moves those and not the records, and pointers
  // handed out earlier stay good.
  shapes.push_back(std::move(rec));
  return shapes.back().get();
}

// The world -------------------------------------------------------------------

PhysicsWorld::PhysicsWorld() : bt_(std::make_unique<Bullet>()) {
  // These two are Bullet globals, so they apply to every Bullet world in the process.
  gCalculateCombinedFrictionCallback = averageFriction;
  gCalculateCombinedRestitutionCallback = averageRestitution;
}

PhysicsWorld::~PhysicsWorld() {
  // Colliders and bodies can outlive the world; clearing their pointer keeps them from calling
  // into a dead one.
  for (auto& c : colliders_)
    if (c) c->world_ = nullptr;
  for (auto& b : bodies_)
    if (b) b->world_ = nullptr;
}

void PhysicsWorld::add(Collider& c) { join(c, c.world_, colliders_, dirty_); }

void PhysicsWorld::remove(Collider& c) { leave(c, c.world_, colliders_, dirty_); }

void PhysicsWorld::add(Rigidbody& b) { join(b, b.world_, bodies_, dirty_); }

void PhysicsWorld::remove(Rigidbody& b) { leave(b, b.world_, bodies_, dirty_); }

bool InLayerMask(const GameObject& go, int layerMask) {
  const int layer = go.layer();
  // The range test comes first because a shift by a negative amount or by 32 is undefined. Layer 3
  // passes with a mask that has bit 8 set in value, and a mask of -1 lets all 32 layers through.
  return layer >= 0 && layer < 32 && (static_cast<unsigned>(layerMask) & (1u << layer)) != 0;
}

bool PhysicsWorld::queryable(const Collider& c, int layerMask) const {
  const GameObject* go = c.gameObject();
  // Asked at query time, since the object may have been switched off or marked for destruction
  // while its collider is still registered.
  if (!go || !c.isActiveAndEnabled() || !go->activeInHierarchy() || c.isDestroyPending()) return false;
  if (c.isTrigger() && !queriesHitTriggers) return false;
  return InLayerMask(*go, layerMask);
}

// Brings the Bullet side up to date before a step or an overlap query. Moves and turns need only
// syncPoses; a change of scale needs new shapes and so a full rebuild.
void PhysicsWorld::prepare() {
  std::erase_if(colliders_, [](const Ref<Collider>& r) { return !r; });
  std::erase_if(bodies_, [](const Ref<Rigidbody>& r) { return !r; });
  if (!dirty_) {
    // A collider whose object was scaled needs its shape again.
    for (auto& s : bt_->shapes) {
      Collider* c = s->collider.get();
      const Transform* t = c ? c->transform() : nullptr;
      if (!t) continue;
      Vector3 ls = t->lossyScale();
      if (Vector3{std::fabs(ls.x), std::fabs(ls.y), std::fabs(ls.z)} != s->builtScale) {
        dirty_ = true;
        break;
      }
    }
  }
  // The rebuild comes before syncPoses, which walks the records it makes.
  if (dirty_) rebuild();
  syncPoses();
}

// Throws the Bullet side away and makes it again, first the bodies with their solid colliders,
// then a separate object for each collider left over. Velocities survive because step sets them
// from the Rigidbody, and pairs_ is untouched, so a touch that lasts across a rebuild is reported
// as a stay, not a new enter.
void PhysicsWorld::rebuild() {
  dirty_ = false;
  bt_->clear();
  std::set<const Collider*> carried;
  std::set<const GameObject*> withBody;
  for (auto& ref : bodies_) {
    Rigidbody* rb = ref.get();
    if (!rb || !rb->transform() || !finitePose(*rb->transform())) continue;
    if (!withBody.insert(rb->gameObject()).second) continue;  // a second body on one object is ignored
    auto rec = std::make_unique<ObjectRec>();
    rec->body = rb;
    rec->compound = std::make_unique<btCompoundShape>();
    PhysicMaterial material;
    for (auto& cref : colliders_) {
      Collider* c = cref.get();
      // Triggers and colliders on other objects are left for the second pass, where each becomes
      // an object of its own.
      if (!c || c->gameObject() != rb->gameObject() || c->isTrigger()) continue;
      ShapeRec* s = bt_->makeShape(*c);
      if (s->concave) continue;  // stays a follower of the body
      // A Bullet body has one friction and one restitution, so the first solid collider's material
      // stands for the whole body.
      if (rec->children.empty()) material = c->material();
      rec->compound->addChildShape(s->offset, s->shape.get());
      rec->children.push_back(s);
      carried.insert(c);
    }
    // Mass 0 is how Bullet marks a body that no force can move, which a kinematic body needs.
    const float mass = rb->isKinematic() ? 0.0f : rb->mass();
    btCollisionShape* shape = rec->compound.get();
    btVector3 inertia(0, 0, 0);
    if (rec->children.empty()) {
      rec->empty = std::make_unique<btEmptyShape>();
      shape = rec->empty.get();
      // An empty shape yields no inertia, so the body turns like a solid cube of side 1, whose
      // inertia is mass / 6 on each axis: mass 3 gives 0.5.
      inertia = btVector3(1, 1, 1) * (mass / 6.0f);
    } else if (mass > 0) {
      rec->compound->calculateLocalInertia(mass, inertia);
    }
    // There is no motion state; syncPoses and writeBack carry the poses instead.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_friction = material.dynamicFriction;
    info.m_restitution = material.bounciness;
    auto body = std::make_unique<btRigidBody>(info);
    body->setWorldTransform(poseOf(*rb->transform()));
    body->setInterpolationWorldTransform(body->getWorldTransform());
    if (rb->isKinematic()) body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    // A sleeping body would not react to the velocities that step sets, as setting one does not
    // wake it.
    body->setActivationState(DISABLE_DEACTIVATION);
    const int k = rb->constraints();
    using RC = RigidbodyConstraints;
    // A factor of 0 cancels motion on that axis and 1 leaves it alone.
    auto free = [k](RC flag) { return (k & static_cast<int>(flag)) ? btScalar(0) : btScalar(1); };
    body->setLinearFactor({free(RC::FreezePositionX), free(RC::FreezePositionY), free(RC::FreezePositionZ)});
    body->setAngularFactor({free(RC::FreezeRotationX), free(RC::FreezeRotationY), free(RC::FreezeRotationZ)});
    // Must be set before addRigidBody, which otherwise gives the body the world's gravity.
    if (!rb->useGravity()) body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    rec->lastPosition = rb->transform()->position();
    rec->lastRotation = rb->transform()->rotation();
    body->setUserPointer(rec.get());
    // A body without solid colliders gets mask 0, so it moves but collides with nothing.
    bt_->world.addRigidBody(body.get(), btBroadphaseProxy::DefaultFilter,
                            rec->children.empty() ? 0 : btBroadphaseProxy::AllFilter);
    if (!rb->useGravity()) body->setGravity(btVector3(0, 0, 0));
    rec->object = std::move(body);
    bt_->objects.push_back(std::move(rec));
  }
  // Second pass: triggers, meshes and planes, colliders without a body, and those on another
  // object than their body's.
  for (auto& cref : colliders_) {
    Collider* c = cref.get();
    if (!c || carried.count(c) || !c->transform() || !finitePose(*c->transform())) continue;
    auto rec = std::make_unique<ObjectRec>();
    rec->single = bt_->makeShape(*c);
    auto obj = std::make_unique<btCollisionObject>();
    obj->setCollisionShape(rec->single->shape.get());
    // The offset stands on the right because it is in the object's own space.
    obj->setWorldTransform(poseOf(*c->transform()) * rec->single->offset);
    obj->setFriction(c->material().dynamicFriction);
    obj->setRestitution(c->material().bounciness);
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    int group = btBroadphaseProxy::StaticFilter;
    // The exclusive or removes the static bit, so colliders that stand still are not tested
    // against each other.
    int mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
    // A collider that follows a body has to meet static ones too, so it joins the default group
    // with the full mask and is kept active.
    if (c->attachedRigidbody()) {
      flags = btCollisionObject::CF_KINEMATIC_OBJECT;
      group = btBroadphaseProxy::DefaultFilter;
      mask = btBroadphaseProxy::AllFilter;
      obj->setActivationState(DISABLE_DEACTIVATION);
    }
    // Bullet still reports the contacts, which findPairs needs, but pushes nothing apart.
    if (c->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj->setCollisionFlags(flags);
    // findPairs and overlap come back to the record through this pointer. The record lives on the
    // heap, so moving its owner into objects leaves the address valid.
    obj->setUserPointer(rec.get());
    bt_->world.addCollisionObject(obj.get(), group, mask);
    rec->object = std::move(obj);
    bt_->objects.push_back(std::move(rec));
  }
  bt_->world.setGravity(bt(gravity));
  for (auto& o : bt_->objects)
    if (btRigidBody* b = o->rigid(); b && o->body && !o->body->useGravity()) b->setGravity(btVector3(0, 0, 0));
}

void PhysicsWorld::syncPoses() {
  for (auto& o : bt_->objects) {
    if (o->single) {
      Collider* c = o->single->collider.get();
      if (c && c->transform() && finitePose(*c->transform()))
        o->object->setWorldTransform(poseOf(*c->transform()) * o->single->offset);
      continue;
    }
    Rigidbody* rb = o->body.get();
    btRigidBody* b = o->rigid();
    if (!rb || !b || !rb->transform() || !finitePose(*rb->transform())) continue;
    const Transform& t = *rb->transform();
    // A kinematic body follows its transform every time, and Bullet derives its velocity from the
    // interpolation pose left at the old place. A dynamic one is touched only if its transform
    // changed since the last agreement; otherwise Bullet's own pose stands.
    if (rb->isKinematic()) {
      b->setWorldTransform(poseOf(t));
    } else if (!samePose(t.position(), t.rotation(), o->lastPosition, o->lastRotation)) {
      // Moved by a script: the body jumps there and keeps its velocity.
      b->setWorldTransform(poseOf(t));
      // Moved along with the body, so the jump is not taken for motion.
      b->setInterpolationWorldTransform(b->getWorldTransform());
      // Noted so that one jump is applied once.
      o->lastPosition = t.position();
      o->lastRotation = t.rotation();
    }
  }
  // Setting a pose does not move the box the broadphase holds, and both the step and contactTest
  // search by those boxes.
  bt_->world.updateAabbs();
}

void PhysicsWorld::writeBack() {
  for (auto& o : bt_->objects) {
    Rigidbody* rb = o->body.get();
    btRigidBody* b = o->rigid();
    // Kinematic bodies are driven by their transforms, so nothing flows back to them.
    if (!rb || !b || rb->isKinematic() || !rb->transform()) continue;
    const btTransform& pose = b->getWorldTransform();
    Transform& t = *rb->transform();
    t.setPosition(vec(pose.getOrigin()));
    t.setRotation(quat(pose.getRotation()));
    // Read back from the transform and not from Bullet, because setting a world pose can round it;
    // comparing with the raw pose could look like a script's move.
    o->lastPosition = t.position();
    o->lastRotation = t.rotation();
    rb->velocity_ = vec(b->getLinearVelocity());
    rb->angularVelocity_ = vec(b->getAngularVelocity());
  }
}

void PhysicsWorld::step(float dt) {
  // Written this way round so that NaN is refused along with zero and negative values.
  if (!(dt > 0)) return;
  prepare();
  for (auto& o : bt_->objects) {
    Rigidbody* rb = o->body.get();
    btRigidBody* b = o->rigid();
    if (!rb || !b || rb->isKinematic()) continue;
    // Bullet applies the freeze factors to pushes only, not to a velocity set outright.
    b->setLinearVelocity(bt(rb->velocity_ + rb->pendingDeltaV_) * b->getLinearFactor());
    b->setAngularVelocity(bt(rb->angularVelocity_) * b->getAngularFactor());
    // The pending value is an acceleration, and Bullet divides by mass: 5 on a body of mass 2 is
    // passed as 10 and acts as 5 again.
    b->applyCentralForce(bt(rb->pendingAccel_ * rb->mass()));
    b->applyTorque(bt(rb->pendingTorque_));
    b->applyTorqueImpulse(bt(rb->pendingDeltaW_));
    b->setDamping(dampingFor(rb->drag(), dt), dampingFor(rb->angularDrag(), dt));
    // Pending pushes count for one step, so they are cleared once handed over.
    rb->pendingDeltaV_ = rb->pendingAccel_ = rb->pendingTorque_ = rb->pendingDeltaW_ = Vector3{};
  }
  // Taken after the pushes but before the solver, since after the step the velocities already
  // include the bounce and no longer tell how hard the two met.
  for (auto& o : bt_->objects)
    if (btRigidBody* b = o->rigid()) o->velocityBeforeStep = vec(b->getLinearVelocity());
  bt_->world.setGravity(bt(gravity));
  // With 0 as the number of substeps Bullet makes one step of exactly dt and saves no time for
  // later.
  bt_->world.stepSimulation(dt, 0);
  writeBack();
  // Comes last because callbacks run arbitrary component code; a change to the set of colliders
  // then waits for the next prepare.
  deliver(findPairs());
}

// Gathers the touching pairs of the last step, one entry per two colliders however many manifolds
// they share. The map also gives the events a fixed order, by instance id.
std::map<PhysicsWorld::PairKey, PhysicsWorld::Pair> PhysicsWorld::findPairs() const {
  std::map<PairKey, Pair> now;
  btCollisionDispatcher& d = bt_->dispatcher;
  for (int i = 0; i < d.getNumManifolds(); ++i) {
    const btPersistentManifold* m = d.getManifoldByIndexInternal(i);
    auto* r0 = static_cast<const ObjectRec*>(m->getBody0()->getUserPointer());
    auto* r1 = static_cast<const ObjectRec*>(m->getBody1()->getUserPointer());
    if (!r0 || !r1) continue;
    for (int j = 0; j < m->getNumContacts(); ++j) {
      const btManifoldPoint& pt = m->getContactPoint(j);
      // Bullet also keeps points that are near but not touching: a distance of 0.01 is skipped,
      // while 0 and -0.01 count.
      if (pt.getDistance() > 0) continue;
      Collider* c0 = r0->colliderAt(pt.m_index0);
      Collider* c1 = r1->colliderAt(pt.m_index1);
      if (!c0 || !c1 || c0 == c1) continue;
      Rigidbody* b0 = c0->attachedRigidbody();
      Rigidbody* b1 = c1->attachedRigidbody();
      // At least one side needs a body, for triggers as well.
      if (!b0 && !b1) continue;
      if (b0 == b1) continue;  // parts of one body
      const bool trigger = c0->isTrigger() || c1->isTrigger();
      // A solid pair also needs a body that is not kinematic on one side, so a kinematic platform
      // against a wall reports nothing. A trigger pair with a kinematic body does pass.
      if (!trigger && !(b0 && !b0->isKinematic()) && !(b1 && !b1->isKinematic())) continue;
      // The lower id goes first, so the key is the same whichever way Bullet orders the two. Ids
      // 12 and 7 give the key {7, 12}, with the second collider as a.
      const bool swap = c1->GetInstanceID() < c0->GetInstanceID();
      const PairKey key =
          swap ? PairKey{c1->GetInstanceID(), c0->GetInstanceID()} : PairKey{c0->GetInstanceID(), c1->GetInstanceID()};
      auto [it, fresh] = now.try_emplace(key);
      Pair& p = it->second;
      // The first contact settles the sides, the kind and the velocity; later ones only add
      // points.
      if (fresh) {
        p.a = swap ? c1 : c0;
        p.b = swap ? c0 : c1;
        p.trigger = trigger;
        const Vector3 v0 = r0->velocityBeforeStep, v1 = r1->velocityBeforeStep;
        // Stored as b's velocity minus a's. Unswapped, with a moving at 3 along X and b at rest,
        // it is -3.
        p.relativeVelocity = swap ? v0 - v1 : v1 - v0;
      }
      // Bullet's normal points from body 1 toward body 0.
      Vector3 n = vec(pt.m_normalWorldOnB);
      // Stored pointing from b toward a, so it is turned round when the sides were swapped.
      ContactPoint cp{vec(pt.getPositionWorldOnB()), swap ? -n : n, pt.getDistance()};
      p.contacts.push_back(cp);
    }
  }
  return now;
}

// Calls fn on each active component of the object. A callback may add, remove or destroy
// components or the object itself, so the list is copied into Refs first and each one is checked
// again just before its call.
void CallComponents(GameObject* go, const char* what, const std::function<void(Component&)>& fn) {
  Ref<GameObject> self(go);
  if (!self || go->isDestroyPending() || !go->activeInHierarchy()) return;
  std::vector<Ref<Component>> comps;
  for (Component* c : go->components()) comps.emplace_back(c);
  for (auto& ref : comps) {
    // An earlier callback may have destroyed the object, and then the rest are not called.
    if (!self) return;
    Component* c = ref.get();
    if (!c || !c->isActiveAndEnabled() || c->isDestroyPending()) continue;
    guardedCall(what, [&] { fn(*c); });
  }
}

namespace {

// A pair is stored from a's side, so b's view needs both the velocity and the normals negated: -3
// for a is 3 for b.
Collision seenFrom(bool fromA, const Ref<Collider>& other, const Vector3& relativeVelocity,
                   const std::vector<ContactPoint>& contacts) {
  Collision col;
  col.otherCollider = other;
  if (Collider* o = other.get()) col.otherRigidbody = o->attachedRigidbody();
  col.relativeVelocity = fromA ? relativeVelocity : -relativeVelocity;
  col.contacts = contacts;
  if (!fromA)
    for (auto& c : col.contacts) c.normal = -c.normal;
  return col;
}

}  // namespace

// Compares the pairs with those of the step before and calls both sides. If {1,2} and {1,3}
// touched before and {1,3} and {1,4} touch now, {1,4} enters, {1,3} stays and {1,2} exits. Exits
// come after all the others.
void PhysicsWorld::deliver(const std::map<PairKey, Pair>& now) {
  enum Phase { Enter, Stay, Exit };
  struct Event {
    // Each event holds its own copy of the pair, so replacing pairs_ below does not disturb it.
    Phase phase;
    Pair pair;
  };
  std::vector<Event> events;
  for (const auto& [key, p] : now) events.push_back({pairs_.count(key) ? Stay : Enter, p});
  for (const auto& [key, p] : pairs_)
    if (!now.count(key)) events.push_back({Exit, p});
  pairs_ = now;

  // Indexed by Phase, so the names must keep the order of the enum.
  static const char* const triggerNames[] = {"OnTriggerEnter", "OnTriggerStay", "OnTriggerExit"};
  static const char* const collisionNames[] = {"OnCollisionEnter", "OnCollisionStay", "OnCollisionExit"};
  for (const Event& e : events) {
    const Pair& p = e.pair;
    for (int side = 0; side < 2; ++side) {
      const Ref<Collider>& self = side == 0 ? p.a : p.b;
      const Ref<Collider>& other = side == 0 ? p.b : p.a;
      Collider* me = self.get();
      // A side whose collider is gone is skipped, but the other side still gets its event, with
      // null for the missing one.
      if (!me || !me->gameObject()) continue;
      // The collider's object, and the object of the body it moves with.
      std::vector<Ref<GameObject>> targets{me->gameObject()};
      if (auto* body = me->attachedRigidbody(); body && body->gameObject() != me->gameObject())
        targets.emplace_back(body->gameObject());
      if (p.trigger) {
        for (auto& target : targets)
          CallComponents(target.get(), triggerNames[e.phase], [&](Component& c) {
            // Looked up anew for each component, as the callback before may have destroyed the
            // other collider.
            Collider* o = other.get();
            if (e.phase == Enter) c.OnTriggerEnter(o);
            if (e.phase == Stay) c.OnTriggerStay(o);
            if (e.phase == Exit) c.OnTriggerExit(o);
          });
      } else {
        // An exit carries no contact points, since the two no longer touch; the stored ones are
        // from an earlier step.
        Collision col =
            seenFrom(side == 0, other, p.relativeVelocity, e.phase == Exit ? std::vector<ContactPoint>{} : p.contacts);
        for (auto& target : targets)
          CallComponents(target.get(), collisionNames[e.phase], [&](Component& c) {
            if (e.phase == Enter) c.OnCollisionEnter(col);
            if (e.phase == Stay) c.OnCollisionStay(col);
            if (e.phase == Exit) c.OnCollisionExit(col);
          });
      }
    }
  }
}

// Queries ---------------------------------------------------------------------

std::vector<RaycastHit> PhysicsWorld::raycast(const Ray& ray, float maxDistance, int layerMask, bool firstOnly) const {
  std::vector<RaycastHit> hits;
  const Ray unit(ray.origin, ray.direction);
  // Refuses a negative or NaN distance but allows an infinite one. The squared length is 1 for a
  // unit direction and 0 for a zero one, so 0.5 parts them without caring about rounding.
  if (!(maxDistance >= 0) || unit.direction.sqrMagnitude() < 0.5f) return hits;
  for (const auto& ref : colliders_) {
    Collider* c = ref.get();
    if (!c || !queryable(*c, layerMask)) continue;
    RaycastHit h;
    // Each collider tests the ray itself, so no prepare is needed.
    if (c->raycastUnit(unit, h, maxDistance)) hits.push_back(h);
  }
  // Hits at equal distance keep the order in which the colliders are listed.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const RaycastHit& x, const RaycastHit& y) { return x.distance < y.distance; });
  // Cut only after sorting, because the nearest hit can come from any collider in the list.
  if (firstOnly && hits.size() > 1) hits.resize(1);
  return hits;
}

// Finds the colliders that touch a shape. shapePtr must point to a btCollisionShape, as the cast
// checks nothing; it is used only during the call.
std::vector<Collider*> PhysicsWorld::overlap(void* shapePtr, Vector3 center, Quaternion orientation, int layerMask) {
  prepare();
  auto* shape = static_cast<btCollisionShape*>(shapePtr);
  // Never added to the world, so it neither pushes anything nor shows up in findPairs.
  btCollisionObject probe;
  probe.setCollisionShape(shape);
  probe.setWorldTransform(btTransform(bt(orientation.normalized()), bt(center)));
  struct Collect : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe = nullptr;
    std::set<const Collider*> found;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
      if (cp.getDistance() > 0) return 0;
      // Bullet may hand over the probe as either of the two objects, and the child index must be
      // taken from the other one's side.
      const bool probeFirst = w0->getCollisionObject() == probe;
      const btCollisionObject* other = probeFirst ? w1->getCollisionObject() : w0->getCollisionObject();
      if (auto* rec = static_cast<const ObjectRec*>(other->getUserPointer()))
        if (const Collider* c = rec->colliderAt(probeFirst ? index1 : index0)) found.insert(c);
      return 0;
    }
  } collect;
  collect.probe = &probe;
  bt_->world.contactTest(&probe, collect);
  std::vector<Collider*> out;
  // Walking the registered list gives each collider once and in a steady order, and applies the
  // layer, trigger and active tests that contactTest knows nothing of.
  for (const auto& ref : colliders_) {
    Collider* c = ref.get();
    if (c && collect.found.count(c) && queryable(*c, layerMask)) out.push_back(c);
  }
  return out;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(Vector3 center, float radius, int layerMask) {
  // A negative, NaN or infinite radius finds nothing; 0 is allowed and acts as a point.
  if (!(radius >= 0) || !std::isfinite(radius)) return {};
  btSphereShape ball(radius);
  return overlap(&ball, center, Quaternion::identity(), layerMask);
}

std::vector<Collider*> PhysicsWorld::overlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation,
                                                int layerMask) {
  // Negative extents count as their magnitude, while NaN or infinite ones find nothing.
  Vector3 h{std::fabs(halfExtents.x), std::fabs(halfExtents.y), std::fabs(halfExtents.z)};
  if (!std::isfinite(h.x + h.y + h.z)) return {};
  btBoxShape box(bt(h));
  return overlap(&box, center, orientation, layerMask);
}

}  // namespace engine::physics
