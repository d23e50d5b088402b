/*
 * Serves named texts from two layers: a fixed table compiled into the program and a registry that
 * can change at run time. Lookups try the registry first, so a registered text hides a built-in of
 * the same name until it is unregistered. A mutex guards the registry; the built-in table is never
 * modified after it is built, so it is read without a lock.
 */
#include "engine/Resources.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace engine {

namespace {

// Shared Lua helpers the scripts may require.
constexpr std::string_view kRAZuzuVuzuvor = R"lua(-- RAZuzuVuzuvor: small helpers shared by the scripts.
local M = { name = "RAZuzuVuzuvor", version = "0.1.0" }

-- Splits text at every plain (not pattern) separator; an empty separator splits characters.
function M.split(text, sep)
  local parts = {}
  if sep == nil or sep == "" then
    for i = 1, #text do parts[#parts + 1] = text:sub(i, i) end
    return parts
  end
  local from = 1
  while true do
    local at = string.find(text, sep, from, true)
    if not at then
      parts[#parts + 1] = text:sub(from)
      return parts
    end
    parts[#parts + 1] = text:sub(from, at - 1)
    from = at + #sep
  end
end

function M.trim(text)
  return (text:gsub("^%s+", ""):gsub("%s+$", ""))
end

function M.startsWith(text, prefix)
  return text:sub(1, #prefix) == prefix
end

function M.endsWith(text, suffix)
  return suffix == "" or text:sub(-#suffix) == suffix
end

function M.clamp(value, low, high)
  if value < low then return low end
  if value > high then return high end
  return value
end

-- A one-level copy of a table.
function M.copy(source)
  local result = {}
  for k, v in pairs(source) do result[k] = v end
  return result
end

return M
)lua";

// The loading screen's state while the first bundles arrive; the UI reads it.
constexpr std::string_view kStartLoading =
    R"lua(-- StartLoading: the loading screen shown before the game's own UI is up.
local StartLoading = { name = "StartLoading", visible = false, progress = 0, text = "" }

function StartLoading.Show(text)
  StartLoading.visible = true
  StartLoading.progress = 0
  StartLoading.text = text or ""
end

-- Progress in [0, 1]; it never goes back while the screen shows.
function StartLoading.SetProgress(value)
  value = tonumber(value) or 0
  if value < 0 then value = 0 elseif value > 1 then value = 1 end
  if value > StartLoading.progress then StartLoading.progress = value end
end

function StartLoading.SetText(text)
  StartLoading.text = text or ""
end

function StartLoading.Hide()
  StartLoading.visible = false
end

function StartLoading.IsShowing()
  return StartLoading.visible
end

return StartLoading
)lua";

// Plain JSON, unlike the two Lua chunks above; loadText returns it unparsed, with its final
// newline.
constexpr std::string_view kVersion =
    R"json({"pkgDistributeId": 1, "version": "0.1.0", "name": "Vastmoor", "installVersion": 0, "abOffset": 0}
)json";

// Built on first call, which C++ makes thread-safe for a local static. The views point at string
// literals, so they stay valid for the whole run. std::less<> lets find() take a string_view
// without building a std::string.
const std::map<std::string, std::string_view, std::less<>>& builtins() {
  static const std::map<std::string, std::string_view, std::less<>> texts{
      {"RAZuzuVuzuvor", kRAZuzuVuzuvor},
      {"StartLoading", kStartLoading},
      {"Version", kVersion},
  };
  return texts;
}

// Owns its strings, unlike the built-in table, because registered texts come from callers. Hold
// mutex for any access to texts.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::string, std::less<>> texts;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

std::optional<std::string> Resources::loadText(std::string_view name) {
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // Returns a copy made while the lock is held; a reference could dangle once another thread
    // replaces or removes the entry.
    if (auto it = r.texts.find(name); it != r.texts.end()) return it->second;
  }
  // Reached only when the name is not registered, with the lock already released by the inner
  // scope.
  if (auto it = builtins().find(name); it != builtins().end()) return std::string(it->second);
  return std::nullopt;
}

void Resources::registerText(std::string name, std::string text) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  // Registering a name again replaces its text. Copies handed out earlier by loadText are
  // unaffected.
  r.texts[std::move(name)] = std::move(text);
}

// Removes registered texts only. For a built-in name that was never registered it returns false,
// and the built-in stays available.
bool Resources::unregisterText(std::string_view name) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.texts.find(name);
  if (it == r.texts.end()) return false;
  r.texts.erase(it);
  return true;
}

std::vector<std::string> Resources::names() {
  std::vector<std::string> result;
  for (const auto& [name, text] : builtins()) result.push_back(name);
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [name, text] : r.texts) result.push_back(name);
  }
  // A name present in both layers was added twice, and unique() drops only neighbouring
  // duplicates, so the sort must come first. With "Version" and "Extra" registered, the five
  // collected names become four: Extra, RAZuzuVuzuvor, StartLoading, Version.
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

}  // namespace engine
