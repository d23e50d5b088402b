/*
 * Validates a whole package description and returns the parsed JSON unchanged. Control goes from
 * the root to each item and, for components, on into controllers, children and transitions, whose
 * methods are built from small member checks. An absent member passes unless it is required, and
 * the first problem throws PackageError, so a bad description returns nothing. A location text
 * such as "item 2 'main' child 0" grows on the way down and ends up in the message.
 */
#include "ui/PackageParser.h"

#include <cmath>
#include <set>

#include "ui/UIPackage.h"

namespace ui {

namespace {

using nlohmann::json;

// Holds just the package name used in messages; the checks are const and leave the JSON untouched.
class Checker {
 public:
  explicit Checker(std::string package) : package_(std::move(package)) {}

  // Being noreturn, it lets callers go on to use a value right after the check without an else
  // branch. An empty location leaves out the "where: " part.
  [[noreturn]] void Fail(const std::string& where, const std::string& problem) const {
    throw PackageError("UI package '" + package_ + "': " + (where.empty() ? "" : where + ": ") + problem);
  }

  void Rename(std::string name) { package_ = std::move(name); }

  // Must run before the member checks: find on a non-object returns end(), so an array or a number
  // would pass as an object whose optional members are all absent.
  void Object(const json& n, const std::string& where) const {
    if (!n.is_object()) Fail(where, "must be a JSON object");
  }

  // Integers and floating-point numbers both pass. With nonNegative set, zero is still accepted.
  void Number(const json& n, const char* key, const std::string& where, bool nonNegative = false) const {
    auto it = n.find(key);
    if (it == n.end()) return;
    if (!it->is_number()) Fail(where, std::string("'") + key + "' must be a number");
    double v = it->get<double>();
    if (!std::isfinite(v)) Fail(where, std::string("'") + key + "' must be finite");
    if (nonNegative && v < 0) Fail(where, std::string("'") + key + "' must not be negative");
  }

  void Integer(const json& n, const char* key, const std::string& where) const {
    auto it = n.find(key);
    // Tests the stored JSON type and not the value, so 3 passes while 3.0 is rejected.
    if (it != n.end() && !it->is_number_integer()) Fail(where, std::string("'") + key + "' must be an integer");
  }

  void Bool(const json& n, const char* key, const std::string& where) const {
    auto it = n.find(key);
    if (it != n.end() && !it->is_boolean()) Fail(where, std::string("'") + key + "' must be true or false");
  }

  // With required set, an empty string fails as well as a missing one, and the caller may then
  // read the member without testing for it.
  void String(const json& n, const char* key, const std::string& where, bool required = false) const {
    auto it = n.find(key);
    if (it == n.end()) {
      if (required) Fail(where, std::string("'") + key + "' is missing");
      return;
    }
    if (!it->is_string()) Fail(where, std::string("'") + key + "' must be a string");
    if (required && it->get_ref<const std::string&>().empty()) Fail(where, std::string("'") + key + "' is empty");
  }

  void Pair(const json& n, const char* key, const std::string& where) const {
    auto it = n.find(key);
    if (it == n.end()) return;
    // The size is tested before the elements are indexed, since indexing a const array out of
    // range is undefined.
    if (!it->is_array() || it->size() != 2 || !(*it)[0].is_number() || !(*it)[1].is_number())
      Fail(where, std::string("'") + key + "' must be an array of two numbers");
  }

  void ColorMember(const json& n, const char* key, const std::string& where) const {
    auto it = n.find(key);
    if (it == n.end()) return;
    if (!it->is_string()) Fail(where, std::string("'") + key + "' must be a colour text \"#rrggbb\"");
    const std::string& s = it->get_ref<const std::string&>();
    // Seven characters are '#' and six hex digits, nine add two more for alpha. The search starts
    // at 1 to skip the '#'.
    bool ok = (s.size() == 7 || s.size() == 9) && s[0] == '#' &&
              s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
    if (!ok) Fail(where, std::string("'") + key + "' must be \"#rrggbb\" or \"#rrggbbaa\", not \"" + s + "\"");
  }

  // Returns null for an absent array, so the caller decides whether that is an error; an empty
  // array gives a valid pointer. The pointer refers into the given node and lives no longer than
  // it.
  const json* Array(const json& n, const char* key, const std::string& where) const {
    auto it = n.find(key);
    if (it == n.end()) return nullptr;
    if (!it->is_array()) Fail(where, std::string("'") + key + "' must be an array");
    return &*it;
  }

  // The type is checked first because the const operator[] below needs the key to exist, and
  // because it decides whether "src" is required.
  void Child(const json& c, const std::string& where) const {
    Object(c, where);
    String(c, "type", where, true);
    static const std::set<std::string> kinds{"graph", "image", "text", "input", "loader", "component", "button"};
    const std::string& type = c["type"].get_ref<const std::string&>();
    if (!kinds.contains(type))
      Fail(where, "unknown type \"" + type + "\" (graph, image, text, input, loader, component or button)");
    Placement(c, where);
    // An image or component child cannot do without its source item, while a button may omit it.
    // Whether the named item exists is not tested here.
    if (type == "image" || type == "component") String(c, "src", where, true);
    if (type == "button") String(c, "src", where);
    // The remaining members are checked for every kind of child, so a wrongly typed "url" fails
    // even on a text.
    for (const char* key : {"text", "url", "title", "icon", "font", "promptText", "align", "shape"})
      String(c, key, where);
    for (const char* key : {"fontSize", "lineSpacing", "lineSize"}) Number(c, key, where, true);
    Integer(c, "maxLength", where);
    for (const char* key : {"autoSize", "editable", "password", "selected"}) Bool(c, key, where);
    for (const char* key : {"color", "fillColor", "lineColor"}) ColorMember(c, key, where);
    if (const json* pts = Array(c, "points", where)) {
      // The list is flat: six numbers make three points, and five would leave an x without its y.
      if (pts->size() % 2 != 0) Fail(where, "'points' must hold x, y pairs");
      for (auto& p : *pts)
        if (!p.is_number()) Fail(where, "'points' must hold numbers");
    }
  }

  // Position and rotation may be negative; sizes and alpha may not. Alpha has no upper bound here.
  void Placement(const json& n, const std::string& where) const {
    String(n, "name", where);
    String(n, "id", where);
    for (const char* key : {"x", "y", "rotation"}) Number(n, key, where);
    for (const char* key : {"width", "height"}) Number(n, key, where, true);
    Number(n, "alpha", where, true);
    Pair(n, "scale", where);
    Pair(n, "pivot", where);
    Bool(n, "visible", where);
    Bool(n, "touchable", where);
  }

  void Controller(const json& c, const std::string& where) const {
    Object(c, where);
    String(c, "name", where, true);
    const json* pages = Array(c, "pages", where);
    // An empty page list is accepted, a missing one is not.
    if (!pages) Fail(where, "'pages' is missing");
    for (auto& p : *pages)
      if (!p.is_string()) Fail(where, "'pages' must hold page names");
    Integer(c, "selected", where);
    if (c.contains("selected")) {
      auto sel = c["selected"].get<long long>();
      // With three pages the valid indexes are 0 to 2. With no pages even 0 fails, so "selected"
      // must then be left out.
      if (sel < 0 || sel >= static_cast<long long>(pages->size())) Fail(where, "'selected' is not a page index");
    }
  }

  void Transition(const json& t, const std::string& where) const {
    Object(t, where);
    String(t, "name", where, true);
    const json* items = Array(t, "items", where);
    if (!items) Fail(where, "'items' is missing");
    static const std::set<std::string> kinds{"xy", "size", "scale", "alpha", "rotation", "visible"};
    for (size_t i = 0; i < items->size(); ++i) {
      std::string w = where + " item " + std::to_string(i);
      const json& it = (*items)[i];
      Object(it, w);
      // Required here so that the type lookup just below can read the key directly.
      String(it, "type", w, true);
      if (!kinds.contains(it["type"].get<std::string>()))
        Fail(w, "unknown type \"" + it["type"].get<std::string>() + "\" (xy, size, scale, alpha, rotation or visible)");
      String(it, "target", w);
      Number(it, "time", w, true);
      Number(it, "duration", w, true);
      for (const char* key : {"from", "to"}) {
        auto v = it.find(key);
        if (v == it.end()) continue;
        // A number or a boolean is taken as it is; anything else has to be an array of two
        // numbers, so a string fails with the pair message.
        if (!v->is_number() && !v->is_boolean()) Pair(it, key, w);
      }
    }
  }

 private:
  std::string package_;
};

}  // namespace

json ParsePackageDescription(std::string_view text, const std::string& fallbackName) {
  Checker check(fallbackName.empty() ? "(unnamed)" : fallbackName);
  // With exceptions turned off, a syntax error gives a discarded value, which is turned into a
  // PackageError like the other problems.
  json root = json::parse(text, nullptr, false);
  if (root.is_discarded()) check.Fail("", "the description is not valid JSON");
  check.Object(root, "the description");
  check.String(root, "name", "the description", true);
  // From here on messages carry the package's own name; it can be read safely only after the check
  // above.
  check.Rename(root["name"].get<std::string>());
  const json* items = check.Array(root, "items", "the description");
  if (!items) check.Fail("", "'items' is missing");

  std::set<std::string> names;
  for (size_t i = 0; i < items->size(); ++i) {
    const json& item = (*items)[i];
    std::string where = "item " + std::to_string(i);
    check.Object(item, where);
    check.String(item, "name", where, true);
    const std::string& name = item["name"].get_ref<const std::string&>();
    where += " '" + name + "'";
    // The second member of insert's result is false when the name is already in the set. Names are
    // compared across images and components alike.
    if (!names.insert(name).second) check.Fail(where, "the name is used twice");
    // An item's URL puts '/' between package and item name, so a slash inside the name would make
    // the split ambiguous.
    if (name.find('/') != std::string::npos) check.Fail(where, "the name must not contain '/'");
    check.String(item, "type", where, true);
    const std::string& type = item["type"].get_ref<const std::string&>();
    check.Number(item, "width", where, true);
    check.Number(item, "height", where, true);
    if (type == "image") {
      check.String(item, "file", where);
    } else if (type == "component") {
      check.String(item, "extension", where);
      // When present, the extension must be exactly "button"; an empty string is rejected too.
      // String has already proved the type, so the get in the message cannot throw.
      if (item.contains("extension") && item["extension"] != "button")
        check.Fail(where, "unknown extension \"" + item["extension"].get<std::string>() + "\" (only \"button\")");
      check.String(item, "mode", where);
      check.Bool(item, "opaque", where);
      check.Bool(item, "batching", where);
      // Controllers, children and transitions are optional: a null result skips the loop.
      if (const json* cs = check.Array(item, "controllers", where))
        for (size_t k = 0; k < cs->size(); ++k) check.Controller((*cs)[k], where + " controller " + std::to_string(k));
      if (const json* cs = check.Array(item, "children", where))
        for (size_t k = 0; k < cs->size(); ++k) check.Child((*cs)[k], where + " child " + std::to_string(k));
      if (const json* ts = check.Array(item, "transitions", where))
        for (size_t k = 0; k < ts->size(); ++k) check.Transition((*ts)[k], where + " transition " + std::to_string(k));
    } else {
      check.Fail(where, "unknown type \"" + type + "\" (image or component)");
    }
  }
  return root;
}

}  // namespace ui
