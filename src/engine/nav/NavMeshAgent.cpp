/*
 * Walks objects along navigation paths. SetDestination merely records a request; the next Step has
 * computePath turn it into corners, then spends that step's travel distance along them from the
 * corner at next_. Enabling an agent puts it in its engine's list, which a hook on onAnimate steps
 * and prunes. Path points lie on the mesh, so baseOffset comes off the object's position before it
 * is compared with them and goes back on when the object is moved.
 */
#include "engine/nav/NavMeshAgent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <utility>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/Transform.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"

namespace engine::nav {
namespace {

// How far from each end of a path the mesh is looked for, horizontally.
constexpr float kSearchExtent = 5.0f;

bool finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

std::string text(Vector3 v) {
  char b[96];
  // Below half a hundredth prints as 0.00, not -0.00.
  auto r = [](float f) { return std::fabs(f) < 0.005f ? 0.0f : f; };
  std::snprintf(b, sizeof b, "(%.2f, %.2f, %.2f)", r(v.x), r(v.y), r(v.z));
  return b;
}

// The enabled agents of one engine, stepped by a hook of its navigation step; the hook owns
// the list, so it goes with the engine.
struct Agents {
  std::vector<Ref<NavMeshAgent>> list;
};

// The static table holds weak pointers, so the hook's captured pointer is what keeps a list alive.
// Expired entries go before the search, or a new engine at a reused address could match a dead
// one.
std::shared_ptr<Agents> agentsOf(Engine& engine) {
  static std::vector<std::pair<const Engine*, std::weak_ptr<Agents>>> all;
  std::erase_if(all, [](const auto& e) { return e.second.expired(); });
  for (auto& [e, w] : all)
    if (e == &engine) return w.lock();
  auto agents = std::make_shared<Agents>();
  all.emplace_back(&engine, agents);
  Engine* eng = &engine;
  engine.onAnimate.push_back([agents, eng] {
    const float dt = eng->time().deltaTime();
    // A copy: a step may enable, disable or destroy agents.
    std::vector<Ref<NavMeshAgent>> now = agents->list;
    for (const auto& r : now)
      if (NavMeshAgent* a = r.get(); a && a->isActiveAndEnabled()) a->Step(dt);
    // Disabled agents leave the list here, not in OnDisable, so one that is disabled and enabled
    // again between two steps is still listed.
    std::erase_if(agents->list, [](const Ref<NavMeshAgent>& r) { return !r || !r->isActiveAndEnabled(); });
  });
  return agents;
}

float horizontal(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

// Members not named here take their defaults, so a clone starts unstopped and without a
// destination. A new setting must be added to this list or clones lose it.
NavMeshAgent::NavMeshAgent(const NavMeshAgent& other)
    : Cloneable(other),
      speed(other.speed),
      angularSpeed(other.angularSpeed),
      acceleration(other.acceleration),
      stoppingDistance(other.stoppingDistance),
      radius(other.radius),
      height(other.height),
      baseOffset(other.baseOffset),
      areaMask(other.areaMask),
      autoBraking(other.autoBraking),
      updatePosition(other.updatePosition),
      updateRotation(other.updateRotation) {}

bool NavMeshAgent::SetDestination(Vector3 target) {
  if (!finite(target)) {
    Log::error("NavMeshAgent.SetDestination: \"" + name() + "\": the destination " + text(target) + " is not a point");
    return false;
  }
  NavMeshHit hit;
  // The hit is just a test that some mesh is near; the unsnapped target is what computePath gets.
  if (!NavMesh::SamplePosition(target, hit, 2 * kSearchExtent, areaMask)) {
    Log::error("NavMeshAgent.SetDestination: \"" + name() + "\": no navigation mesh near " + text(target));
    return false;
  }
  requested_ = target;
  // With A settled, asking for B and then C before a step keeps A in previous_, so a failure falls
  // back to A and not to the unresolved B.
  if (!pathPending_) previous_ = destination_;
  destination_ = target;  // until the path says where it really ends
  pathPending_ = true;
  return true;
}

// The pending flag is cleared first, so a failed request is not retried each step. The old corners
// are replaced only on success, and until then the agent can go on along them.
void NavMeshAgent::computePath() {
  pathPending_ = false;
  const Vector3 from = transform()->position() - Vector3{0, baseOffset, 0};
  std::vector<Vector3> corners;
  const auto status = NavMesh::CalculatePath(from, requested_, areaMask, corners, 2 * kSearchExtent);
  if (status == NavMesh::PathStatus::PathInvalid || corners.empty()) {
    // The last path and destination stay.
    destination_ = previous_;
    Log::error("NavMeshAgent: \"" + name() + "\": no path from " + text(from) + " to " + text(requested_));
    return;
  }
  corners_ = std::move(corners);
  // Corner 0 is where the path starts, so the agent heads for corner 1 unless there is just one.
  next_ = corners_.size() > 1 ? 1 : 0;
  status_ = status;
  destination_ = corners_.back();
}

std::vector<Vector3> NavMeshAgent::pathCorners() const {
  if (pathPending_ || corners_.empty()) return {};
  std::vector<Vector3> out;
  out.push_back(transform()->position() - Vector3{0, baseOffset, 0});
  for (std::size_t i = next_; i < corners_.size(); ++i) out.push_back(corners_[i]);
  // Past the last corner the loop adds nothing; the end is repeated so that a path has at least
  // two points.
  if (out.size() == 1) out.push_back(corners_.back());
  return out;
}

// Once next_ is past the last corner this is 0, even if stoppingDistance ended the walk short of
// it.
float NavMeshAgent::remainingDistance() const {
  if (pathPending_ || corners_.empty()) return std::numeric_limits<float>::infinity();
  Vector3 at = transform()->position() - Vector3{0, baseOffset, 0};
  float d = 0.0f;
  for (std::size_t i = next_; i < corners_.size(); ++i) {
    d += Vector3::Distance(at, corners_[i]);
    at = corners_[i];
  }
  return d;
}

Vector3 NavMeshAgent::nextPosition() const { return transform()->position(); }

Vector3 NavMeshAgent::steeringTarget() const {
  if (corners_.empty()) return transform()->position();
  return corners_[std::min(next_, corners_.size() - 1)];
}

// The path is kept, so clearing the flag resumes it from a standstill. Step still works out a
// pending request while stopped.
void NavMeshAgent::setIsStopped(bool stopped) {
  stopped_ = stopped;
  if (stopped) {
    currentSpeed_ = 0.0f;
    velocity_ = {};
  }
}

void NavMeshAgent::ResetPath() {
  corners_.clear();
  next_ = 0;
  pathPending_ = false;
  status_ = NavMesh::PathStatus::PathInvalid;
  currentSpeed_ = 0.0f;
  velocity_ = {};
}

bool NavMeshAgent::Warp(Vector3 position) {
  NavMeshHit hit;
  if (!finite(position) || !NavMesh::SamplePosition(position, hit, 2.0f, areaMask)) {
    Log::error("NavMeshAgent.Warp: \"" + name() + "\": no navigation mesh near " + text(position));
    return false;
  }
  // The old corners lead from the old place, so they are dropped, but only after the sample has
  // succeeded.
  ResetPath();
  transform()->setPosition(hit.position + Vector3{0, baseOffset, 0});
  destination_ = hit.position;
  return true;
}

bool NavMeshAgent::isOnNavMesh() const {
  NavMeshHit hit;
  return NavMesh::SamplePosition(transform()->position() - Vector3{0, baseOffset, 0}, hit, 0.5f, areaMask);
}

void NavMeshAgent::Step(float dt) {
  if (pathPending_) computePath();
  // !(dt > 0) also catches NaN. A zero-length step keeps currentSpeed_, so walking resumes at the
  // same pace.
  if (stopped_ || corners_.empty() || next_ >= corners_.size() || !(dt > 0)) {
    velocity_ = {};
    if (next_ >= corners_.size()) currentSpeed_ = 0.0f;
    return;
  }
  const Vector3 start = transform()->position() - Vector3{0, baseOffset, 0};
  const float left = remainingDistance() - stoppingDistance;
  if (left <= 0.0f) {
    next_ = corners_.size();
    currentSpeed_ = 0.0f;
    velocity_ = {};
    return;
  }
  float limit = speed;
  // The highest speed from which the agent can still brake to rest in the distance left, v =
  // sqrt(2as): with acceleration 8 and 0.25 units left, 2 units per second.
  if (autoBraking && acceleration > 0) limit = std::min(limit, std::sqrt(2.0f * acceleration * left));
  currentSpeed_ = std::min(currentSpeed_ + acceleration * dt, limit);
  // Without braking a step that passes the end stops on it.
  float budget = std::min(std::max(currentSpeed_, 0.0f) * dt, left);
  // Takes in a tiny remainder, so rounding does not leave the agent just short of the end.
  if (left - budget < 1e-4f) budget = left;
  Vector3 pos = start;
  // One step may pass several corners: with a budget of 1 and a corner 0.4 away, 0.6 is spent on
  // the next stretch. The division is reached only when d exceeds a positive budget, so d is not
  // zero.
  while (budget > 0.0f && next_ < corners_.size()) {
    const Vector3 to = corners_[next_];
    const float d = Vector3::Distance(pos, to);
    if (d <= budget) {
      pos = to;
      budget -= d;
      ++next_;
    } else {
      pos = pos + (to - pos) * (budget / d);
      budget = 0.0f;
    }
  }
  // The stopping distance ends the walk short of the last corner.
  if (stoppingDistance <= 0.0f && next_ >= corners_.size()) pos = corners_.back();
  velocity_ = (pos - start) / dt;
  // Height is ignored so the object stays upright on slopes, and a step with almost no horizontal
  // movement gives no direction to face.
  if (updateRotation && horizontal(pos, start) > 1e-6f) {
    const Vector3 dir{pos.x - start.x, 0.0f, pos.z - start.z};
    const Quaternion want = Quaternion::LookRotation(dir);
    transform()->setRotation(Quaternion::RotateTowards(transform()->rotation(), want, angularSpeed * dt));
  }
  if (updatePosition) transform()->setPosition(pos + Vector3{0, baseOffset, 0});
}

void NavMeshAgent::OnEnable() {
  Engine* e = gameObject() ? gameObject()->engine() : nullptr;
  if (!e) return;
  auto agents = agentsOf(*e);
  // The agent may still be listed from before a disable; a second entry would step it twice a
  // frame.
  for (const auto& r : agents->list)
    if (r.get() == this) return;
  agents->list.emplace_back(this);
}

void NavMeshAgent::OnDisable() { ResetPath(); }

void NavMeshAgent::Register() {
  ComponentRegistry::Register(
      "NavMeshAgent", [] { return std::make_unique<NavMeshAgent>(); },
      [](Component& c, const ComponentFields& f) {
        auto& a = static_cast<NavMeshAgent&>(c);
        a.speed = f.getFloat("speed", a.speed);
        a.angularSpeed = f.getFloat("angularSpeed", a.angularSpeed);
        a.acceleration = f.getFloat("acceleration", a.acceleration);
        a.stoppingDistance = f.getFloat("stoppingDistance", a.stoppingDistance);
        a.radius = f.getFloat("radius", a.radius);
        a.height = f.getFloat("height", a.height);
        a.baseOffset = f.getFloat("baseOffset", a.baseOffset);
        a.areaMask = f.getInt("areaMask", a.areaMask);
        a.autoBraking = f.getBool("autoBraking", a.autoBraking);
        a.updatePosition = f.getBool("updatePosition", a.updatePosition);
        a.updateRotation = f.getBool("updateRotation", a.updateRotation);
        for (const char* k : {"speed", "acceleration", "stoppingDistance", "radius", "height"}) {
          // Absent fields read as 0 here and pass; the negated comparison also refuses NaN.
          const float v = f.getFloat(k, 0.0f);
          if (!(v >= 0.0f) || !std::isfinite(v)) f.fail(k, "must be a number of at least 0");
        }
      });
}

}  // namespace engine::nav
