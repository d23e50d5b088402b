/*
 * Keeps a process-wide table from component type names to factories and field setters, which scene
 * and template building looks up. Every access takes one mutex, and lookups hand out copies, so
 * callers run factories without holding the lock.
 */
#include "engine/assets/ComponentRegistry.h"

#include <map>
#include <mutex>

namespace engine {
namespace {

// Descriptions are checked on the main thread, but registration may come from anywhere
// a type library is set up.
std::mutex& registryMutex() {
  // Being function-local, the mutex and the table are built on first use, so registering from
  // another file's static initializer works.
  static std::mutex m;
  return m;
}

std::map<std::string, ComponentRegistry::Entry>& entries() {
  static std::map<std::string, ComponentRegistry::Entry> e;
  return e;
}

}  // namespace

void ComponentRegistry::Register(std::string typeName, Factory factory, FieldSetter setFields) {
  std::lock_guard lock(registryMutex());
  if (!factory) {
    entries().erase(typeName);
    return;
  }
  entries()[std::move(typeName)] = Entry{std::move(factory), std::move(setFields)};
}

bool ComponentRegistry::Unregister(const std::string& typeName) {
  std::lock_guard lock(registryMutex());
  return entries().erase(typeName) != 0;
}

bool ComponentRegistry::IsRegistered(const std::string& typeName) {
  std::lock_guard lock(registryMutex());
  return entries().count(typeName) != 0;
}

std::optional<ComponentRegistry::Entry> ComponentRegistry::Find(const std::string& typeName) {
  std::lock_guard lock(registryMutex());
  auto it = entries().find(typeName);
  if (it == entries().end()) return std::nullopt;
  // The copy stays usable if the name is replaced or removed meanwhile.
  return it->second;
}

std::vector<std::string> ComponentRegistry::Names() {
  std::lock_guard lock(registryMutex());
  std::vector<std::string> out;
  // std::map iterates in key order, so the names come out sorted.
  for (const auto& [k, v] : entries()) out.push_back(k);
  return out;
}

}  // namespace engine
