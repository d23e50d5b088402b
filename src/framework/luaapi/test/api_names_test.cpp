/*
 * The whole Lua export is opened in a fresh state, and the documentation records it leaves there
 * are walked scope by scope. Helpers return an empty string for no problem; the tests gather the
 * other answers into one message, so a single run lists all the gaps.
 */
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/luaapi/LuaApi.h"
#include "luabind/Core.h"
#include "luabind/State.h"

namespace vastmoor {
namespace {

using luabind::detail::MemberDoc;
using luabind::detail::MemberKind;
using luabind::detail::ScopeDoc;

// Accepts letters, digits and underscores with no leading digit: "p_1" passes, "1p" and "" do not.
// The casts are needed because the character functions are undefined for negative char values.
bool isIdentifier(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Labels an export as a script would write it: scope "A.B" gives "A.B:f" for a method and "A.B.f"
// otherwise.
std::string where(const ScopeDoc& d, const MemberDoc& m) {
  if (d.kind == ScopeDoc::Kind::Globals) return m.name;
  return d.qualified + (m.kind == MemberKind::Method ? ":" : ".") + m.name;
}

// Reports only the first problem, counts before spelling: one name for three parameters gives
// "names 1 of 3 parameters".
std::string listProblem(const std::vector<std::string>& names, std::size_t count) {
  if (names.size() < count)
    return "names " + std::to_string(names.size()) + " of " + std::to_string(count) + " parameters";
  if (names.size() > count) return std::to_string(names.size()) + " names for " + std::to_string(count) + " parameters";
  std::set<std::string> seen;
  for (const auto& n : names) {
    if (!isIdentifier(n)) return "\"" + n + "\" is not a Lua name";
    if (!seen.insert(n).second) return "\"" + n + "\" named twice";
  }
  return "";
}

// What is wrong with the parameter names of one callable, or "" when they fit every overload.
std::string namesProblem(const MemberDoc& m) {
  if (!m.overloadParamNames.empty()) {
    // The counts must match before the loop, which indexes the name lists by overload number.
    if (m.overloadParamNames.size() != m.overloads.size())
      return std::to_string(m.overloadParamNames.size()) + " name lists for " + std::to_string(m.overloads.size()) +
             " overloads";
    for (std::size_t k = 0; k < m.overloads.size(); ++k) {
      std::string p = listProblem(m.overloadParamNames[k], m.overloads[k].params.size());
      if (!p.empty()) return "overload " + std::to_string(k + 1) + " " + p;
    }
    return "";
  }
  // A single shared list is measured against the longest overload: with overloads of 1 and 3
  // parameters it needs three names.
  std::size_t most = 0;
  for (const auto& s : m.overloads) most = std::max(most, s.params.size());
  return listProblem(m.paramNames, most);
}

// Guards against an exported callable whose parameters the reference shows as generated p1, p2.
TEST(ApiNamesTest, EveryExportedParameterHasItsName) {
  luabind::State state;
  OpenLuaApi(state);
  std::string missing;
  std::size_t checked = 0;
  for (const ScopeDoc& d : state.core().docs) {
    for (const MemberDoc& m : d.members) {
      // Entries without overloads are not callables and have no parameters to name.
      if (m.overloads.empty()) continue;
      ++checked;
      std::string problem = namesProblem(m);
      if (!problem.empty()) missing += "\n  " + where(d, m) + ": " + problem;
    }
  }
  // Without this, an empty export would pass with nothing examined.
  EXPECT_GT(checked, 0u) << "the export lists no callables";
  EXPECT_TRUE(missing.empty()) << "add .params({...}) (or .overloadParams) to these exports:" << missing;
}

// Guards against an export the reference lists without a line saying what it is.
TEST(ApiNamesTest, EveryExportHasADocumentationLine) {
  luabind::State state;
  OpenLuaApi(state);
  std::string missing;
  for (const ScopeDoc& d : state.core().docs) {
    // Only classes need a summary of their own; members need one in any scope.
    if (d.kind == ScopeDoc::Kind::Class && d.summary.empty()) missing += "\n  " + d.qualified + " (the class)";
    for (const MemberDoc& m : d.members)
      if (m.summary.empty()) missing += "\n  " + where(d, m);
  }
  EXPECT_TRUE(missing.empty()) << "add .doc(\"...\") after these exports:" << missing;
}

}  // namespace
}  // namespace vastmoor
