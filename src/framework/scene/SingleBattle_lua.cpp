// The single-battle map for the scripts: SingleBattlePlayer, SingleBattleItemData,
// SingleBattleTrigger, the marker records PoolObject and ShowObj, and SBCameraModel.
#include <optional>
#include <string>
#include <vector>

#include "framework/luaapi/EngineConv.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/LuaComponents.h"
#include "framework/scene/SingleBattleItemData.h"
#include "framework/scene/SingleBattlePlayer.h"
#include "framework/scene/SingleBattleTrigger.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {

using engine::Vector3;

// Works in two passes: the component types are registered under their names, then the classes
// scripts see are described to a module on state. In the chains below, doc and params belong to
// the entry just before them, so a new field or method goes after its predecessor's doc, not
// between the two. The quoted names are what scripts write, so changing one breaks the scripts
// that use it.
void OpenSingleBattleLuaApi(luabind::State& state) {
  RegisterLuaComponentType<SingleBattlePlayer>("SingleBattlePlayer");
  SingleBattlePlayer::Register();  // after the line above: with its fields
  RegisterLuaComponentType<SingleBattleItemData>("SingleBattleItemData");
  SingleBattleItemData::Register();
  // No Register call follows for this type; its public data is three handlers, which scripts set
  // through the fields bound at the end of this function.
  RegisterLuaComponentType<SingleBattleTrigger>("SingleBattleTrigger");

  luabind::Module m(state);
  // The player's cameraModel field below has this type, so a value added to SBCameraModel needs
  // its own entry here before scripts can name it.
  m.enumeration<SBCameraModel>("SBCameraModel")
      .doc("How the single-battle camera moves")
      .value("player", SBCameraModel::player)
      .doc("It follows the avatar")
      .value("map", SBCameraModel::map)
      .doc("It stays where the player dragged it")
      .endEnum();

  // The player's pointPool and GetOneObj bindings return these records by value. A script that
  // sets isUse on such a record changes its own copy and leaves the pool as it was; to free a
  // marker it passes the marker object to RemoveObjToPool, which works on the player itself.
  m.beginClass<PoolObject>("PoolObject")
      .doc("A path marker record: its object, number and whether a trail uses it")
      .byValue()
      .constructor()
      .doc("An empty record")
      .field("obj", &PoolObject::obj)
      .doc("The marker object")
      .field("index", &PoolObject::index)
      .doc("The marker's number")
      .field("isUse", &PoolObject::isUse)
      .doc("Whether a trail uses it")
      .endClass();

  // Scripts get these through allPoint, whose getter copies the whole list on each read, so a loop
  // should read it once into a local. Editing a copy does not move a marker of the trail;
  // GeneratePoint is the binding that rebuilds the list from path corners.
  m.beginClass<ShowObj>("ShowObj")
      .doc("A marker of the current trail")
      .byValue()
      .constructor()
      .doc("An empty record")
      .field("obj", &ShowObj::obj)
      .doc("The marker object")
      .doc("The marker object")
      .field("points", &ShowObj::points)
      .doc("Where it stands (world)")
      .field("index", &ShowObj::index)
      .doc("The marker's number")
      .endClass();

  using P = SingleBattlePlayer;
  // Members held as engine::Ref are bound through lambdas that hand scripts the bare pointer and
  // store an assigned one back in the Ref; plain values are bound as fields. _agent, pointPool,
  // allPoint, maps and State have a getter only, so a script can read but not replace them.
  // GeneratePoint takes corners alone, because its lambda passes the player's own allPoint as the
  // output list. GetOneObj returns a reference in C++, but the lambda's deduced return type drops
  // it and yields a copy. reachFinishPoint takes three floats, so its handler receives three
  // numbers, not a Vector3.
  m.beginClass<P, engine::Behaviour>("SingleBattlePlayer")
      .doc(
          "The single-battle avatar: taps walk it over the navigation mesh with a trail of markers, the camera "
          "follows and stays over the map")
      .property(
          "cube", [](P& p) { return p.cube.get(); }, [](P& p, engine::Transform* t) { p.cube = t; })
      .doc("The visible model (its animator gets \"State\")")
      .property("_agent", [](P& p) { return p._agent.get(); })
      .doc("The navigation agent on this object")
      .field("isStop", &P::isStop)
      .doc("Whether the avatar stands at its destination")
      .property(
          "camera", [](P& p) { return p.camera.get(); }, [](P& p, engine::Transform* t) { p.camera = t; })
      .doc("The scene camera's object")
      .property("pointPool", [](P& p) { return std::vector<PoolObject>(p.pointPool.begin(), p.pointPool.end()); })
      .doc("Every marker ever made (copies)")
      .property("allPoint", [](P& p) { return p.allPoint; })
      .doc("The markers of the current trail, in path order (copies)")
      .staticField("index", &P::index)
      .doc("The counter marker numbers come from, shared by all avatars")
      .field("everyOneStep", &P::everyOneStep)
      .doc("Marker spacing along the path, world units")
      .property(
          "pointPic", [](P& p) { return p.pointPic.get(); }, [](P& p, engine::GameObject* g) { p.pointPic = g; })
      .doc("The marker template")
      .field("distance", &P::distance)
      .doc("Markers within this horizontal distance of the avatar vanish")
      .field("RayDistance", &P::RayDistance)
      .doc("Longest tap ray")
      .field("_isMouseDown", &P::_isMouseDown)
      .doc("The primary pointer is held")
      .field("_startPos", &P::_startPos)
      .doc("Pointer at the press, pixels")
      .field("_endPos", &P::_endPos)
      .doc("Pointer at the release, pixels")
      .field("_dragPos", &P::_dragPos)
      .doc("Pointer at the last drag step, pixels")
      .field("_isTouchOnUI", &P::_isTouchOnUI)
      .doc("The press began over the UI")
      .field("cameraModel", &P::cameraModel)
      .doc("SBCameraModel.player (follow) or SBCameraModel.map (stay)")
      .field("cameraSpeed", &P::cameraSpeed)
      .doc("Camera units per pixel dragged")
      .field("cameraMoveBackSpeed", &P::cameraMoveBackSpeed)
      .doc("Share of the way to the avatar the camera closes each frame while following")
      .property("maps",
                [](P& p) {
                  // Builds a new list of bare pointers from the Refs on each read, in the order of
                  // maps; without tiles it is empty. Adding to or removing from the returned list
                  // leaves the player's own tiles unchanged.
                  std::vector<engine::Transform*> out;
                  for (auto& t : p.maps) out.push_back(t.get());
                  return out;
                })
      .doc("The map tiles (children of \"Buildings/Maps\")")
      .field("mapSize", &P::mapSize)
      .doc("The map rectangle: x left, y right, z top, w bottom")
      .field("posLast", &P::posLast)
      .doc("The last destination reached")
      .field("reachFinishPoint", &P::reachFinishPoint)
      .doc("Called with x, y, z of the destination when the avatar arrives")
      .field("distanceMax", &P::distanceMax)
      .doc("Arrival tolerance, horizontal")
      .property(
          "touchObj", [](P& p) { return p.touchObj.get(); }, [](P& p, engine::GameObject* g) { p.touchObj = g; })
      .doc("The item last tapped; nil after a tap on the ground")
      .property("State", [](P& p) { return p.State; })
      .doc("The value last given to the model's \"State\" (1 standing, 1001 walking)")
      .method("SetGo", &P::SetGo)
      .params({"pos"})
      .doc("Walks to pos; the trail appears one frame later")
      .method("Stop", &P::Stop)
      .doc("Walks to where the avatar stands")
      .method("SetNavGo", &P::SetNavGo)
      .params({"isGo"})
      .doc("Stops (false) or resumes (true) the agent")
      .method("CheckPoint", &P::CheckPoint)
      .doc("Returns the markers near the avatar to the pool")
      .method("ShowPoint", &P::ShowPoint)
      .doc("Puts the trail's markers in place and shows them")
      .method("ClearShowPoint", &P::ClearShowPoint)
      .doc("Returns every trail marker to the pool")
      .method("GeneratePoint", [](P& p, const std::vector<Vector3>& corners) { p.GeneratePoint(corners, p.allPoint); })
      .params({"corners"})
      .doc(
          "Rebuilds the trail (allPoint) along corners: a marker at each end of each segment and every "
          "everyOneStep between")
      .method("GetOneObj", [](P& p) { return p.GetOneObj(); })
      .doc("A free marker record (a copy), made when none is free")
      .method("RemoveObjToPool", &P::RemoveObjToPool)
      .params({"obj"})
      .doc("Hides the marker and frees its record")
      .endClass();

  using D = SingleBattleItemData;
  // Keys and Values are bound as two separate fields, with the value of a key at the same position
  // in the other list, so a script that edits them directly has to keep both in step.
  // _myDictionary is returned by value, and writes to it do not reach the item. itemId stays text
  // here; SingleBattleTrigger parses it at each reported event, so "12" arrives as 12 and "abc"
  // stops the report.
  m.beginClass<D, engine::Behaviour>("SingleBattleItemData")
      .doc("The key/value data of a map item")
      .field("itemId", &D::itemId)
      .doc("The item's id, decimal text")
      .field("Keys", &D::Keys)
      .doc("The keys, beside Values")
      .field("Values", &D::Values)
      .doc("The values, beside Keys")
      .property("_myDictionary", [](D& d) { return d.myDictionary; })
      .doc("The data as a table (a copy)")
      .method("AddData", &D::AddData)
      .params({"key", "value"})
      .doc("Adds the pair unless the key is there")
      .method("ChangeData", &D::ChangeData)
      .params({"key", "value"})
      .doc("Replaces the value of a key that is there")
      .method("DeleteData", &D::DeleteData)
      .params({"key"})
      .doc("Removes a key that is there")
      .method("ClearData", &D::ClearData)
      .doc("Removes every pair")
      .method("GetValue", &D::GetValue)
      .params({"key"})
      .doc("The value of key, or nil")
      .endClass();

  using T = SingleBattleTrigger;
  // A handler left unset simply drops its event. ItemId is not bound, so scripts learn the id only
  // from the third argument, where 0 can mean either an item whose id is "0" or an object without
  // SingleBattleItemData. The second argument is null when the engine passes no collider, so a
  // handler should check it before use.
  m.beginClass<T, engine::Behaviour>("SingleBattleTrigger")
      .doc("Reports what enters, stays in and leaves the item's trigger, with the item's id")
      .field("TriggerEnterHandler", &T::TriggerEnterHandler)
      .doc("Called with (self, other, itemId) when another collider enters")
      .field("TriggerExitHandler", &T::TriggerExitHandler)
      .doc("Called with (self, other, itemId) when another collider leaves")
      .field("TriggerStayHandler", &T::TriggerStayHandler)
      .doc("Called with (self, other, itemId) at each fixed step another collider stays")
      .endClass();
}

}  // namespace vastmoor
