#pragma once
// An ordered multicast list of handlers. A handler is known by its receiver and method, so
// adding the same (receiver, method) again replaces the old entry and moves it to the end,
// and removing needs only the pair.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace vastmoor {

template <class... Args>
struct TouchHandler {
  const void* receiver = nullptr;
  std::string method;  // identity of the method on that receiver
  std::function<void(Args...)> call;

  TouchHandler() = default;
  TouchHandler(const void* receiver_, std::string method_, std::function<void(Args...)> call_)
      : receiver(receiver_), method(std::move(method_)), call(std::move(call_)) {}
  // {this, &Camera::SwipeMove}: the member pointer itself is the method's identity.
  template <class T>
  TouchHandler(T* receiver_, void (T::*m)(Args...)) : receiver(receiver_), method(MethodKey(m)) {
    call = [receiver_, m](Args... args) { (receiver_->*m)(args...); };
  }

  bool SameAs(const TouchHandler& other) const { return receiver == other.receiver && method == other.method; }

 private:
  template <class M>
  static std::string MethodKey(M m) {
    std::string key(typeid(M).name());
    key.push_back(':');
    char bytes[sizeof(M)];
    std::memcpy(bytes, &m, sizeof(M));
    key.append(bytes, sizeof(M));
    return key;
  }
};

template <class... Args>
class CallbackList {
 public:
  using Handler = TouchHandler<Args...>;

  void Add(Handler handler) {
    Remove(handler);
    handlers_.push_back(std::move(handler));
  }
  void Remove(const Handler& handler) {
    std::erase_if(handlers_, [&](const Handler& h) { return h.SameAs(handler); });
  }
  bool Contains(const Handler& handler) const {
    return std::any_of(handlers_.begin(), handlers_.end(), [&](const Handler& h) { return h.SameAs(handler); });
  }
  void Clear() { handlers_.clear(); }
  bool empty() const { return handlers_.empty(); }
  std::size_t size() const { return handlers_.size(); }

  // Every handler present when the call starts, in subscription order; a handler may add or
  // remove handlers while it runs.
  void Invoke(Args... args) const {
    if (handlers_.empty()) return;
    auto snapshot = handlers_;
    for (auto& h : snapshot)
      if (h.call) h.call(args...);
  }

 private:
  std::vector<Handler> handlers_;
};

}  // namespace vastmoor
