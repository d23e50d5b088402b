#pragma once
// Component types by name, for scene and template descriptions. Each type registers a
// factory and a function that applies its JSON fields:
//
//   ComponentRegistry::Register("Spinner", [] { return std::make_unique<Spinner>(); },
//       [](Component& c, const ComponentFields& f) {
//         static_cast<Spinner&>(c).speed = f.getFloat("speed", 1.0f);
//       });
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Component;
class ComponentFields;

class ComponentRegistry {
 public:
  using Factory = std::function<std::unique_ptr<Component>()>;
  using FieldSetter = std::function<void(Component&, const ComponentFields&)>;
  struct Entry {
    Factory factory;
    FieldSetter setFields;  // may be empty: the type has no fields
  };

  // Replaces an earlier registration of the name; an empty factory removes it.
  static void Register(std::string typeName, Factory factory, FieldSetter setFields = {});
  static bool Unregister(const std::string& typeName);
  static bool IsRegistered(const std::string& typeName);
  static std::optional<Entry> Find(const std::string& typeName);
  static std::vector<std::string> Names();
};

}  // namespace engine
