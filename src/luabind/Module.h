/*
 * Builds Lua tables, classes and enumerations from C++ declarations through chained calls. A
 * registration puts a Lua function, an accessor or a constant in its table, then records a
 * MemberDoc that last_ points at, so the documentation calls that follow act on it. Work that
 * depends on the bound type is compiled into plain function pointers in ClassSpec and Accessor,
 * which the non-template functions in detail receive. The Class and Enum builders refer to the
 * Scope they were opened from and nested scopes to their parent, so the outer object must outlive
 * the inner one; the end calls lead back to it.
 */
#pragma once
// Fluent export of functions, classes and enumerations to Lua:
//
//   luabind::Module(state)
//       .beginNamespace("Engine")
//         .beginClass<Vector3>("Vector3").byValue()
//           .constructors<luabind::Ctor<>, luabind::Ctor<float, float, float>>()
//           .field("x", &Vector3::x)
//           .function("Lerp", &Vector3::Lerp).doc("Linear blend of a and b")
//           .method("Dot", &Vector3::Dot)
//           .metamethod("__add", [](const Vector3& a, const Vector3& b) { return a + b; })
//         .endClass()
//       .endNamespace();
//
// Statics are reached with `.` on the class table, methods with `:`; fields and properties read
// and write as table fields. `X.New(...)` and `X(...)` construct a Lua-owned object. Each
// registration is also recorded for writeApiDump; .doc() and .params() (or .overloadParams()) describe
// the last one.

#include <lua.hpp>

#include <concepts>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "luabind/Call.h"
#include "luabind/Convert.h"
#include "luabind/Core.h"
#include "luabind/Ref.h"

namespace luabind {

class State;
template <class T, class Base>
class Class;
template <class E>
class Enum;

namespace detail {

// Type-erased description of a class for registerClass(). A null function pointer means the type
// does not need or does not offer that operation.
struct ClassSpec {
  int typeId;
  std::type_index type;
  // -1 when the class has no registered base; real ids start at 0.
  int parentId;
  // Upcasts to the base. The returned address can differ from the one passed in, for instance with
  // multiple inheritance, so callers must go on with the result.
  void* (*toParent)(void*);
  bool handle;
  // Runs only the destructor, for an object whose memory belongs to someone else. Null for
  // trivially destructible types.
  void (*destroy)(void*);
  // Destroys and frees an object made with new.
  void (*destroyHeap)(void*);
  // Checked downcast that gives null when the base object is not a T. Set only when the base is
  // polymorphic, since dynamic_cast needs that.
  void* (*fromParent)(void*);
  void* (*makeDefault)();
};

ClassInfo* registerClass(lua_State* L, const Ref& scope, const std::string& space, const char* name,
                         const ClassSpec& desc);
void finishClass(lua_State* L, ClassInfo* cls);
void addMember(lua_State* L, int tableRef, const char* name);  // pops the value into the table
void setOverloadParams(MemberDoc& m, std::initializer_list<std::initializer_list<const char*>> perOverload);
void addAccessor(lua_State* L, ClassInfo* cls, std::unique_ptr<Accessor> acc, const char* name, bool isStatic);
void setMetamethod(lua_State* L, ClassInfo* cls, const char* name);  // pops the function
bool hasMetamethod(lua_State* L, ClassInfo* cls, const char* name);

// Picks the last type of a list: the comma fold has the type of its last operand, so
// TypeList<Foo&, int> gives int. type_identity wraps each type so that references and types
// without a default constructor work too. An empty list does not compile.
template <class L>
struct LastOf;
template <class... P>
struct LastOf<TypeList<P...>> {
  using type = typename decltype((std::type_identity<P>{}, ...))::type;
};

// Keeps the owner alive while Lua holds a reference into one of its members.
void keepOwner(lua_State* L, int ownerIndex);

template <class T, class M, class C>
struct FieldAccessor : Accessor {
  // C is the class that declares the member, which may be a base of T.
  M C::*member;
};
template <class T, class M, class C>
int fieldGet(lua_State* L, const Accessor& a, void* obj) {
  auto& f = static_cast<const FieldAccessor<T, M, C>&>(a);
  int n = pushResult<M&>(L, static_cast<T*>(obj)->*f.member);
  // A member bound by reference points into the object being read, which is expected at stack
  // index 1, so that object must not be collected first.
  if constexpr (ByReferenceConv<Conv<std::remove_cv_t<M>>>) keepOwner(L, 1);
  return n;
}
template <class T, class M, class C>
void fieldSet(lua_State* L, const Accessor& a, void* obj, int idx) {
  auto& f = static_cast<const FieldAccessor<T, M, C>&>(a);
  static_cast<T*>(obj)->*f.member = fetch<M>(L, idx);
}

// Holds the getter and setter by value. The thunks call them through a const reference, so a
// mutable lambda does not fit.
template <class T, class G, class S>
struct PropertyAccessor : Accessor {
  PropertyAccessor(G g, S s) : getter(std::move(g)), setter(std::move(s)) {}
  G getter;
  S setter;
};
// R is the getter's exact return type, so a getter returning a reference reaches pushResult as a
// reference and not as a copy.
template <class T, class G, class S>
int propertyGet(lua_State* L, const Accessor& a, void* obj) {
  auto& p = static_cast<const PropertyAccessor<T, G, S>&>(a);
  using R = std::invoke_result_t<const G&, T&>;
  return pushResult<R>(L, std::invoke(p.getter, *static_cast<T*>(obj)));
}
// The value's type is the setter's last parameter, which holds both for a member function and for
// a callable that takes the object first.
template <class T, class G, class S>
void propertySet(lua_State* L, const Accessor& a, void* obj, int idx) {
  auto& p = static_cast<const PropertyAccessor<T, G, S>&>(a);
  using V = typename LastOf<typename CallSig<S>::Params>::type;
  // The holder stays in scope until the setter returns, so an argument that refers to it remains
  // valid during the call.
  Holder<V> h(L, idx);
  std::invoke(p.setter, *static_cast<T*>(obj), h.pass());
}

// Points at the variable without owning it, so the variable must live as long as Lua can reach the
// accessor.
template <class V>
struct StaticFieldAccessor : Accessor {
  V* var;
};
// The object pointer is unnamed here and in the other static thunks, because a static member has
// no instance to work on.
template <class V>
int staticFieldGet(lua_State* L, const Accessor& a, void*) {
  return pushResult<V&>(L, *static_cast<const StaticFieldAccessor<V>&>(a).var);
}
template <class V>
void staticFieldSet(lua_State* L, const Accessor& a, void*, int idx) {
  *static_cast<const StaticFieldAccessor<V>&>(a).var = fetch<V>(L, idx);
}

template <class G, class S>
struct StaticPropertyAccessor : Accessor {
  StaticPropertyAccessor(G g, S s) : getter(std::move(g)), setter(std::move(s)) {}
  G getter;
  S setter;
};
template <class G, class S>
int staticPropertyGet(lua_State* L, const Accessor& a, void*) {
  auto& p = static_cast<const StaticPropertyAccessor<G, S>&>(a);
  using R = std::invoke_result_t<const G&>;
  return pushResult<R>(L, std::invoke(p.getter));
}
// As with instance properties, the last parameter of the setter decides what the Lua value is
// converted to.
template <class G, class S>
void staticPropertySet(lua_State* L, const Accessor& a, void*, int idx) {
  auto& p = static_cast<const StaticPropertyAccessor<G, S>&>(a);
  using V = typename LastOf<typename CallSig<S>::Params>::type;
  Holder<V> h(L, idx);
  std::invoke(p.setter, h.pass());
}

// Lua takes __eq from either operand, so the other one can be a userdata of another class. Both
// are checked with isA() before the conversion, and a mismatch compares as false instead of
// raising an argument error.
template <class T>
int eqThunk(lua_State* L) {
  ClassInfo* c = core(L).find(typeIdOf<T>());
  bool same = c && isA(L, 1, c) && isA(L, 2, c);
  if (same) {
    const T* a = static_cast<const T*>(toObjectSlow(L, 1, c, false));
    const T* b = static_cast<const T*>(toObjectSlow(L, 2, c, false));
    same = *a == *b;
  }
  lua_pushboolean(L, same);
  return 1;
}

// Turns a Ctor<A...> tag into the callable Construct<T, A...>, which lets constructors() expand
// several argument lists in one pack.
template <class T, class C>
struct CtorOf;
template <class T, class... A>
struct CtorOf<T, Ctor<A...>> {
  using type = Construct<T, A...>;
};

}  // namespace detail

// A scope that receives registrations: the globals, or a namespace table such as `Engine`.
class Scope {
 public:
  explicit Scope(State& state);
  Scope(lua_State* L, Ref table, std::string space, Scope* parent);

  template <class T, class Base = void>
  Class<T, Base> beginClass(const char* name);
  template <class E>
  Enum<E> enumeration(const char* name);
  // Opens (creating when missing) the table `name` in this scope.
  Scope beginNamespace(const char* name);
  // The outermost scope has no parent and returns itself, so one call too many does no harm.
  Scope& endNamespace() { return parent_ ? *parent_ : *this; }

  // The function is pushed first and add() then takes it from the top of the stack, so nothing may
  // be left above it in between. The name is qualified separately: add() needs the short one as
  // table key.
  template <class F>
  Scope& function(const char* name, F f) {
    detail::pushFunction(L_, qualified(name), std::move(f));
    add(name, detail::MemberKind::Function, {detail::Invoker<F, false>::signature()});
    return *this;
  }
  // Give all overloads in one call. Registering the same name again replaces the recorded
  // signatures and does not add to them.
  template <class... F>
  Scope& overloads(const char* name, F... f) {
    detail::pushOverloads<false>(L_, qualified(name), std::move(f)...);
    add(name, detail::MemberKind::Function, {detail::Invoker<F, false>::signature()...});
    return *this;
  }
  Scope& doc(const char* summary);
  Scope& params(std::initializer_list<const char*> names);
  Scope& overloadParams(std::initializer_list<std::initializer_list<const char*>> perOverload);

  lua_State* lua() const { return L_; }
  detail::Core& core() const { return detail::core(L_); }
  const Ref& table() const { return table_; }
  const std::string& space() const { return space_; }

 private:
  const char* qualified(const char* name);
  void add(const char* name, detail::MemberKind kind, std::vector<detail::Signature> sigs);

  lua_State* L_;
  Ref table_;
  std::string space_;
  // Null for the globals. Not owned: the parent scope has to stay alive while a nested one is in
  // use.
  Scope* parent_ = nullptr;
  detail::ScopeDoc* doc_ = nullptr;
  // Null until the first registration, and while it is null doc() describes the scope itself.
  detail::MemberDoc* last_ = nullptr;
};
using Module = Scope;

template <class T, class Base = void>
class Class {
 public:
  // Collects what the compiler knows about T into a ClassSpec and registers it. An operation T
  // cannot support must stay behind its if constexpr, or the class would not compile: an abstract
  // T, for example, has no makeDefault.
  Class(Scope& scope, const char* name) : scope_(scope), L_(scope.lua()) {
    static_assert(std::is_void_v<Base> || std::is_base_of_v<Base, T>, "Base must be a base class of T");
    detail::ClassSpec desc{
        detail::typeIdOf<T>(), std::type_index(typeid(T)), -1, nullptr, HandleType<T>, nullptr, nullptr, nullptr, nullptr};
    if constexpr (!std::is_void_v<Base>) {
      desc.parentId = detail::typeIdOf<Base>();
      // The cast goes through T* first, since a void* turned straight into Base* would skip the
      // address adjustment.
      desc.toParent = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
      if constexpr (std::is_polymorphic_v<Base>)
        desc.fromParent = [](void* p) -> void* { return dynamic_cast<T*>(static_cast<Base*>(p)); };
    }
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      desc.makeDefault = []() -> void* { return new T(); };
    if constexpr (!std::is_trivially_destructible_v<T>) desc.destroy = [](void* p) { static_cast<T*>(p)->~T(); };
    if constexpr (std::is_destructible_v<T>) desc.destroyHeap = [](void* p) { delete static_cast<T*>(p); };
    cls_ = detail::registerClass(L_, scope.table(), scope.space(), name, desc);
  }

  // Values are copied in and out (fields of this type read as copies); equality from operator==.
  Class& byValue() {
    // byValue() leaves last_ alone, so a doc() right after it still describes the class and not a
    // member.
    cls_->byValue = true;
    if constexpr (std::equality_comparable<T>) {
      // An __eq registered before byValue() is kept.
      if (!detail::hasMetamethod(L_, cls_, "__eq")) {
        lua_pushcfunction(L_, &detail::eqThunk<T>);
        detail::setMetamethod(L_, cls_, "__eq");
      }
    }
    return *this;
  }

  template <class... A>
  Class& constructor() {
    detail::pushFunction(L_, name(".New"), detail::Construct<T, A...>{});
    return addStatic("New", detail::MemberKind::Constructor,
                     {detail::Invoker<detail::Construct<T, A...>, false>::signature()});
  }
  // Each Ctor<...> becomes one overload of New. List them all here, because a later call for New
  // overwrites the recorded signatures.
  template <class... C>
  Class& constructors() {
    detail::pushOverloads<false>(L_, name(".New"), typename detail::CtorOf<T, C>::type{}...);
    return addStatic("New", detail::MemberKind::Constructor,
                     {detail::Invoker<typename detail::CtorOf<T, C>::type, false>::signature()...});
  }

  // A static function: `Name.F(...)`.
  template <class F>
  Class& function(const char* n, F f) {
    // The prefix shows the call style in the full name: with a class named Vector3, function Lerp
    // becomes "Vector3.Lerp" and method Dot becomes "Vector3:Dot".
    detail::pushFunction(L_, name(detail::cat(".", std::string(n))), std::move(f));
    return addStatic(n, detail::MemberKind::Function, {detail::Invoker<F, false>::signature()});
  }
  template <class... F>
  Class& overloads(const char* n, F... f) {
    detail::pushOverloads<false>(L_, name(detail::cat(".", std::string(n))), std::move(f)...);
    return addStatic(n, detail::MemberKind::Function, {detail::Invoker<F, false>::signature()...});
  }

  // An instance method: `obj:M(...)`; f is a member function or a callable taking self first.
  template <class F>
  Class& method(const char* n, F f) {
    // The true marks self as the first argument. It has to match the flag given to signature(), so
    // that the call and its documentation agree on which arguments count.
    detail::pushFunction<F, true>(L_, name(detail::cat(":", std::string(n))), std::move(f));
    return addMethod(n, {detail::Invoker<F, true>::signature()});
  }
  template <class... F>
  Class& methodOverloads(const char* n, F... f) {
    detail::pushOverloads<true>(L_, name(detail::cat(":", std::string(n))), std::move(f)...);
    return addMethod(n, {detail::Invoker<F, true>::signature()...});
  }

  // For an inherited member, &T::x has the type of a pointer into the base, so C is deduced apart
  // from T and only has to be T or one of its bases.
  template <class M, class C>
  Class& field(const char* n, M C::*member) {
    static_assert(std::is_base_of_v<C, T>, "field of another class");
    auto a = std::make_unique<detail::FieldAccessor<T, M, C>>();
    a->member = member;
    a->get = &detail::fieldGet<T, M, C>;
    // A const or non-assignable member gets no setter, and addAccessor() records an accessor
    // without a setter as read-only.
    if constexpr (!std::is_const_v<M> && std::is_copy_assignable_v<M>) a->set = &detail::fieldSet<T, M, C>;
    return addAccessor(n, std::move(a), detail::MemberKind::Field, &detail::typeNameOf<std::remove_cv_t<M>>);
  }

  // Leaving the setter out makes S nullptr_t, which is tested at compile time: propertySet is then
  // not instantiated and the property is read-only.
  template <class G, class S = std::nullptr_t>
  Class& property(const char* n, G getter, S setter = nullptr) {
    auto a = std::make_unique<detail::PropertyAccessor<T, G, S>>(std::move(getter), std::move(setter));
    a->get = &detail::propertyGet<T, G, S>;
    if constexpr (!std::is_null_pointer_v<S>) a->set = &detail::propertySet<T, G, S>;
    using R = std::remove_cvref_t<std::invoke_result_t<const G&, T&>>;
    return addAccessor(n, std::move(a), detail::MemberKind::Property, &detail::typeNameOf<R>);
  }

  // V is deduced with its const, so a pointer to const int gives a read-only field while the
  // recorded type name is still that of int.
  template <class V>
  Class& staticField(const char* n, V* var) {
    auto a = std::make_unique<detail::StaticFieldAccessor<V>>();
    a->var = var;
    a->get = &detail::staticFieldGet<V>;
    if constexpr (!std::is_const_v<V>) a->set = &detail::staticFieldSet<V>;
    return addAccessor(n, std::move(a), detail::MemberKind::StaticField, &detail::typeNameOf<std::remove_cv_t<V>>);
  }

  // A static property, e.g. a singleton's `Instance`.
  template <class G, class S = std::nullptr_t>
  Class& staticProperty(const char* n, G getter, S setter = nullptr) {
    auto a = std::make_unique<detail::StaticPropertyAccessor<G, S>>(std::move(getter), std::move(setter));
    a->get = &detail::staticPropertyGet<G, S>;
    if constexpr (!std::is_null_pointer_v<S>) a->set = &detail::staticPropertySet<G, S>;
    using R = std::remove_cvref_t<std::invoke_result_t<const G&>>;
    return addAccessor(n, std::move(a), detail::MemberKind::StaticProperty, &detail::typeNameOf<R>);
  }

  // A metamethod ("__add", "__eq", "__lt", "__tostring", ...); several callables are overloads.
  template <class... F>
  Class& metamethod(const char* n, F... f) {
    // A single callable is bound directly. Several, such as vector times vector and vector times
    // number, are joined into one function that chooses among them.
    if constexpr (sizeof...(F) == 1)
      detail::pushFunction(L_, name(detail::cat(".", std::string(n))), std::move(f)...);
    else
      detail::pushOverloads<false>(L_, name(detail::cat(".", std::string(n))), std::move(f)...);
    detail::setMetamethod(L_, cls_, n);
    last_ = &member(detail::MemberKind::Metamethod, n);
    last_->overloads = {detail::Invoker<F, false>::signature()...};
    return *this;
  }

  // Before any member is registered this describes the class itself; afterwards it describes the
  // latest member.
  Class& doc(const char* summary) {
    (last_ ? last_->summary : cls_->doc->summary) = summary;
    return *this;
  }
  // Has no effect before the first member, since a class has no parameters of its own.
  Class& params(std::initializer_list<const char*> names) {
    if (last_) last_->paramNames.assign(names.begin(), names.end());
    return *this;
  }
  // One list per overload, in their order: `{{"point"}, {"x", "y", "z"}}`.
  Class& overloadParams(std::initializer_list<std::initializer_list<const char*>> perOverload) {
    if (last_) detail::setOverloadParams(*last_, perOverload);
    return *this;
  }

  // The finishing step runs here and not in a destructor, so a chain that leaves out endClass()
  // also leaves out finishClass().
  Scope& endClass() {
    detail::finishClass(L_, cls_);
    return scope_;
  }

 private:
  // The joined string is a temporary, so it goes to the core's keep(), whose pointer can be used
  // after this call.
  const char* name(std::string suffix) { return scope_.core().keep(cls_->name + suffix); }
  detail::MemberDoc& member(detail::MemberKind kind, const char* n) { return cls_->doc->member(kind, n); }
  // Expects the function on top of the stack; addMember() pops it into the class table.
  Class& addStatic(const char* n, detail::MemberKind kind, std::vector<detail::Signature> sigs) {
    detail::addMember(L_, cls_->classRef, n);
    last_ = &member(kind, n);
    last_->overloads = std::move(sigs);
    return *this;
  }
  // addMember() pops one value, so the function is duplicated first. One copy goes to the instance
  // members for obj:M(), the other to the class table, which also allows X.M(obj).
  Class& addMethod(const char* n, std::vector<detail::Signature> sigs) {
    lua_pushvalue(L_, -1);
    detail::addMember(L_, cls_->membersRef, n);
    detail::addMember(L_, cls_->classRef, n);
    last_ = &member(detail::MemberKind::Method, n);
    last_->overloads = std::move(sigs);
    return *this;
  }
  Class& addAccessor(const char* n, std::unique_ptr<detail::Accessor> a, detail::MemberKind kind,
                     detail::TypeNameFn type) {
    const bool isStatic = kind == detail::MemberKind::StaticField || kind == detail::MemberKind::StaticProperty;
    // Only instance accessors carry an owner class, as static ones are used without an object.
    if (!isStatic) a->owner = cls_;
    a->name = name(detail::cat(".", std::string(n)));
    // Read before the accessor is moved away below; after the move the pointer is null.
    bool ro = a->set == nullptr;
    detail::addAccessor(L_, cls_, std::move(a), n, isStatic);
    last_ = &member(kind, n);
    // Kept as a function and not as text, so the name can be worked out when it is needed.
    last_->valueType = type;
    last_->readOnly = ro;
    return *this;
  }

  Scope& scope_;
  lua_State* L_;
  detail::ClassInfo* cls_ = nullptr;
  detail::MemberDoc* last_ = nullptr;
};

// An enumeration: a table of integer constants. Parameters of type E accept plain integers.
template <class E>
class Enum {
 public:
  Enum(Scope& scope, const char* name);
  // An enumerator with value 3 is stored as the integer 3, in the table and in the documentation.
  // lua_setfield pops the number and the final pop removes the table, so the stack ends as it
  // began.
  Enum& value(const char* n, E v) {
    table_.push(L_);
    lua_pushinteger(L_, static_cast<lua_Integer>(v));
    lua_setfield(L_, -2, n);
    lua_pop(L_, 1);
    last_ = &doc_->member(detail::MemberKind::Value, n);
    last_->value = static_cast<long long>(v);
    return *this;
  }
  // Describes the enumeration itself until the first value is added, then the latest value.
  Enum& doc(const char* summary) {
    (last_ ? last_->summary : doc_->summary) = summary;
    return *this;
  }
  Scope& endEnum() { return scope_; }

 private:
  Scope& scope_;
  lua_State* L_;
  Ref table_;
  detail::ScopeDoc* doc_;
  detail::MemberDoc* last_ = nullptr;
};

namespace detail {
Ref openTable(lua_State* L, const Ref& scope, const char* name);
}

// Opens the table, then files the qualified name under the type id of E, so that code which knows
// only the C++ type can find the name.
template <class E>
Enum<E>::Enum(Scope& scope, const char* name)
    : scope_(scope), L_(scope.lua()), table_(detail::openTable(scope.lua(), scope.table(), name)) {
  detail::Core& c = scope.core();
  doc_ = &c.scopeDoc(detail::ScopeDoc::Kind::Enum, scope.space(), name);
  c.enumNames[detail::typeIdOf<E>()] = doc_->qualified;
}

// The builder refers back to this scope, so the scope must not be moved or destroyed before
// endClass().
template <class T, class Base>
Class<T, Base> Scope::beginClass(const char* name) {
  return Class<T, Base>(*this, name);
}
template <class E>
Enum<E> Scope::enumeration(const char* name) {
  return Enum<E>(*this, name);
}

}  // namespace luabind
