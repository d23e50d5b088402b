#pragma once
// The navigation agent component: it finds a path over the meshes in use (NavMesh) to the
// destination it is given and moves its object along it in the navigation step of the frame
// (step 7), with its speed, acceleration and turning speed. SetDestination asks for a path;
// the path is worked out at the next navigation step (pathPending until then). A destination
// that cannot be reached gives a path to the reachable point nearest it, and that point
// becomes the destination. Main thread only.
//
// Description type "NavMeshAgent": "speed", "angularSpeed", "acceleration", "stoppingDistance",
// "radius", "height", "areaMask", "autoBraking", "baseOffset", "updatePosition",
// "updateRotation", each optional.
#include <vector>

#include "engine/Component.h"
#include "engine/math/Vector3.h"
#include "engine/nav/NavMesh.h"

namespace engine::nav {

class NavMeshAgent : public Cloneable<NavMeshAgent> {
 public:
  NavMeshAgent() = default;
  // A copy keeps the settings, not the path.
  NavMeshAgent(const NavMeshAgent& other);

  float speed = 3.5f;           // units per second
  float angularSpeed = 120.0f;  // degrees per second
  float acceleration = 8.0f;    // units per second squared
  float stoppingDistance = 0.0f;
  float radius = 0.5f;
  float height = 2.0f;
  float baseOffset = 0.0f;  // the object stands this far above the mesh
  int areaMask = NavMesh::AllAreas;
  bool autoBraking = true;
  bool updatePosition = true;
  bool updateRotation = true;

  // Asks for a path from the agent to target. False, with an error line and nothing changed,
  // when the target is not finite or no mesh lies near it.
  bool SetDestination(Vector3 target);
  Vector3 destination() const { return destination_; }
  void setDestination(Vector3 target) { SetDestination(target); }

  // The corners of the current path, from the agent's position to its end; empty without one.
  std::vector<Vector3> pathCorners() const;
  NavMesh::PathStatus pathStatus() const { return status_; }
  bool hasPath() const { return !corners_.empty() && !pathPending_; }
  bool pathPending() const { return pathPending_; }
  // Along the path from the agent to its end; infinite while the path is pending or missing.
  float remainingDistance() const;
  Vector3 velocity() const { return velocity_; }
  Vector3 nextPosition() const;
  Vector3 steeringTarget() const;

  bool isStopped() const { return stopped_; }
  void setIsStopped(bool stopped);
  void ResetPath();
  // Moves the agent to the mesh point nearest position (within 2 units), dropping the path.
  // False, with nothing moved, when no mesh is near.
  bool Warp(Vector3 position);
  bool isOnNavMesh() const;

  // One navigation step; the engine's navigation step calls it for every enabled agent.
  void Step(float dt);

  void OnEnable() override;
  void OnDisable() override;

  static void Register();

 private:
  void computePath();

  Vector3 destination_;
  Vector3 requested_;
  Vector3 previous_;              // the destination before the pending request
  std::vector<Vector3> corners_;  // corners_[next_] is where the agent heads
  std::size_t next_ = 0;
  NavMesh::PathStatus status_ = NavMesh::PathStatus::PathInvalid;
  bool pathPending_ = false;
  bool stopped_ = false;
  float currentSpeed_ = 0.0f;
  Vector3 velocity_;
};

}  // namespace engine::nav
