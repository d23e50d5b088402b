#pragma once
// The base of everything the engine owns: identity, a name, and a life token that
// expires the moment the object is destroyed, so every handle can tell.
#include <memory>
#include <string>
#include <type_traits>

namespace engine {

class Engine;

class Object {
 public:
  explicit Object(std::string name = {});
  // A copy is a new object: same name, new identity.
  Object(const Object& other);
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  int GetInstanceID() const { return id_; }
  // Objects made since the start of the run (the draw statistics count them per frame).
  static int createdCount();
  // A component answers with its object's name, and renames its object.
  virtual const std::string& name() const { return name_; }
  virtual void setName(std::string name) { name_ = std::move(name); }

  // The Lua binding detects handle types by this exact member.
  std::weak_ptr<void> lifeToken() const { return life_; }
  bool isAlive() const { return life_ != nullptr; }
  // Destroy was called: the object gets no more callbacks this frame.
  bool isDestroyPending() const { return destroyPending_; }

  // Takes effect at the end of the frame, or after delaySeconds of game time.
  static void Destroy(Object* obj, float delaySeconds = 0.0f);
  static void DestroyImmediate(Object* obj);

 protected:
  virtual Engine* owningEngine() const;
  virtual void markDestroyPending() { destroyPending_ = true; }
  // Runs the object's last callbacks, expires it and hands its memory to the engine.
  virtual void destroyNow() { expire(); }
  void expire() { life_.reset(); }

  friend class Engine;

 private:
  int id_;
  bool destroyPending_ = false;
  std::string name_;
  std::shared_ptr<void> life_;
};

// Objects made at run time that belong to nothing else (a material, texture or render texture
// a script creates): the engine keeps them until they are destroyed, as it does the objects of
// a scene, so a renderer or camera still using one never sees it vanish with a script's local.
Object* keepObject(std::unique_ptr<Object> obj);
template <class T>
  requires std::is_base_of_v<Object, T>
T* keepUntilDestroyed(std::unique_ptr<T> obj) {
  return static_cast<T*>(keepObject(std::move(obj)));
}

}  // namespace engine
