/*
 * Turns C++ callables into Lua closures. pushFunction and pushOverloads store the callable in a
 * userdata that becomes upvalue 1 of a thunk. When Lua calls it, the thunk runs an Invoker inside
 * guarded: Layout assigns stack slots to the parameters, one Holder per parameter converts and
 * keeps its argument, and the return value and out parameters are pushed after the call.
 * Exceptions become a stored error that is raised only once those C++ objects are destroyed. The
 * same signature analysis also drives overload matching and the Signature records that describe a
 * callable.
 */
#pragma once
// Calls from Lua into C++: signature analysis, argument holders, out parameters, overload choice
// and the guarded thunk that turns C++ exceptions into Lua errors once the C++ frame is gone.
//
// Parameters: a non-const lvalue reference to a plain value (number, enum, string, container, or a
// trivially copyable struct such as a vector) is an out parameter: it is not read from Lua and
// comes back as an extra result after the return value. A non-const reference to any other class
// is an object passed in. std::optional, pointers, Ref, Value and Function may be omitted at the end.
// A trailing Args takes the remaining arguments.

#include <lua.hpp>

#include <array>
#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "luabind/Convert.h"
#include "luabind/Core.h"
#include "luabind/Function.h"

namespace luabind {

// Constructor signature for Class::constructors<Ctor<A...>, ...>().
template <class... A>
struct Ctor {};

namespace detail {

// Carries a parameter pack as a single type, so that partial specializations can deduce the pack
// again.
template <class... T>
struct TypeList {};

template <class R, class... P>
struct FreeSig {
  using Result = R;
  using Params = TypeList<P...>;
  static constexpr bool member = false;
};
// Class keeps the const of a const member function, so self is later passed as a const pointer.
template <class R, class C, class... P>
struct MemberSig {
  using Result = R;
  using Class = C;
  using Params = TypeList<P...>;
  static constexpr bool member = true;
};

// Left undefined, so a callable of a form not listed below fails to compile. noexcept is part of a
// function's type, which is why each form appears twice.
template <class F>
struct PtrSig;
template <class R, class... P>
struct PtrSig<R (*)(P...)> : FreeSig<R, P...> {};
template <class R, class... P>
struct PtrSig<R (*)(P...) noexcept> : FreeSig<R, P...> {};
template <class R, class C, class... P>
struct PtrSig<R (C::*)(P...)> : MemberSig<R, C, P...> {};
template <class R, class C, class... P>
struct PtrSig<R (C::*)(P...) noexcept> : MemberSig<R, C, P...> {};
template <class R, class C, class... P>
struct PtrSig<R (C::*)(P...) const> : MemberSig<R, const C, P...> {};
template <class R, class C, class... P>
struct PtrSig<R (C::*)(P...) const noexcept> : MemberSig<R, const C, P...> {};

// A functor's operator() seen as a free function.
template <class M>
struct FunctorSig;
// C is dropped: it is the functor's own type, not the Lua self. A functor used as a method has its
// self as the first of P.
template <class R, class C, class... P>
struct FunctorSig<R (C::*)(P...)> : FreeSig<R, P...> {};
template <class R, class C, class... P>
struct FunctorSig<R (C::*)(P...) noexcept> : FreeSig<R, P...> {};
template <class R, class C, class... P>
struct FunctorSig<R (C::*)(P...) const> : FreeSig<R, P...> {};
template <class R, class C, class... P>
struct FunctorSig<R (C::*)(P...) const noexcept> : FreeSig<R, P...> {};

// Builds a T in a new userdata; the Caller treats it specially.
template <class T>
struct NewObject {};
// A tag that takes the place of a callable. It names the type and the constructor's parameter
// types and holds no data.
template <class T, class... A>
struct Construct {};

template <class F>
struct IsConstruct : std::false_type {};
template <class T, class... A>
struct IsConstruct<Construct<T, A...>> : std::true_type {};

template <class F>
struct CallSig : PtrSig<F> {};
// Satisfied only by a single operator() that is neither overloaded nor a template. A generic
// lambda falls back to PtrSig and does not compile.
template <class F>
requires requires { &F::operator(); }
struct CallSig<F> : FunctorSig<decltype(&F::operator())> {};
// The NewObject result lets a constructor go through the same signature code as a function
// returning T.
template <class T, class... A>
struct CallSig<Construct<T, A...>> : FreeSig<NewObject<T>, A...> {};

// Kept out of isPlainValue, so that a non-const reference to one of these is not taken for an out
// parameter.
template <class D>
constexpr bool isSpecialArg = std::is_same_v<D, Args> || std::is_same_v<D, Value> || std::is_same_v<D, Ref>;

template <class D>
struct IsContainer : std::false_type {};
template <class T>
struct IsContainer<std::vector<T>> : std::true_type {};
template <class T>
struct IsContainer<std::map<std::string, T>> : std::true_type {};
template <class T>
struct IsContainer<std::unordered_map<std::string, T>> : std::true_type {};
template <class T>
struct IsContainer<std::optional<T>> : std::true_type {};

// Plain values: numbers, enums, strings, containers, and trivially copyable structs (vectors,
// colours, rects). A non-const reference to any other class is an object passed in.
template <class D>
constexpr bool isPlainValue() {
  if constexpr (std::is_arithmetic_v<D> || std::is_enum_v<D> || std::is_same_v<D, std::string> || IsContainer<D>::value)
    return true;
  else if constexpr (std::is_class_v<D>)
    return std::is_trivially_copyable_v<D> && !std::is_polymorphic_v<D> && std::is_default_constructible_v<D> &&
           !HandleType<D> && !isSpecialArg<D>;
  else
    return false;
}

template <class P>
constexpr bool isOutParam() {
  // For example, int& is an out parameter, while int, const int& and int&& are read from Lua.
  if constexpr (!std::is_lvalue_reference_v<P> || std::is_const_v<std::remove_reference_t<P>>)
    return false;
  else
    return isPlainValue<std::remove_cvref_t<P>>();
}
template <class P>
constexpr bool isArgsParam() {
  return std::is_same_v<std::remove_cvref_t<P>, Args>;
}
template <class P>
constexpr bool isSelfParam() {
  return std::is_same_v<std::remove_cvref_t<P>, CallSelf>;
}
// Parameters that take no argument from the stack.
template <class P>
constexpr bool isStacklessParam() {
  return isOutParam<P>() || isSelfParam<P>();
}
// Out, self and Args parameters count as optional because a caller never has to supply them.
template <class P>
constexpr bool isOptionalParam() {
  if constexpr (isStacklessParam<P>() || isArgsParam<P>())
    return true;
  else
    return Conv<std::remove_cvref_t<P>>::optional;
}

template <class T>
std::string typeNameOf(const Core& c) {
  // A converter without a typeName is described as "any" instead of failing to compile.
  if constexpr (requires { Conv<T>::typeName(c); })
    return Conv<T>::typeName(c);
  else
    return "any";
}

// Compile-time map from C++ parameters to Lua arguments. The arrays have one spare element, so
// they are valid for an empty list too. Example: (int, float&, std::optional<int>) with first = 2
// gets the indexes 2, 0, 3, takes at most 2 arguments and needs at least 1.
template <class... P>
struct Layout {
  static constexpr int count = sizeof...(P);
  static constexpr std::array<bool, count + 1> out{isStacklessParam<P>()..., false};
  static constexpr std::array<bool, count + 1> opt{isOptionalParam<P>()..., true};
  static constexpr std::array<bool, count + 1> rest{isArgsParam<P>()..., false};
  static constexpr int inCount() {
    int n = 0;
    for (int i = 0; i < count; ++i) n += !out[i] && !rest[i];
    return n;
  }
  // Args counts as variadic only in the last position.
  static constexpr bool variadic() { return count > 0 && rest[count - 1]; }
  // Walks back from the end and stops at the first required parameter, so only trailing optionals
  // may be left out. For (std::optional<int>, int) the result is 2, as the int stops the walk at
  // once.
  static constexpr int minArgs() {
    int n = inCount();
    for (int i = count - 1; i >= 0; --i) {
      if (out[i] || rest[i]) continue;
      if (!opt[i]) break;
      --n;
    }
    return n;
  }
  // Lua stack index of each parameter (0 for out and self parameters).
  static constexpr std::array<int, count + 1> indexes(int first) {
    std::array<int, count + 1> a{};
    int i = first;
    for (int k = 0; k < count; ++k) {
      a[k] = out[k] ? 0 : i;
      if (!out[k]) ++i;
    }
    // The spare element holds the slot after the last parameter that uses one.
    a[count] = i;
    return a;
  }
};

// Only the presence of the member counts; its value is not looked at.
template <class C>
concept ByReferenceConv = requires {
  C::byReference;
};

// Pushes a value the C++ side returned; references to classes follow the class's semantics.
template <class R, class V>
int pushResult(lua_State* L, V&& r) {
  using D = std::remove_cvref_t<R>;
  // R has to be the callable's declared result type. V alone cannot tell a returned reference from
  // a local value, and only a real reference may be pushed as a pointer.
  if constexpr (std::is_lvalue_reference_v<R> && ByReferenceConv<Conv<D>>) {
    if constexpr (!HandleType<D> && std::is_copy_constructible_v<D>) {
      if (classOf<D>(L)->byValue) return pushCopy(L, r);
    }
    // Lua gets the address of the C++ object itself, so changes made on either side are seen by
    // the other.
    return pushPointer(L, &r);
  } else {
    return Conv<D>::push(L, std::forward<V>(r));
  }
}

// Converts one argument, keeps it for the duration of the call and pushes it back if it is an out
// parameter. The defaulted flags pick the specialization from P alone.
template <class P, bool Out = isOutParam<P>(), bool Rest = isArgsParam<P>()>
struct Holder;

template <class P>
struct Holder<P, false, false> {
  using D = std::remove_cvref_t<P>;
  using C = Conv<D>;
  // Held here rather than in a temporary, so that references given to the callable stay valid
  // until it returns.
  typename C::Stored s;
  Holder(lua_State* L, int idx) : s(C::get(L, idx)) {}
  decltype(auto) pass() {
    using R = decltype(C::pass(s));
    // A by-value parameter may be moved out of s, which is not read again. A class seen by
    // reference must not be moved from, because the object still belongs to whoever holds it in
    // Lua.
    if constexpr (std::is_reference_v<P> || ByReferenceConv<C> || !std::is_lvalue_reference_v<R>)
      return C::pass(s);
    else
      return std::move(C::pass(s));
  }
  int pushOut(lua_State*) { return 0; }
};

template <>
struct Holder<CallSelf, false, false> {
  // Ignores the given index, which is 0 for parameters that use no slot; self is at stack index 1.
  CallSelf v;
  Holder(lua_State* L, int) : v{L, 1} {}
  CallSelf pass() { return v; }
  int pushOut(lua_State*) { return 0; }
};

template <class P>
struct Holder<P, true, false> {
  // Value-initialised, so the callable sees zero or an empty value and never something the script
  // passed.
  std::remove_cvref_t<P> v{};
  Holder(lua_State*, int) {}
  P pass() { return v; }
  // By value even for a class that Lua otherwise sees by reference: v dies with the call.
  int pushOut(lua_State* L) { return pushResult<std::remove_cvref_t<P>>(L, std::move(v)); }
};

template <class P>
struct Holder<P, false, true> {
  Args a;
  // Counts from idx to the top. With 5 values on the stack and idx 3 that is 3 arguments; with
  // only 2 values it is 0, not a negative number.
  Holder(lua_State* L, int idx) : a{L, idx, lua_gettop(L) >= idx ? lua_gettop(L) - idx + 1 : 0} {}
  Args pass() { return a; }
  int pushOut(lua_State*) { return 0; }
};

// Expects the object's userdata on top of the stack. For copyable types this compiles to nothing.
template <class T>
void cacheIfIdentity(lua_State* L, T* obj) {
  if constexpr (!std::is_copy_constructible_v<T>) cacheTop(L, identityKey(obj));
}

template <class F, bool Method, class Sig = CallSig<F>, class Params = typename CallSig<F>::Params>
struct Invoker;

// Self: the class of `self` for methods, void otherwise. SelfP: how a callable takes it.
template <class F, class R, class Self, class SelfP, class... P>
struct InvokerImpl {
  using SelfType = Self;
  static constexpr bool hasSelf = !std::is_void_v<Self>;
  static constexpr bool member = std::is_member_function_pointer_v<F>;
  // With a self in slot 1, the ordinary arguments start at 2.
  static constexpr int first = hasSelf ? 2 : 1;
  using L_ = Layout<P...>;
  static constexpr auto idx = L_::indexes(first);

  static Self* self(lua_State* L) {
    using U = std::remove_cv_t<Self>;
    // Const is stripped to look up the class, since only the plain type is used there, and the
    // cast restores it for const methods.
    return static_cast<Self*>(toObject(L, 1, classOf<U>(L), false));
  }

  template <std::size_t... I>
  static int callImpl(lua_State* L, F& f, [[maybe_unused]] Self* s, std::index_sequence<I...>) {
    // The braces guarantee left-to-right evaluation, so with several bad arguments the leftmost
    // one is reported. All conversions finish before the callable runs.
    std::tuple<Holder<P>...> h{Holder<P>(L, idx[I])...};
    // decltype(auto) keeps a returned reference a reference; plain auto would copy the object and
    // lose its identity.
    auto run = [&]() -> decltype(auto) {
      if constexpr (member)
        return (s->*f)(std::get<I>(h).pass()...);
      else if constexpr (hasSelf && std::is_pointer_v<SelfP>)
        return f(s, std::get<I>(h).pass()...);
      else if constexpr (hasSelf)
        return f(*s, std::get<I>(h).pass()...);
      else
        return f(std::get<I>(h).pass()...);
    };
    // Counts the values pushed, which is what Lua expects a C function to return. A bool f(int,
    // float&) gives 2: the bool, then the float.
    int n = 0;
    if constexpr (std::is_void_v<R>) {
      run();
    } else {
      // Pushed while the holders are still alive, because the result may refer to one of the
      // arguments.
      decltype(auto) r = run();
      n = pushResult<R>(L, std::forward<decltype(r)>(r));
    }
    ((n += std::get<I>(h).pushOut(L)), ...);
    return n;
  }

  static int call(lua_State* L, F& f) {
    Self* s = nullptr;
    // Self is resolved before any argument is converted, so a wrong self is reported first.
    if constexpr (hasSelf) s = self(L);
    return callImpl(L, f, s, std::index_sequence_for<P...>{});
  }
  // With self already checked (an overload set of one class).
  static int callWith(lua_State* L, F& f, Self* s) { return callImpl(L, f, s, std::index_sequence_for<P...>{}); }

  template <std::size_t... I>
  static bool matchImpl(lua_State* L, int top, std::index_sequence<I...>) {
    [[maybe_unused]] auto one = [&](auto tag, int i) {
      using Q = typename decltype(tag)::type;
      if constexpr (isStacklessParam<Q>() || isArgsParam<Q>()) {
        return true;
      } else {
        using D = std::remove_cvref_t<Q>;
        // A slot beyond the top is never passed to match; whether it may be missing depends on the
        // converter's optional flag alone.
        return i > top ? Conv<D>::optional : Conv<D>::match(L, i);
      }
    };
    // The leading true covers an empty parameter list, and the fold stops at the first mismatch.
    return (true && ... && one(std::type_identity<P>{}, idx[I]));
  }

  static bool matchesArgs(lua_State* L, int top) {
    // Self is not counted: a method called with self and two arguments has top 3 and first 2, so 2
    // are given. Called with nothing at all, it gets -1 and fails the minimum check even when it
    // needs no arguments.
    int given = top - first + 1;
    if (given < L_::minArgs()) return false;
    // Surplus arguments rule an overload out here, whereas call, used for a function without
    // overloads, does not check the count.
    if (!L_::variadic() && given > L_::inCount()) return false;
    return matchImpl(L, top, std::index_sequence_for<P...>{});
  }
  static bool matches(lua_State* L) {
    int top = lua_gettop(L);
    if (!matchesArgs(L, top)) return false;
    if constexpr (hasSelf) {
      if (!Conv<std::remove_cv_t<Self>>::match(L, 1)) return false;
    }
    return true;
  }

  // Stores functions that produce the type names, not the names themselves, since a name needs a
  // Core. Self and out parameters are left out of params.
  static Signature signature() {
    Signature s;
    s.variadic = L_::variadic();
    [[maybe_unused]] auto param = [&](auto tag) {
      using Q = typename decltype(tag)::type;
      if constexpr (!isStacklessParam<Q>() && !isArgsParam<Q>())
        s.params.push_back(&typeNameOf<std::remove_cvref_t<Q>>);
    };
    (param(std::type_identity<P>{}), ...);
    if constexpr (!std::is_void_v<R>) s.results.push_back(&typeNameOf<std::remove_cvref_t<R>>);
    [[maybe_unused]] auto out = [&](auto tag) {
      using Q = typename decltype(tag)::type;
      // Out parameters follow the return value, in the same order in which callImpl pushes them.
      if constexpr (isOutParam<Q>()) s.results.push_back(&typeNameOf<std::remove_cvref_t<Q>>);
    };
    (out(std::type_identity<P>{}), ...);
    return s;
  }
};

// Constructors build in place.
template <class T, class... A, class Sig, class... P>
struct Invoker<Construct<T, A...>, false, Sig, TypeList<P...>>
    : InvokerImpl<Construct<T, A...>, NewObject<T>, void, void, P...> {
  using Base = InvokerImpl<Construct<T, A...>, NewObject<T>, void, void, P...>;
  template <std::size_t... I>
  static int build(lua_State* L, std::index_sequence<I...>) {
    std::tuple<Holder<P>...> h{Holder<P>(L, Base::idx[I])...};
    // Constructs T from the converted arguments and leaves its userdata on the stack, where
    // cacheIfIdentity and the return expect it.
    T* obj = pushNew<T>(L, std::get<I>(h).pass()...);
    cacheIfIdentity(L, obj);
    return 1;
  }
  // The tag object is ignored; everything needed is in its type.
  static int call(lua_State* L, Construct<T, A...>&) { return build(L, std::index_sequence_for<P...>{}); }
};

// Free functions and statics.
template <class F, class Sig, class... P>
requires(!Sig::member && !IsConstruct<F>::value) struct Invoker<F, false, Sig, TypeList<P...>>
    : InvokerImpl<F, typename Sig::Result, void, void, P...> {
};

// Member function pointers: self is the class.
template <class F, bool Method, class Sig, class... P>
requires(Sig::member) struct Invoker<F, Method, Sig, TypeList<P...>>
    : InvokerImpl<F, typename Sig::Result, typename Sig::Class, typename Sig::Class*, P...> {
};

// Callables used as methods take self first, by reference or pointer.
template <class F, class Sig, class S, class... P>
requires(!Sig::member) struct Invoker<F, true, Sig, TypeList<S, P...>>
    : InvokerImpl<F, typename Sig::Result, std::remove_reference_t<std::remove_pointer_t<S>>, S, P...> {
};
}  // namespace detail

// Has a type name only, so that a constructor's signature can show T as its result. It converts
// nothing.
template <class T>
struct Conv<detail::NewObject<T>> {
  static std::string typeName(const detail::Core& c) { return Conv<T>::typeName(c); }
};

namespace detail {

// The name is kept as a bare pointer, so the string must outlive every closure that uses it.
template <class F>
struct Callable {
  const char* name;
  F fn;
};

// Formats the pending error of a failed call into core(L).error.
void setArgError(lua_State* L, const char* name, bool method, const ArgError& e);
void setError(lua_State* L, const char* message);
[[noreturn]] void raiseError(lua_State* L);
std::string overloadError(lua_State* L, const char* name, bool method, const std::vector<Signature>& tried);

// Keeps C++ exceptions from passing through Lua's frames. The message is stored rather than raised
// here, because raising may jump out without running destructors. ArgError gets its own handler,
// as its message needs the callable's name and whether it is a method.
template <class Fn>
int guarded(lua_State* L, const char* name, bool method, Fn&& fn) noexcept {
  try {
    return fn();
  } catch (const ArgError& e) {
    setArgError(L, name, method, e);
  } catch (const ScriptError& e) {
    setError(L, e.message.c_str());
  } catch (const std::exception& e) {
    setError(L, e.what());
  } catch (...) {
    setError(L, "unknown C++ exception");
  }
  // Cannot be mistaken for a result count, which is 0 or more.
  return -1;
}

template <class F, bool Method>
int thunk(lua_State* L) {
  auto* c = static_cast<Callable<F>*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = guarded(L, c->name, Method, [&] { return Invoker<F, Method>::call(L, c->fn); });
  // By now the holders and the caught exception are gone; only trivial locals remain, so leaving
  // by a jump skips no destructor.
  if (n < 0) raiseError(L);
  return n;
}

// Tries its functions in the order they were given and calls the first that matches, so an
// overload that accepts more has to come after a narrower one. At least one function is required.
template <bool Method, class... F>
struct OverloadSet {
  std::tuple<F...> fns;

  using First = Invoker<std::tuple_element_t<0, std::tuple<F...>>, Method>;
  // Const is ignored in the comparison, so a mix of const and non-const methods of one class still
  // takes the shorter path.
  static constexpr bool oneSelf = Method && (std::is_same_v<std::remove_cv_t<typename Invoker<F, Method>::SelfType>,
                                                            std::remove_cv_t<typename First::SelfType>> &&
                                             ...);

  template <std::size_t... I>
  int dispatch(lua_State* L, const char* name, std::index_sequence<I...>) {
    int n = -1;
    bool done = false;
    if constexpr (oneSelf) {
      // Every candidate takes the same class: check self once.
      using S = std::remove_cv_t<typename First::SelfType>;
      S* self = static_cast<S*>(toObject(L, 1, classOf<S>(L), false));
      int top = lua_gettop(L);
      // The || fold stops after the first match, so at most one function is called. done is
      // separate from n because a successful call may return 0 results.
      done = ((Invoker<F, Method>::matchesArgs(L, top)
                   ? (n = Invoker<F, Method>::callWith(L, std::get<I>(fns), self), true)
                   : false) ||
              ...);
    } else {
      // With differing self types each candidate tests self as part of its match and resolves it
      // again in call.
      done =
          ((Invoker<F, Method>::matches(L) ? (n = Invoker<F, Method>::call(L, std::get<I>(fns)), true) : false) || ...);
    }
    // The signatures are built only when nothing matched.
    if (!done) throw ScriptError{overloadError(L, name, Method, {Invoker<F, Method>::signature()...})};
    return n;
  }
};

template <bool Method, class... F>
int overloadThunk(lua_State* L) {
  auto* c = static_cast<Callable<OverloadSet<Method, F...>>*>(lua_touserdata(L, lua_upvalueindex(1)));
  int n = guarded(L, c->name, Method, [&] { return c->fn.dispatch(L, c->name, std::index_sequence_for<F...>{}); });
  if (n < 0) raiseError(L);
  return n;
}

template <class C>
int gcCallable(lua_State* L) {
  // Runs the destructor only; the memory belongs to Lua, which frees it.
  static_cast<C*>(lua_touserdata(L, 1))->~C();
  return 0;
}

// The address serves as a registry key that is unique per type; the value is never read.
template <class C>
inline const char gcTag = 0;

// Pushes a full userdata holding c, with a finalizer when C needs one.
template <class C>
void pushCallableData(lua_State* L, C&& c) {
  using D = std::remove_cvref_t<C>;
  void* ud = lua_newuserdatauv(L, sizeof(D), 0);
  new (ud) D(std::forward<C>(c));
  // The finalizer is attached only after construction has succeeded, so it cannot run on memory
  // that holds no object.
  if constexpr (!std::is_trivially_destructible_v<D>) {
    // One metatable per type, created on first use and then shared. Both paths leave it on top of
    // the stack: the creating one pops the nil and stores a duplicate in the registry.
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &gcTag<D>) == LUA_TNIL) {
      lua_pop(L, 1);
      lua_createtable(L, 0, 1);
      lua_pushcfunction(L, &gcCallable<D>);
      lua_setfield(L, -2, "__gc");
      lua_pushvalue(L, -1);
      lua_rawsetp(L, LUA_REGISTRYINDEX, &gcTag<D>);
    }
    lua_setmetatable(L, -2);
  }
}

template <class F, bool Method = false>
void pushFunction(lua_State* L, const char* name, F f) {
  pushCallableData(L, Callable<F>{name, std::move(f)});
  // The closure takes the userdata off the stack as its upvalue and keeps it alive, so the
  // callable lives as long as the closure can be reached.
  lua_pushcclosure(L, &thunk<F, Method>, 1);
}

template <bool Method, class... F>
void pushOverloads(lua_State* L, const char* name, F... f) {
  pushCallableData(L, Callable<OverloadSet<Method, F...>>{name, {std::tuple<F...>(std::move(f)...)}});
  lua_pushcclosure(L, &overloadThunk<Method, F...>, 1);
}

}  // namespace detail

// std::function parameters accept Lua functions (nil: empty); a pushed std::function is callable.
template <class R, class... A>
struct Conv<std::function<R(A...)>> {
  using Stored = std::function<R(A...)>;
  static constexpr bool optional = true;
  static Stored get(lua_State* L, int idx) {
    Function<R(A...)> f = Conv<Function<R(A...)>>::get(L, idx);
    // nil or an omitted argument gives an empty std::function, so the receiving code must test it
    // before calling.
    if (!f) return {};
    // The lambda owns the Function, so the callback can be stored and used after this call has
    // returned.
    return [f = std::move(f)](A... a) -> R {
      if constexpr (std::is_void_v<R>) {
        f(std::forward<A>(a)...);
      } else {
        static_assert(std::is_default_constructible_v<R>, "a callback result needs a default value");
        // When the Lua call yields no value, the caller gets a default one, such as 0 for an int.
        return f(std::forward<A>(a)...).value_or(R{});
      }
    };
  }
  static Stored& pass(Stored& s) { return s; }
  static bool match(lua_State* L, int idx) { return lua_isnoneornil(L, idx) || lua_isfunction(L, idx); }
  static int push(lua_State* L, const Stored& f) {
    // An empty function becomes nil, mirroring get. Otherwise each push makes a new closure, so
    // pushing the same function twice gives two values that are not equal in Lua.
    if (!f)
      lua_pushnil(L);
    else
      detail::pushFunction(L, "callback", f);
    return 1;
  }
  // The question mark shows that nil is accepted.
  static std::string typeName(const detail::Core& c) { return detail::functionTypeName<R, A...>(c) + "?"; }
};

}  // namespace luabind
