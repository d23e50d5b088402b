#pragma once
// Singleton operations reach the scripts both ways: `X.Instance:Op(...)` and `X.Op(...)`.
// The method goes first: the static then takes the class table's entry, the method stays
// in the instances' members. params names the operation's parameters for the API reference.
#include <initializer_list>
#include <utility>

#include "luabind/Module.h"

namespace vastmoor {

template <class T, class Base, class R, class... A>
void exportBoth(luabind::Class<T, Base>& cls, const char* name, R (T::*op)(A...), const char* summary,
                std::initializer_list<const char*> params = {}) {
  cls.method(name, op).doc(summary).params(params);
  cls.function(name, [op](A... a) -> R { return (T::Instance().*op)(std::forward<A>(a)...); })
      .doc(summary)
      .params(params);
}

template <class T, class Base, class R, class... A>
void exportBoth(luabind::Class<T, Base>& cls, const char* name, R (T::*op)(A...) const, const char* summary,
                std::initializer_list<const char*> params = {}) {
  cls.method(name, op).doc(summary).params(params);
  cls.function(name, [op](A... a) -> R { return (T::Instance().*op)(std::forward<A>(a)...); })
      .doc(summary)
      .params(params);
}

}  // namespace vastmoor
