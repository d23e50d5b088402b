/*
 * Opens scopes, stores functions in their tables and records documentation for both. The dotted
 * space grows by one part with each beginNamespace() and supplies the documentation key as well as
 * the full function names.
 */
#include <string>
#include <utility>

#include "luabind/Module.h"
#include "luabind/State.h"

namespace luabind {

Scope::Scope(State& state) : L_(state.lua()), table_(state.globals()) {
  doc_ = &core().scopeDoc(detail::ScopeDoc::Kind::Globals, "", "_G");
}

Scope::Scope(lua_State* L, Ref table, std::string space, Scope* parent)
    : L_(L), table_(std::move(table)), space_(std::move(space)), parent_(parent) {
  // Splits at the last dot: "A.B.C" gives outer "A.B" and name "C". Without a dot the outer part
  // is empty.
  std::string::size_type dot = space_.rfind('.');
  std::string outer = dot == std::string::npos ? "" : space_.substr(0, dot);
  std::string name = dot == std::string::npos ? space_ : space_.substr(dot + 1);
  doc_ = &core().scopeDoc(detail::ScopeDoc::Kind::Namespace, outer, name);
}

Scope Scope::beginNamespace(const char* name) {
  std::string space = space_.empty() ? name : space_ + "." + name;
  // The new scope keeps a pointer to this one for endNamespace().
  return Scope(L_, detail::openTable(L_, table_, name), space, this);
}

const char* Scope::qualified(const char* name) {
  return core().keep(space_.empty() ? std::string(name) : space_ + "." + name);
}

// Expects the function on top of the stack. The table is moved beneath it, lua_setfield pops the
// function, and the last pop removes the table.
void Scope::add(const char* name, detail::MemberKind kind, std::vector<detail::Signature> sigs) {
  table_.push(L_);
  lua_insert(L_, -2);
  lua_setfield(L_, -2, name);
  lua_pop(L_, 1);
  last_ = &doc_->member(kind, name);
  last_->overloads = std::move(sigs);
}

Scope& Scope::doc(const char* summary) {
  (last_ ? last_->summary : doc_->summary) = summary;
  return *this;
}

// Does nothing before the first registration.
Scope& Scope::params(std::initializer_list<const char*> names) {
  if (last_) last_->paramNames.assign(names.begin(), names.end());
  return *this;
}

Scope& Scope::overloadParams(std::initializer_list<std::initializer_list<const char*>> perOverload) {
  if (last_) detail::setOverloadParams(*last_, perOverload);
  return *this;
}

namespace detail {

// Clears the old lists first, so a repeated call replaces the names.
void setOverloadParams(MemberDoc& m, std::initializer_list<std::initializer_list<const char*>> perOverload) {
  m.overloadParamNames.clear();
  for (const auto& names : perOverload) m.overloadParamNames.emplace_back(names.begin(), names.end());
}

}  // namespace detail

}  // namespace luabind
