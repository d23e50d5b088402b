// Engine.NavMeshAgent, NavMeshObstacle, NavMeshPathStatus and NavMeshBuilder (the run-time build).
#include <vector>

#include "engine/nav/NavMeshAgent.h"
#include "engine/nav/NavMeshObstacle.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/luaapi/engine/EngineExports.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor::exports {

using engine::Vector3;
using namespace engine::nav;

// Registers both components by hand before describing their classes. Because the names are then
// already known, typeOfClass() in LuaComponents.cpp finds these registrations and does not derive
// new ones from the class chain.
void OpenNavAgentExports(luabind::State& state) {
  RegisterLuaComponentType<NavMeshAgent>("NavMeshAgent");
  NavMeshAgent::Register();  // after the line above: with its fields
  // Same order as for the agent: the Lua registration replaces a scene entry of the same name, so
  // the class's own Register() has to run second for its entry to be the one that stays.
  RegisterLuaComponentType<NavMeshObstacle>("NavMeshObstacle");
  NavMeshObstacle::Register();

  luabind::Module root(state);
  luabind::Scope ns = root.beginNamespace("Engine");
  ns.enumeration<NavMesh::PathStatus>("NavMeshPathStatus")
      .doc("How far a path gets")
      .value("PathComplete", NavMesh::PathStatus::PathComplete)
      .doc("To the destination")
      .value("PathPartial", NavMesh::PathStatus::PathPartial)
      .doc("To the reachable point nearest the destination")
      .value("PathInvalid", NavMesh::PathStatus::PathInvalid)
      .doc("No path")
      .endEnum();

  using A = NavMeshAgent;
  // The tuning values are plain fields, written straight into the component with no check here. Of
  // the properties only destination and isStopped can be assigned. Assigning destination gives no
  // result, so a script that must know whether a mesh was near calls SetDestination. Since
  // remainingDistance is infinite while the path is pending, a test against stoppingDistance
  // cannot succeed too early. For areaMask, walking areas 0 and 2 takes 1 + 4 = 5.
  ns.beginClass<A, engine::Behaviour>("NavMeshAgent")
      .doc("Walks its object over the navigation meshes in use to a destination, in the navigation step")
      .field("speed", &A::speed)
      .doc("Top speed, units per second")
      .field("angularSpeed", &A::angularSpeed)
      .doc("Turning speed, degrees per second")
      .field("acceleration", &A::acceleration)
      .doc("Units per second squared")
      .field("stoppingDistance", &A::stoppingDistance)
      .doc("Stops this far before the end")
      .field("radius", &A::radius)
      .doc("The agent's radius")
      .field("height", &A::height)
      .doc("The agent's height")
      .field("baseOffset", &A::baseOffset)
      .doc("The object stands this far above the mesh")
      .field("areaMask", &A::areaMask)
      .doc("The areas it may walk (bit n for area n)")
      .field("autoBraking", &A::autoBraking)
      .doc("Slows down before the end")
      .field("updatePosition", &A::updatePosition)
      .doc("Moves the object")
      .field("updateRotation", &A::updateRotation)
      .doc("Turns the object")
      .method("SetDestination", &A::SetDestination)
      .params({"target"})
      .doc("Asks for a path to target; false, with an error line, when no mesh lies near it")
      .property("destination", &A::destination, &A::setDestination)
      .doc("Where the path ends (the reachable point nearest the target)")
      .property("path", &A::pathCorners)
      .doc("The corners of the current path from the agent on, as a sequence of Vector3")
      .property("pathStatus", &A::pathStatus)
      .doc("A NavMeshPathStatus")
      .property("hasPath", &A::hasPath)
      .doc("Whether it has a path")
      .property("pathPending", &A::pathPending)
      .doc("Whether the path is still to be worked out (until the next navigation step)")
      .property("remainingDistance", &A::remainingDistance)
      .doc("Along the path to its end; infinite while pending or without a path")
      .property("velocity", &A::velocity)
      .doc("Units per second over the last step")
      .property("steeringTarget", &A::steeringTarget)
      .doc("The corner it heads for")
      .property("isStopped", &A::isStopped, &A::setIsStopped)
      .doc("Holds the agent where it is")
      .property("isOnNavMesh", &A::isOnNavMesh)
      .doc("Whether it stands on a mesh")
      .method("ResetPath", &A::ResetPath)
      .doc("Drops the path")
      .method("Warp", &A::Warp)
      .params({"newPosition"})
      .doc("Moves to the mesh point nearest newPosition, dropping the path; false when no mesh is near")
      .endClass();

  using O = NavMeshObstacle;
  // Behaviour is named as the base so that scripts can also use an obstacle as the component it
  // is. Its three members are bound directly, with no code run when they change.
  ns.beginClass<O, engine::Behaviour>("NavMeshObstacle")
      .doc("A box the run-time build cuts out of the walkable ground")
      .field("center", &O::center)
      .doc("Centre in the object's space")
      .field("size", &O::size)
      .doc("Size in the object's space")
      .field("carving", &O::carving)
      .doc("Whether the build takes it in")
      .endClass();

  // Scripts know NavMeshSceneBuilder under the shorter name. It has no base and no constructor
  // here, just the one static function.
  ns.beginClass<NavMeshSceneBuilder>("NavMeshBuilder")
      .doc("Builds navigation meshes at run time from the loaded scenes' NavMeshSource and NavMeshObstacle objects")
      .function("BuildNavMesh",
                [](float agentRadius, float agentHeight) {
                  // Starts from the default settings and overwrites only the two agent sizes, so
                  // the other build settings cannot be changed from Lua. The sizes are not taken
                  // from any NavMeshAgent: a script whose agents have another radius or height has
                  // to pass matching numbers itself.
                  NavBuildSettings s;
                  s.agent.radius = agentRadius;
                  s.agent.height = agentHeight;
                  // A build without a result comes back as an instance that is not valid, not as a
                  // Lua error, so the script has to check it before relying on the mesh.
                  return NavMeshSceneBuilder::BuildNavMesh(s);
                })
      .params({"agentRadius", "agentHeight"})
      .doc(
          "Builds a mesh and puts it in use: a NavMeshDataInstance, not valid (with an error line) when nothing "
          "walkable results")
      .endClass();
}

}  // namespace vastmoor::exports
