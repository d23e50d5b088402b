#pragma once
// A small particle system: emits over time and in bursts from a shape (sphere, cone, box),
// moves particles by their speed and gravity, ages them, tints and sizes them over their life
// and draws them as camera-facing quads, all of one system in one draw with its material
// ("Particles/Unlit" without one). Randomness comes from randomSeed, so a run repeats exactly.
//
// Scaling: Hierarchy scales positions, speeds and sizes by the object's whole scale (what
// effect scaling sets), Local by its own local scale only, Shape the emission shape only.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/particles/AnimationCurve.h"
#include "engine/render/Components.h"

namespace engine {

enum class ParticleSystemSimulationSpace : int { Local = 0, World = 1 };
enum class ParticleSystemScalingMode : int { Hierarchy = 0, Local = 1, Shape = 2 };
enum class ParticleSystemShapeType : int { Sphere = 0, Cone = 4, Box = 5 };

struct ParticleBurst {
  float time = 0;
  int count = 0;
};

class ParticleSystem : public Cloneable<ParticleSystem, Renderer> {
 public:
  struct Particle {
    Vector3 position;  // in the simulation space
    Vector3 velocity;
    float age = 0;
    float lifetime = 1;
    float size = 1;
    Color color;
  };

  ParticleSystem() = default;
  // A copy has the settings and none of the particles.
  ParticleSystem(const ParticleSystem& other);

  // main
  float duration = 5.0f;
  bool looping = true;
  float startLifetime = 5.0f;
  float startSpeed = 5.0f;
  float startSize = 1.0f;
  Color startColor = Color::white();
  float gravityModifier = 0.0f;
  ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
  ParticleSystemScalingMode scalingMode = ParticleSystemScalingMode::Hierarchy;
  int maxParticles = 1000;
  bool playOnAwake = true;
  float simulationSpeed = 1.0f;
  std::uint32_t randomSeed = 1;
  // emission
  bool emissionEnabled = true;
  float rateOverTime = 10.0f;
  std::vector<ParticleBurst> bursts;
  // shape (cone: opening half-angle in degrees, emitting along +Z)
  bool shapeEnabled = true;
  ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
  float radius = 1.0f;
  float angle = 25.0f;
  Vector3 boxSize{1, 1, 1};
  // over lifetime (0..1 of each particle's life)
  bool colorOverLifetimeEnabled = false;
  Gradient colorOverLifetime;
  bool sizeOverLifetimeEnabled = false;
  AnimationCurve sizeOverLifetime;

  void Play();
  // Stops emitting; with clear, the living particles go too.
  void Stop(bool clear = false);
  void Pause();
  void Clear();
  // Emits count particles now (played or not).
  void Emit(int count);
  // Advances by t seconds (from the start when restart), then stays paused.
  void Simulate(float t, bool restart = true);

  bool isPlaying() const { return playing_ && !paused_; }
  bool isPaused() const { return paused_; }
  bool isEmitting() const { return playing_ && !paused_ && !stopped_; }
  bool isStopped() const { return !playing_ && particles_.empty(); }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  float time() const { return time_; }
  const std::vector<Particle>& particles() const { return particles_; }
  // A particle's world position and world size (after scaling).
  Vector3 worldPosition(const Particle& p) const;
  float worldSize(const Particle& p) const;

  void Start() override;
  void Update() override;
  Bounds bounds() const override;
  Mesh* drawMesh(const Camera& camera) override;
  Matrix4x4 drawMatrix() const override;
  Material* defaultMaterial() const override;

 private:
  void step(float dt);
  void emitOne();
  float random01();
  // What the chosen scaling mode scales sizes and speeds by, and the emission transform.
  float sizeScale() const;
  Matrix4x4 emitterMatrix() const;

  std::vector<Particle> particles_;
  std::uint64_t rng_ = 0;
  float time_ = 0;
  float emitDebt_ = 0;
  bool playing_ = false;
  bool paused_ = false;
  bool stopped_ = false;
  bool started_ = false;
  std::unique_ptr<Mesh> quads_;
};

// Registers "ParticleSystem" for scene and template descriptions.
void RegisterParticleSystemType();

}  // namespace engine
