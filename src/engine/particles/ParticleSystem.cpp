/*
 * Emits, ages, moves and meshes the particles of one emitter, and reads its settings from
 * component data. Update and Simulate both feed time to step, which moves the living particles
 * first and then emits new ones through Emit and emitOne. The controls and step share three flags:
 * stopped_ ends emission, while playing_ stays set until the last particle is gone. Drawing and
 * bounds go through worldPosition and worldSize, which turn particles stored in world or emitter
 * space into world values.
 */
#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/assets/ComponentFields.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/math/Mathf.h"
#include "engine/render/Shader.h"

namespace engine {
namespace {

constexpr float kGravity = 9.81f;
// Simulate advances in steps no longer than this, as frames would.
constexpr float kSimulateStep = 1.0f / 30.0f;

}  // namespace

// Copies settings only: live particles, the clock, the random state and the quad mesh are left
// out, so a clone begins fresh. A new setting must be added to this list by hand, or clones
// silently get its default.
ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : Cloneable(other),
      duration(other.duration),
      looping(other.looping),
      startLifetime(other.startLifetime),
      startSpeed(other.startSpeed),
      startSize(other.startSize),
      startColor(other.startColor),
      gravityModifier(other.gravityModifier),
      simulationSpace(other.simulationSpace),
      scalingMode(other.scalingMode),
      maxParticles(other.maxParticles),
      playOnAwake(other.playOnAwake),
      simulationSpeed(other.simulationSpeed),
      randomSeed(other.randomSeed),
      emissionEnabled(other.emissionEnabled),
      rateOverTime(other.rateOverTime),
      bursts(other.bursts),
      shapeEnabled(other.shapeEnabled),
      shapeType(other.shapeType),
      radius(other.radius),
      angle(other.angle),
      boxSize(other.boxSize),
      colorOverLifetimeEnabled(other.colorOverLifetimeEnabled),
      colorOverLifetime(other.colorOverLifetime),
      sizeOverLifetimeEnabled(other.sizeOverLifetimeEnabled),
      sizeOverLifetime(other.sizeOverLifetime) {}

// A state of 0 means not seeded yet, so code that sets rng_ to 0 makes the next draw start the
// randomSeed sequence over.
float ParticleSystem::random01() {
  if (rng_ == 0) rng_ = 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(randomSeed) * 0xBF58476D1CE4E5B9ull + 1);
  // splitmix64: small, fast and the same everywhere.
  std::uint64_t z = (rng_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 24 bits fit a float exactly, so the largest result is 16777215/16777216 and 1 is never
  // returned.
  return static_cast<float>(z >> 40) / static_cast<float>(1ull << 24);
}

// Does nothing while running and only resumes when paused. Otherwise it restarts the clock and the
// random sequence but leaves particles of the previous run alive, since Stop without clear lets
// them finish.
void ParticleSystem::Play() {
  if (playing_ && !paused_ && !stopped_) return;
  if (paused_ && playing_) {
    paused_ = false;
    return;
  }
  paused_ = false;
  if (!playing_ || stopped_) {
    time_ = 0;
    emitDebt_ = 0;
    rng_ = 0;
  }
  playing_ = true;
  stopped_ = false;
  started_ = true;
}

void ParticleSystem::Stop(bool clear) {
  stopped_ = true;
  paused_ = false;
  if (clear) Clear();
  if (particles_.empty()) playing_ = false;
}

void ParticleSystem::Pause() {
  if (playing_) paused_ = true;
}

void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
  // Never more than there is room for: a huge count must not spin.
  const int room = maxParticles - static_cast<int>(particles_.size());
  for (int i = 0; i < std::min(count, room); ++i) emitOne();
}

// Advances in small steps and leaves a system that is still playing paused, so Update does not
// carry it on until the pause is lifted, for example by Play. Without restart it continues from
// the current particles and clock.
void ParticleSystem::Simulate(float t, bool restart) {
  if (restart) {
    Clear();
    time_ = 0;
    emitDebt_ = 0;
    rng_ = 0;
    stopped_ = false;
  }
  playing_ = true;
  paused_ = false;
  started_ = true;
  // NaN or negative advances nothing; a huge t is bounded by what the particles can live.
  if (!(t > 0)) t = 0;
  t = std::min(t, duration + startLifetime + 1.0f);
  while (t > 0) {
    float dt = std::min(t, kSimulateStep);
    step(dt);
    t -= dt;
  }
  if (playing_) paused_ = true;
}

void ParticleSystem::Start() {
  // Play and Simulate both set started_, so a script that called either before Start is not
  // overridden, even if it has stopped the system again.
  if (playOnAwake && !started_) Play();
}

void ParticleSystem::Update() {
  // Emitted by hand on a system that is not playing: they still move and age.
  if (paused_ || (!playing_ && particles_.empty())) return;
  float dt = Time::current().deltaTime() * simulationSpeed;
  if (dt > 0) step(dt);
}

void ParticleSystem::step(float dt) {
  // A frame longer than a cycle plus a lifetime changes nothing more than that much would (and
  // a huge simulation speed must not spin through millions of cycles).
  dt = std::min(dt, std::max(duration, 1e-3f) * 2 + std::max(startLifetime, 0.0f));
  const Vector3 g{0, -kGravity * gravityModifier, 0};
  Vector3 gravity = g;
  // Local particles are stored before the emitter matrix is applied, so gravity goes through its
  // inverse; otherwise a tilted emitter would make them fall sideways.
  if (simulationSpace == ParticleSystemSimulationSpace::Local && transform())
    gravity = emitterMatrix().inverse().MultiplyVector(g);
  // Age what lives first: particles born in this step start at age 0.
  std::erase_if(particles_, [&](Particle& p) {
    p.age += dt;
    if (p.age >= p.lifetime) return true;
    p.velocity = p.velocity + gravity * dt;
    p.position = p.position + p.velocity * dt;
    return false;
  });
  if (playing_ && !stopped_) {
    // With duration 1, time_ 0.9 and dt 0.3, the first pass covers the 0.1 up to the end and, when
    // looping, the second covers the remaining 0.2 from 0. Time left after eight passes emits
    // nothing.
    float left = dt;
    // A step that crosses the end of the duration goes on into the next loop.
    for (int cycle = 0; left > 0 && !stopped_ && cycle < 8; ++cycle) {
      float span = std::max(duration, 1e-3f);
      // time_ can exceed span after duration was shortened; the clamp to 0 then makes this pass
      // empty, and the check below wraps or stops.
      float until = std::max(0.0f, std::min(left, span - time_));
      float from = time_, to = time_ + until;
      // The window includes from and excludes to, so a burst on the border of two steps fires in
      // only one of them, and a burst at 0 fires as each loop begins.
      for (const ParticleBurst& b : bursts)
        if (b.time >= from && b.time < to) Emit(b.count);
      if (emissionEnabled && rateOverTime > 0) {
        // The fraction carries over: a rate of 20 over 0.125 seconds owes 2.5, so 2 are emitted
        // and 0.5 waits.
        emitDebt_ += rateOverTime * until;
        const int due = static_cast<int>(std::min(emitDebt_, 1e6f));
        Emit(due);
        emitDebt_ -= static_cast<float>(due);
        // A full system drops what it owes instead of saving it up.
        if (static_cast<int>(particles_.size()) >= maxParticles) emitDebt_ = std::fmod(emitDebt_, 1.0f);
      }
      time_ = to;
      left -= until;
      if (time_ >= span) {
        if (looping) {
          time_ = 0;
        } else {
          time_ = span;
          stopped_ = true;
        }
      }
    }
  }
  if (stopped_ && particles_.empty()) playing_ = false;
}

// Size is one number, so the x scale stands for all axes, and fabs keeps a mirrored transform from
// giving negative sizes. Shape returns 1 because that mode scales just the birth points, in
// emitOne.
float ParticleSystem::sizeScale() const {
  const Transform* t = transform();
  if (!t) return 1.0f;
  switch (scalingMode) {
    case ParticleSystemScalingMode::Hierarchy: return std::fabs(t->lossyScale().x);
    case ParticleSystemScalingMode::Local: return std::fabs(t->localScale().x);
    case ParticleSystemScalingMode::Shape: return 1.0f;
  }
  return 1.0f;
}

Matrix4x4 ParticleSystem::emitterMatrix() const {
  const Transform* t = transform();
  if (!t) return Matrix4x4::identity();
  Vector3 scale{1, 1, 1};
  if (scalingMode == ParticleSystemScalingMode::Hierarchy) scale = t->lossyScale();
  if (scalingMode == ParticleSystemScalingMode::Local) scale = t->localScale();
  return Matrix4x4::TRS(t->position(), t->rotation(), scale);
}

void ParticleSystem::emitOne() {
  // Refusing a lifetime that is zero, negative or NaN here is what lets worldSize and drawMesh
  // divide by it.
  if (static_cast<int>(particles_.size()) >= maxParticles || !(startLifetime > 0)) return;
  Vector3 point{}, dir{0, 0, 1};
  if (shapeEnabled) {
    switch (shapeType) {
      case ParticleSystemShapeType::Sphere: {
        float z = random01() * 2 - 1, a = random01() * 2 * Mathf::PI;
        float rxy = std::sqrt(std::max(0.0f, 1 - z * z));
        dir = {rxy * std::cos(a), rxy * std::sin(a), z};
        // The cube root fills the volume evenly: half the radius encloses an eighth of it, and
        // cbrt(0.125) is 0.5.
        point = dir * (radius * std::cbrt(random01()));
        break;
      }
      case ParticleSystemShapeType::Cone: {
        // The square root fills the disc evenly. A draw of 0.25 gives u = 0.5, and with an angle
        // of 30 that particle leans out by 15 degrees.
        float a = random01() * 2 * Mathf::PI, u = std::sqrt(random01());
        point = {radius * u * std::cos(a), radius * u * std::sin(a), 0};
        // Particles near the rim lean out by up to the cone's angle.
        float spread = std::clamp(angle, 0.0f, 90.0f) * Mathf::Deg2Rad * u;
        dir = {std::sin(spread) * std::cos(a), std::sin(spread) * std::sin(a), std::cos(spread)};
        break;
      }
      case ParticleSystemShapeType::Box:
        // Braces evaluate left to right, so the three draws go to x, y and z in a fixed order and
        // a seed replays the same points. The direction stays +z.
        point = {(random01() - 0.5f) * boxSize.x, (random01() - 0.5f) * boxSize.y, (random01() - 0.5f) * boxSize.z};
        break;
    }
  }
  if (scalingMode == ParticleSystemScalingMode::Shape && transform())
    point = Vector3::Scale(point, transform()->lossyScale());
  Particle p;
  p.lifetime = startLifetime;
  p.size = startSize;
  p.color = startColor;
  // World particles are placed once at birth, so a later move of the emitter leaves them behind.
  // Local ones are stored without the emitter's matrix and follow it because worldPosition applies
  // that matrix at each call.
  if (simulationSpace == ParticleSystemSimulationSpace::World && transform()) {
    p.position = emitterMatrix().MultiplyPoint3x4(point);
    p.velocity = transform()->rotation() * dir * (startSpeed * sizeScale());
  } else {
    p.position = point;
    p.velocity = dir * startSpeed;
  }
  particles_.push_back(p);
}

Vector3 ParticleSystem::worldPosition(const Particle& p) const {
  if (simulationSpace == ParticleSystemSimulationSpace::World || !transform()) return p.position;
  return emitterMatrix().MultiplyPoint3x4(p.position);
}

float ParticleSystem::worldSize(const Particle& p) const {
  float s = p.size * sizeScale();
  // The ratio stays below 1, as step removes a particle whose age reaches its lifetime. An enabled
  // curve without keys evaluates to 0 and so shrinks the particles to nothing.
  if (sizeOverLifetimeEnabled) s *= sizeOverLifetime.Evaluate(p.age / p.lifetime);
  return s;
}

Bounds ParticleSystem::bounds() const {
  if (particles_.empty()) return {transform() ? transform()->position() : Vector3{}, {}};
  Bounds b;
  bool first = true;
  for (const Particle& p : particles_) {
    Vector3 c = worldPosition(p);
    float h = worldSize(p) * 0.5f;
    Bounds one = Bounds::FromMinMax(c - Vector3{h, h, h}, c + Vector3{h, h, h});
    if (first)
      b = one;
    else
      b.Encapsulate(one);
    first = false;
  }
  return b;
}

// Identity, since drawMesh already writes world positions; the emitter's matrix here would apply a
// second time.
Matrix4x4 ParticleSystem::drawMatrix() const { return Matrix4x4::identity(); }

// One material, built on the first call and shared by the systems that use it, so a change made
// through the pointer shows in all of them.
Material* ParticleSystem::defaultMaterial() const {
  static Material m(Shader::Find("Particles/Unlit"));
  return &m;
}

// Rebuilds the quads to face this camera on each call and returns a mesh the system owns, so the
// next call overwrites what an earlier caller still holds. Null means there is nothing to draw.
Mesh* ParticleSystem::drawMesh(const Camera& camera) {
  if (particles_.empty()) return nullptr;
  if (!quads_) quads_ = std::make_unique<Mesh>("ParticleSystem quads");
  Mesh& m = *quads_;
  m.Clear();
  Vector3 right{1, 0, 0}, up{0, 1, 0};
  if (const Transform* ct = camera.transform()) {
    right = ct->right();
    up = ct->up();
  }
  const std::size_t n = particles_.size();
  m.vertices.reserve(n * 4);
  m.uv.reserve(n * 4);
  m.colors.reserve(n * 4);
  std::vector<int> tris;
  tris.reserve(n * 6);
  for (const Particle& p : particles_) {
    Vector3 c = worldPosition(p);
    float h = worldSize(p) * 0.5f;
    Color col = p.color;
    if (colorOverLifetimeEnabled) col = col * colorOverLifetime.Evaluate(p.age / p.lifetime);
    Vector3 r = right * h, u = up * h;
    // Taken before the corners are added, so the indices refer to this quad: the first has
    // triangles 0 1 2 and 0 2 3, the second 4 5 6 and 4 6 7.
    int base = static_cast<int>(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {c - r - u, c - r + u, c + r + u, c + r - u});
    m.uv.insert(m.uv.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    m.colors.insert(m.colors.end(), {col, col, col, col});
    tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  m.SetTriangles(tris, 0);
  return &m;
}

void RegisterParticleSystemType() {
  ComponentRegistry::Register(
      "ParticleSystem", [] { return std::make_unique<ParticleSystem>(); },
      [](Component& c, const ComponentFields& f) {
        auto& ps = static_cast<ParticleSystem&>(c);
        ps.duration = f.getFloat("duration", ps.duration);
        ps.looping = f.getBool("looping", ps.looping);
        ps.startLifetime = f.getFloat("startLifetime", ps.startLifetime);
        ps.startSpeed = f.getFloat("startSpeed", ps.startSpeed);
        ps.startSize = f.getFloat("startSize", ps.startSize);
        ps.startColor = f.getColor("startColor", ps.startColor);
        ps.gravityModifier = f.getFloat("gravityModifier", ps.gravityModifier);
        ps.maxParticles = f.getInt("maxParticles", ps.maxParticles);
        if (ps.maxParticles < 0) f.fail("maxParticles", "must be 0 or more");
        ps.playOnAwake = f.getBool("playOnAwake", ps.playOnAwake);
        ps.simulationSpeed = f.getFloat("simulationSpeed", ps.simulationSpeed);
        ps.randomSeed = static_cast<std::uint32_t>(f.getInt("randomSeed", static_cast<int>(ps.randomSeed)));
        // A missing name falls back to the literal here, not to the value already held;
        // scalingMode and shape work alike.
        std::string space = f.getString("simulationSpace", "local");
        if (space == "world")
          ps.simulationSpace = ParticleSystemSimulationSpace::World;
        else if (space == "local")
          ps.simulationSpace = ParticleSystemSimulationSpace::Local;
        else
          f.fail("simulationSpace", "is \"local\" or \"world\"");
        std::string scaling = f.getString("scalingMode", "hierarchy");
        if (scaling == "hierarchy")
          ps.scalingMode = ParticleSystemScalingMode::Hierarchy;
        else if (scaling == "local")
          ps.scalingMode = ParticleSystemScalingMode::Local;
        else if (scaling == "shape")
          ps.scalingMode = ParticleSystemScalingMode::Shape;
        else
          f.fail("scalingMode", "is \"hierarchy\", \"local\" or \"shape\"");
        ps.rateOverTime = f.getFloat("rateOverTime", ps.rateOverTime);
        if (f.has("bursts")) {
          const auto& list = f.json().at("bursts");
          if (!list.is_array()) f.fail("bursts", "must be a list of {\"time\", \"count\"}");
          for (const auto& b : list) {
            if (!b.is_object() || !b.contains("count") || !b["count"].is_number_integer() ||
                !b.value("time", nlohmann::json(0)).is_number())
              f.fail("bursts", "entries are {\"time\": seconds, \"count\": n}");
            // Bursts are added to those already held, unlike the two lifetime lists below, which
            // replace theirs. A missing time means 0.
            ps.bursts.push_back({b.value("time", nlohmann::json(0)).get<float>(), b["count"].get<int>()});
          }
        }
        std::string shape = f.getString("shape", "cone");
        if (shape == "sphere")
          ps.shapeType = ParticleSystemShapeType::Sphere;
        else if (shape == "cone")
          ps.shapeType = ParticleSystemShapeType::Cone;
        else if (shape == "box")
          ps.shapeType = ParticleSystemShapeType::Box;
        else
          f.fail("shape", "is \"sphere\", \"cone\" or \"box\"");
        ps.radius = f.getFloat("radius", ps.radius);
        ps.angle = f.getFloat("angle", ps.angle);
        ps.boxSize = f.getVector3("boxSize", ps.boxSize);
        if (f.has("colorOverLifetime")) {
          // [{"time": 0, "color": [r, g, b, a]}, ...]: alpha keys come from the colours' alpha.
          const auto& keys = f.json().at("colorOverLifetime");
          if (!keys.is_array()) f.fail("colorOverLifetime", "must be a list of {\"time\", \"color\"}");
          std::vector<GradientColorKey> cs;
          std::vector<GradientAlphaKey> as;
          for (const auto& k : keys) {
            // col stays null for an entry without a colour, and the loop after the check
            // dereferences it, so this relies on fail not returning.
            const auto* col = k.is_object() && k.contains("color") ? &k["color"] : nullptr;
            if (!col || !col->is_array() || col->size() != 4 || !k.contains("time") || !k["time"].is_number())
              f.fail("colorOverLifetime", "entries are {\"time\": 0..1, \"color\": [r, g, b, a]}");
            for (const auto& x : *col)
              if (!x.is_number()) f.fail("colorOverLifetime", "colours hold four numbers");
            float t = k["time"].get<float>();
            Color cc{(*col)[0].get<float>(), (*col)[1].get<float>(), (*col)[2].get<float>(), (*col)[3].get<float>()};
            cs.push_back({cc, t});
            as.push_back({cc.a, t});
          }
          // SetKeys sorts by time, so entries may come in any order. The presence of the field is
          // what turns the effect on.
          ps.colorOverLifetime.SetKeys(cs, as);
          ps.colorOverLifetimeEnabled = true;
        }
        if (f.has("sizeOverLifetime")) {
          // [[time, value, inTangent, outTangent], ...]
          const auto& keys = f.json().at("sizeOverLifetime");
          if (!keys.is_array()) f.fail("sizeOverLifetime", "must be a list of [time, value, inTangent, outTangent]");
          std::vector<Keyframe> ks;
          for (const auto& k : keys) {
            if (!k.is_array() || (k.size() != 2 && k.size() != 4))
              f.fail("sizeOverLifetime", "keys are [time, value] or [time, value, inTangent, outTangent]");
            for (const auto& x : k)
              if (!x.is_number()) f.fail("sizeOverLifetime", "keys hold numbers");
            Keyframe kf{k[0].get<float>(), k[1].get<float>(), 0, 0};
            if (k.size() == 4) {
              kf.inTangent = k[2].get<float>();
              kf.outTangent = k[3].get<float>();
            }
            ks.push_back(kf);
          }
          ps.sizeOverLifetime.setKeys(ks);
          ps.sizeOverLifetimeEnabled = true;
        }
        if (f.has("material")) ps.setSharedMaterial(f.asset<Material>("material"));
      });
}

}  // namespace engine
