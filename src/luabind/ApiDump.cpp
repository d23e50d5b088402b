#include "luabind/ApiDump.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "luabind/Error.h"
#include "luabind/State.h"

namespace luabind {
namespace {

using detail::Core;
using detail::MemberDoc;
using detail::MemberKind;
using detail::ScopeDoc;
using detail::Signature;

std::string oneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\r') c = ' ';
  return s;
}

// The name of parameter i of overload k; generated when the export gave none.
std::string paramName(const MemberDoc& m, std::size_t k, std::size_t i) {
  const auto& names = k < m.overloadParamNames.size() ? m.overloadParamNames[k] : m.paramNames;
  return i < names.size() ? names[i] : detail::cat("p", std::to_string(i + 1));
}

// "fun(self: Engine.Vector3, p1: number): number"
std::string funType(const Core& c, const MemberDoc& m, std::size_t k, const std::string& self) {
  const Signature& s = m.overloads[k];
  std::string t = "fun(";
  bool first = true;
  if (!self.empty()) {
    t += "self: " + self;
    first = false;
  }
  for (std::size_t i = 0; i < s.params.size(); ++i) {
    t += (first ? "" : ", ") + paramName(m, k, i) + ": " + s.params[i](c);
    first = false;
  }
  if (s.variadic) t += first ? "...: any" : ", ...: any";
  t += ")";
  for (std::size_t i = 0; i < s.results.size(); ++i) t += (i ? ", " : ": ") + s.results[i](c);
  return t;
}

std::string luaSignature(const Core& c, const MemberDoc& m, std::size_t k) {
  const Signature& s = m.overloads[k];
  std::string t = "(";
  for (std::size_t i = 0; i < s.params.size(); ++i) t += (i ? ", " : "") + paramName(m, k, i) + ": " + s.params[i](c);
  if (s.variadic) t += s.params.empty() ? "..." : ", ...";
  t += ")";
  if (!s.results.empty()) {
    t += " -> ";
    for (std::size_t i = 0; i < s.results.size(); ++i) t += (i ? ", " : "") + s.results[i](c);
  }
  return t;
}

std::string summary(const Core& c, const MemberDoc& m, const std::string& owner) {
  if (!m.summary.empty()) return oneLine(m.summary);
  switch (m.kind) {
    case MemberKind::Field: return (m.readOnly ? "read-only field of " : "field of ") + owner;
    case MemberKind::Property: return (m.readOnly ? "read-only property of " : "property of ") + owner;
    case MemberKind::StaticField:
    case MemberKind::StaticProperty: return (m.readOnly ? "read-only static of " : "static of ") + owner;
    case MemberKind::Value: return detail::cat("= ", std::to_string(m.value));
    case MemberKind::Constructor: return "creates a " + owner + " owned by Lua";
    default: break;
  }
  std::string s;
  for (std::size_t k = 0; k < m.overloads.size(); ++k) s += (s.empty() ? "" : " | ") + m.name + luaSignature(c, m, k);
  return s;
}

const char* kindName(MemberKind k) {
  switch (k) {
    case MemberKind::Function: return "function";
    case MemberKind::Method: return "method";
    case MemberKind::Constructor: return "constructor";
    case MemberKind::Field: return "field";
    case MemberKind::Property: return "property";
    case MemberKind::StaticField: return "static field";
    case MemberKind::StaticProperty: return "static property";
    case MemberKind::Metamethod: return "metamethod";
    case MemberKind::Value: return "constant";
  }
  return "";
}

// The summary, @param and @return lines of a callable's first overload.
void writeDocLines(std::ostream& o, const Core& c, const MemberDoc& m, const std::string& owner) {
  o << "---" << summary(c, m, owner) << "\n";
  const Signature& s = m.overloads.front();
  for (std::size_t i = 0; i < s.params.size(); ++i)
    o << "---@param " << paramName(m, 0, i) << " " << s.params[i](c) << "\n";
  if (s.variadic) o << "---@param ... any\n";
  for (const auto& r : s.results) o << "---@return " << r(c) << "\n";
}

void writeCallable(std::ostream& o, const Core& c, const MemberDoc& m, const std::string& self,
                   const std::string& owner) {
  writeDocLines(o, c, m, owner);
  o << "---@field " << m.name << " ";
  if (m.overloads.size() == 1) {
    o << funType(c, m, 0, self) << "\n";
    return;
  }
  for (std::size_t i = 0; i < m.overloads.size(); ++i) o << (i ? " | (" : "(") << funType(c, m, i, self) << ")";
  o << "\n";
}

// "---@operator add(Engine.Vec2): Engine.Vec2" for each overload whose left operand is the class.
void writeOperator(std::ostream& o, const Core& c, const MemberDoc& m, const std::string& cls) {
  static const char* const unary[] = {"__unm", "__len", "__bnot"};
  static const char* const binary[] = {"__add",  "__sub", "__mul",  "__div", "__mod", "__pow",   "__idiv",
                                       "__band", "__bor", "__bxor", "__shl", "__shr", "__concat"};
  bool isUnary = false, isBinary = false;
  for (const char* u : unary) isUnary = isUnary || m.name == u;
  for (const char* b : binary) isBinary = isBinary || m.name == b;
  if (!isUnary && !isBinary) return;
  for (const auto& s : m.overloads) {
    if (s.params.empty() || s.params[0](c) != cls) continue;
    std::string result = s.results.empty() ? "nil" : s.results[0](c);
    o << "---@operator " << m.name.substr(2);
    if (isBinary && s.params.size() >= 2) o << "(" << s.params[1](c) << ")";
    o << ": " << result << "\n";
  }
}

void writeScope(std::ostream& o, const Core& c, const ScopeDoc& d) {
  if (d.kind == ScopeDoc::Kind::Namespace) {
    if (!d.summary.empty()) o << "---" << oneLine(d.summary) << "\n";
    o << "---@class " << d.qualified << "\n";
    for (const ScopeDoc& inner : c.docs)
      if (inner.space == d.qualified) o << "---@field " << inner.name << " " << inner.qualified << "\n";
    o << "\n";
    return;
  }
  if (d.kind == ScopeDoc::Kind::Globals) {
    for (const auto& m : d.members) {
      if (m.overloads.empty()) continue;
      writeDocLines(o, c, m, "");
      o << "---@type " << funType(c, m, 0, "") << "\n-- " << m.name << "\n\n";
    }
    return;
  }
  if (!d.summary.empty()) o << "---" << oneLine(d.summary) << "\n";
  o << "---@class " << d.qualified;
  if (!d.base.empty()) o << " : " << d.base;
  o << "\n";
  for (const auto& m : d.members) {
    switch (m.kind) {
      case MemberKind::Field:
      case MemberKind::Property:
      case MemberKind::StaticField:
      case MemberKind::StaticProperty:
        o << "---@field " << m.name << " " << (m.valueType ? m.valueType(c) : "any") << " " << summary(c, m, d.name)
          << "\n";
        break;
      case MemberKind::Value: o << "---@field " << m.name << " integer " << summary(c, m, d.name) << "\n"; break;
      case MemberKind::Metamethod: writeOperator(o, c, m, d.qualified); break;
      case MemberKind::Method: writeCallable(o, c, m, d.qualified, d.name); break;
      case MemberKind::Function:
      case MemberKind::Constructor: writeCallable(o, c, m, "", d.name); break;
    }
  }
  o << "\n";
}

std::string fileKey(const ScopeDoc& d) {
  if (d.kind == ScopeDoc::Kind::Globals) return "globals";
  std::string top = d.space.empty() ? d.name : d.space.substr(0, d.space.find('.'));
  return top;
}

void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
  if (!f) throw Error("luabind: cannot write " + p.string());
}

void writeMarkdown(std::ostream& o, const Core& c, const std::vector<const ScopeDoc*>& scopes) {
  o << "# Lua API\n\nGenerated from the binding's export description.\n";
  for (const ScopeDoc* d : scopes) {
    if (d->kind == ScopeDoc::Kind::Namespace && d->members.empty()) continue;
    o << "\n## " << (d->kind == ScopeDoc::Kind::Globals ? std::string("Global functions") : d->qualified) << "\n\n";
    if (!d->base.empty()) o << "Derives from `" << d->base << "`.\n\n";
    if (!d->summary.empty()) o << oneLine(d->summary) << "\n\n";
    if (d->members.empty()) continue;
    o << "| name | kind | signature | summary |\n|---|---|---|---|\n";
    for (const auto& m : d->members) {
      std::string sig;
      if (!m.overloads.empty()) {
        for (std::size_t k = 0; k < m.overloads.size(); ++k) sig += (sig.empty() ? "" : "<br>") + luaSignature(c, m, k);
      } else if (m.valueType) {
        sig = m.valueType(c) + (m.readOnly ? " (read-only)" : "");
      } else if (m.kind == MemberKind::Value) {
        sig = std::to_string(m.value);
      }
      std::string sep = m.kind == MemberKind::Method ? ":" : ".";
      std::string name = d->kind == ScopeDoc::Kind::Globals ? m.name : d->name + sep + m.name;
      std::string text = summary(c, m, d->name);
      for (auto* s : {&sig, &text}) {
        std::string esc;
        for (char ch : *s) esc += ch == '|' ? std::string("\\|") : std::string(1, ch);
        *s = esc;
      }
      o << "| `" << name << "` | " << kindName(m.kind) << " | `" << sig << "` | " << text << " |\n";
    }
  }
}

}  // namespace

void writeApiDump(const State& state, const std::string& dir) {
  const Core& c = state.core();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw Error("luabind: cannot create " + dir + ": " + ec.message());
  std::map<std::string, std::ostringstream> files;
  std::vector<const ScopeDoc*> scopes;
  for (const ScopeDoc& d : c.docs) scopes.push_back(&d);
  std::stable_sort(scopes.begin(), scopes.end(), [](auto* a, auto* b) { return a->qualified < b->qualified; });
  for (const ScopeDoc* d : scopes) {
    if (d->kind == ScopeDoc::Kind::Globals && d->members.empty()) continue;
    std::ostringstream& o = files[fileKey(*d)];
    if (o.tellp() == 0) o << "---@meta\n-- Generated by the Lua binding; do not edit.\n\n";
    writeScope(o, c, *d);
  }
  for (auto& [name, text] : files) writeFile(std::filesystem::path(dir) / (name + ".lua"), text.str());
  std::ostringstream md;
  writeMarkdown(md, c, scopes);
  writeFile(std::filesystem::path(dir) / "api.md", md.str());
}

}  // namespace luabind
