#pragma once
// Singleton operations reach the scripts both ways: `X.Instance:Op(...)` and `X.Op(...)`.
// The method goes first: the static then takes the class table's entry, the method stays
// in the instances' members.
#include <utility>

#include "luabind/Module.h"

namespace vastmoor {

template <class T, class Base, class R, class... A>
void exportBoth(luabind::Class<T, Base>& cls, const char* name, R (T::*op)(A...), const char* summary) {
  cls.method(name, op).doc(summary);
  cls.function(name, [op](A... a) -> R { return (T::Instance().*op)(std::forward<A>(a)...); }).doc(summary);
}

template <class T, class Base, class R, class... A>
void exportBoth(luabind::Class<T, Base>& cls, const char* name, R (T::*op)(A...) const, const char* summary) {
  cls.method(name, op).doc(summary);
  cls.function(name, [op](A... a) -> R { return (T::Instance().*op)(std::forward<A>(a)...); }).doc(summary);
}

}  // namespace vastmoor
