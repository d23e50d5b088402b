#pragma once
// The plain singleton base: one instance of T per process, made on first use and never
// destroyed or replaced.

namespace vastmoor {

template <class T>
class Singleton {
public:
  static T& Instance() {
    static T* instance = new T();  // never destroyed: singletons outlive every scene and the Lua state
    return *instance;
  }

protected:
  Singleton() = default;
  ~Singleton() = default;

public:
  Singleton(const Singleton&) = delete;
  Singleton& operator=(const Singleton&) = delete;
};

}  // namespace vastmoor
