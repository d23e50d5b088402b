#pragma once
// Value converters: a script creates one once and refills it from a transform as often as it
// likes, reading plain numbers instead of receiving a new vector each time. Anything that is
// not a transform (nil included) leaves the fields as they were.
namespace engine {
class Transform;
}

namespace vastmoor {

class ICSStruct2Lua {
 public:
  virtual ~ICSStruct2Lua() = default;
  virtual void SetValue(const engine::Transform* source) = 0;
};

// World position.
class Position2Lua : public ICSStruct2Lua {
 public:
  float x = 0, y = 0, z = 0;
  void SetValue(const engine::Transform* source) override;
};

class LocalPosition2Lua : public ICSStruct2Lua {
 public:
  float x = 0, y = 0, z = 0;
  void SetValue(const engine::Transform* source) override;
};

// World rotation quaternion.
class Rotation2Lua : public ICSStruct2Lua {
 public:
  float x = 0, y = 0, z = 0, w = 0;
  void SetValue(const engine::Transform* source) override;
};

class LocalRotation2Lua : public ICSStruct2Lua {
 public:
  float x = 0, y = 0, z = 0, w = 0;
  void SetValue(const engine::Transform* source) override;
};

class LocalScale2Lua : public ICSStruct2Lua {
 public:
  float x = 0, y = 0, z = 0;
  void SetValue(const engine::Transform* source) override;
};

}  // namespace vastmoor
