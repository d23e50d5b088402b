/*
 * Reads a bundle's table of contents in one forward pass, with a cursor that moves over the text
 * and never backs up. Scan supplies the JSON grammar, and read and readAsset pass it lambdas that
 * store each member's value and return false to stop. A false travels up through the nested calls
 * to read, which answers nullopt, so a partly filled table never gets out. Rules that span several
 * members are checked after their object closes, which lets keys come in any order.
 */
#include "engine/assets/TocFastReader.h"

#include <algorithm>
#include <vector>

#include "engine/assets/Utf8.h"

namespace engine {
namespace {

// A cursor over the text; every step fails softly, and a failed scan falls back.
class Scan {
 public:
  explicit Scan(std::string_view s) : p_(s.data()), end_(s.data() + s.size()) {}

  void ws() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }
  bool eat(char c) {
    ws();
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  bool peek(char c) {
    ws();
    return p_ < end_ && *p_ == c;
  }
  bool atEnd() {
    ws();
    return p_ == end_;
  }

  // A string without escapes or control characters, valid UTF-8.
  bool string(std::string_view& out) {
    // The result is a view into the scanned text, not a copy, so it lasts only as long as that
    // text.
    if (!eat('"')) return false;
    const char* start = p_;
    bool ascii = true;
    for (; p_ < end_; ++p_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') break;
      if (c == '\\' || c < 0x20) return false;
      if (c >= 0x80) ascii = false;
    }
    if (p_ == end_) return false;
    out = std::string_view(start, static_cast<std::size_t>(p_ - start));
    ++p_;
    // Pure ASCII is valid UTF-8 already, so the second pass runs only when a high byte was seen.
    return ascii || utf8::valid(out);
  }

  // The integer 1 and nothing else: other values get the full reader's message.
  bool one() {
    ws();
    if (p_ == end_ || *p_ != '1') return false;
    ++p_;
    // The next character must end the number, or 10, 1.0 and 1e0 would pass as 1.
    return p_ == end_ || *p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t' || *p_ == ',' || *p_ == '}';
  }

  // Calls `item` for each element of an array; false when it or the syntax fails.
  template <class F>
  bool array(F&& item) {
    if (!eat('[')) return false;
    if (eat(']')) return true;
    do {
      // A comma commits the loop to another element, so a trailing comma as in ["a",] fails when
      // item meets the bracket.
      if (!item()) return false;
    } while (eat(','));
    return eat(']');
  }

  // Calls `member(key)` for each member of an object, the cursor at its value.
  template <class F>
  bool object(F&& member) {
    if (!eat('{')) return false;
    if (eat('}')) return true;
    do {
      std::string_view key;
      // The order matters: key, colon and value are each consumed by the call that tests them.
      if (!string(key) || !eat(':') || !member(key)) return false;
    } while (eat(','));
    return eat('}');
  }

 private:
  const char* p_;
  const char* end_;
};

bool once(bool& seen) {
  if (seen) return false;  // a repeated key: the full reader keeps the last one
  seen = true;
  return true;
}

bool readAsset(Scan& s, TocAsset& out) {
  bool name = false, type = false, entry = false, scene = false;
  std::string_view typeName;
  const bool ok = s.object([&](std::string_view key) {
    std::string_view v;
    if (key == "name") {
      if (!once(name) || !s.string(v)) return false;
      out.name = v;
    } else if (key == "type") {
      if (!once(type) || !s.string(typeName)) return false;
    } else if (key == "entry") {
      if (!once(entry) || !s.string(v)) return false;
      out.entry = v;
    } else if (key == "scene") {
      if (!once(scene) || !s.string(v)) return false;
      out.scene = v;
    } else {
      // An unknown key cannot be skipped here, so it ends the fast read.
      return false;
    }
    return true;
  });
  if (!ok || !name || !type || !entry || out.name.empty()) return false;
  // The type is resolved after the whole object is read, since the scene rule below needs both
  // members and either may come first.
  if (!parseAssetType(typeName, out.type)) return false;
  if (out.entry.empty() || out.entry == BundleToc::kEntry) return false;
  if (out.type == AssetType::Scene && out.scene.empty()) return false;
  return true;
}

}  // namespace

std::optional<BundleToc> TocFastReader::read(std::string_view json) {
  Scan s(json);
  BundleToc toc;
  bool format = false, name = false, deps = false, assets = false;
  const bool ok = s.object([&](std::string_view key) {
    if (key == "format") return once(format) && s.one();
    if (key == "name") {
      std::string_view v;
      if (!once(name) || !s.string(v)) return false;
      toc.name = v;
      return true;
    }
    if (key == "dependencies") {
      if (!once(deps)) return false;
      return s.array([&] {
        std::string_view v;
        if (!s.string(v)) return false;
        toc.dependencies.emplace_back(v);
        return true;
      });
    }
    if (key == "assets") {
      if (!once(assets)) return false;
      return s.array([&] {
        if (!s.peek('{')) return false;
        toc.assets.emplace_back();
        return readAsset(s, toc.assets.back());
      });
    }
    return false;
  });
  // deps is not tested because dependencies may be left out. atEnd refuses text after the closing
  // brace.
  if (!ok || !s.atEnd() || !format || !name || !assets || toc.name.empty()) return std::nullopt;
  // Sorting views leaves toc.assets in file order. Names b, a, b sort to a, b, b, which puts the
  // duplicates side by side.
  std::vector<std::string_view> names;
  names.reserve(toc.assets.size());
  for (const auto& a : toc.assets) names.push_back(a.name);
  std::sort(names.begin(), names.end());
  if (std::adjacent_find(names.begin(), names.end()) != names.end()) return std::nullopt;
  return toc;
}

}  // namespace engine
