#pragma once
// Small C++ types the binding tests export: a value type, engine-object stand-ins with life
// tokens, a Lua-owned object, a singleton and a probe that counts live instances.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "luabind/luabind.h"

namespace luabind::test {

// A fresh folder of its own under the temp folder (runs side by side do not share it),
// removed with its contents when the test ends, passed or not.
struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::string name = (std::filesystem::temp_directory_path() / "luabind_test_XXXXXX").string();
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a temp folder");
    path = name;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

struct Vec2 {
  float x = 0, y = 0;
  Vec2() = default;
  Vec2(float a, float b) : x(a), y(b) {}
  bool operator==(const Vec2&) const = default;
  Vec2 operator+(const Vec2& o) const { return {x + o.x, y + o.y}; }
  Vec2 operator*(float s) const { return {x * s, y * s}; }
  float Dot(const Vec2& o) const { return x * o.x + y * o.y; }
  static Vec2 Lerp(const Vec2& a, const Vec2& b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
};

// Stands in for an engine object: its token expires when it is destroyed.
class Thing {
 public:
  explicit Thing(std::string n) : name(std::move(n)), life_(std::make_shared<int>(0)) {}
  virtual ~Thing() = default;
  std::weak_ptr<void> lifeToken() const { return life_; }
  void destroy() { life_.reset(); }
  const std::string& GetName() const { return name; }
  std::string name;
  float x = 1, y = 2, z = 3;

 private:
  std::shared_ptr<int> life_;
};

class Actor : public Thing {
 public:
  using Thing::Thing;
  void Hit(int damage) { hp -= damage; }
  int hp = 10;
};

struct Inner {
  int n = 5;
};

// A framework object that scripts create; Lua owns it.
struct Owned {
  static inline int destroyed = 0;
  Owned() = default;
  explicit Owned(int v) : value(v) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { ++destroyed; }
  int value = 0;
  Vec2 pos;
  Inner inner;
};

struct Manager {
  static Manager& Instance() {
    static Manager m;
    return m;
  }
  int count = 0;
  void Add() { ++count; }
};

struct Probe {
  static inline int alive = 0;
  Probe() { ++alive; }
  ~Probe() { --alive; }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
};

enum class Blur { None = 0, Gauss = 1, Box = 2 };

struct FunctionUtil {
  static void GetPosition(Thing* t, float& x, float& y, float& z) {
    x = t->x;
    y = t->y;
    z = t->z;
  }
  static bool isNull(Value v) { return luabind::isNull(v); }
};

// Registers the fixture types the way an export file of the engine or framework would.
inline void exportFixtures(State& state) {
  Module(state)
      .beginNamespace("Engine")
      .beginClass<Vec2>("Vec2")
      .byValue()
      .constructors<Ctor<>, Ctor<float, float>>()
      .field("x", &Vec2::x)
      .field("y", &Vec2::y)
      .function("Lerp", &Vec2::Lerp)
      .doc("Blends a towards b by t")
      .params({"a", "b", "t"})
      .method("Dot", &Vec2::Dot)
      .metamethod("__add", [](const Vec2& a, const Vec2& b) { return a + b; })
      .metamethod(
          "__mul", [](const Vec2& a, float k) { return a * k; }, [](float k, const Vec2& a) { return a * k; })
      .endClass()
      .beginClass<Thing>("Thing")
      .method("GetName", &Thing::GetName)
      .field("name", &Thing::name)
      .field("x", &Thing::x)
      .endClass()
      .beginClass<Actor, Thing>("Actor")
      .field("hp", &Actor::hp)
      .method("Hit", &Actor::Hit)
      .endClass()
      .endNamespace()
      .beginClass<Inner>("Inner")
      .field("n", &Inner::n)
      .endClass()
      .beginClass<Owned>("Owned")
      .constructors<Ctor<>, Ctor<int>>()
      .field("value", &Owned::value)
      .field("pos", &Owned::pos)
      .field("inner", &Owned::inner)
      .endClass()
      .beginClass<Manager>("Manager")
      .staticProperty("Instance", &Manager::Instance)
      .field("count", &Manager::count)
      .method("Add", &Manager::Add)
      .endClass()
      .beginClass<FunctionUtil>("FunctionUtil")
      .function("GetPosition", &FunctionUtil::GetPosition)
      .function("isNull", &FunctionUtil::isNull)
      .endClass()
      .enumeration<Blur>("Blur")
      .value("None", Blur::None)
      .value("Gauss", Blur::Gauss)
      .value("Box", Blur::Box)
      .endEnum();
}

// Runs code, expecting a Lua error, and returns its message.
inline std::string errorOf(State& s, const std::string& code) {
  try {
    s.run(code, "=t");
  } catch (const Error& e) {
    return e.what();
  }
  return "<no error>";
}

}  // namespace luabind::test
