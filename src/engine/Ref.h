#pragma once
// A handle to an engine object: a pointer that tests as null once the object is destroyed.
#include <cassert>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "engine/Object.h"

namespace engine {

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p) {
    if (p) token_ = p->lifeToken();
  }
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : ptr_(other.unsafeRaw()), token_(other.token()) {}

  // Null once the object is destroyed.
  T* get() const { return ptr_ && !token_.expired() ? ptr_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  T* operator->() const {
    T* p = get();
    assert(p && "use of a destroyed engine object");
    return p;
  }
  T& operator*() const { return *operator->(); }

  // For handle plumbing only; may point at freed memory.
  T* unsafeRaw() const { return ptr_; }
  const std::weak_ptr<void>& token() const { return token_; }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<void> token_;
};

// Identity: two handles are equal when they reach the same live object; every handle
// to a destroyed object equals null.
template <class A, class B>
bool operator==(const Ref<A>& a, const Ref<B>& b) {
  return static_cast<const Object*>(a.get()) == static_cast<const Object*>(b.get());
}
template <class A>
bool operator==(const Ref<A>& a, std::nullptr_t) {
  return !a;
}

}  // namespace engine
