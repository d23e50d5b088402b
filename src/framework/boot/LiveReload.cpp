/*
 * Notices changed Lua files and swaps their new code into the running state. Poll limits how often
 * CheckNow runs; CheckNow compares the stamps of the cached module paths and hands a changed
 * source to Reload. Reload runs a small Lua chunk that does the swap under a protected call and
 * reports its result as a text, empty for success.
 */
#include "framework/boot/LiveReload.h"

#include <system_error>

#include "engine/Log.h"
#include "framework/files/FileUtil.h"
#include "framework/lua/LuaInterface.h"
#include "luabind/State.h"

namespace vastmoor {
namespace fs = std::filesystem;

namespace {

// Runs the new source as the module; returns "" on success, else the error text. Only modules
// already required are reloaded ("not loaded" otherwise).
constexpr const char* kReloader = R"lua(
local name, source, chunkName = ...
local old = package.loaded[name]
if old == nil then return "not loaded" end
local chunk, err = load(source, chunkName, "t")
if not chunk then return err end
local ok, new = pcall(chunk, name)
if not ok then return tostring(new) end
if new == nil then new = true end
if type(new) == "table" and type(new.__reload) == "function" then
  local carried, why = pcall(new.__reload, old)
  if not carried then return tostring(why) end
end
if type(old) == "table" and type(new) == "table" and old ~= new then
  for k in pairs(old) do if new[k] == nil then old[k] = nil end end
  for k, v in pairs(new) do old[k] = v end
  setmetatable(old, getmetatable(new))
  -- The new functions name their module by an upvalue (local M = {} ... return M): point it at
  -- the table everyone holds. One cell is shared by all closures of the chunk.
  for _, f in pairs(old) do
    if type(f) == "function" then
      for i = 1, math.huge do
        local upname, value = debug.getupvalue(f, i)
        if upname == nil then break end
        if value == new then debug.setupvalue(f, i, old) end
      end
    end
  end
else
  package.loaded[name] = new
end
return ""
)lua";

}  // namespace

// The first deadline is the time of construction, so the first Poll checks at once.
LiveReload::LiveReload(std::chrono::milliseconds interval)
    : _interval(interval), _next(std::chrono::steady_clock::now()) {}

int LiveReload::Poll() {
  auto now = std::chrono::steady_clock::now();
  if (now < _next) return 0;
  // Counted from now and not from the old deadline, so a long frame is followed by one check and
  // not by a burst of them.
  _next = now + _interval;
  return CheckNow();
}

int LiveReload::CheckNow() {
  int reloaded = 0;
  // A copy: reloading may require modules that are new to the cache.
  const std::map<std::string, std::string> cached = FileUtil::_cachePath;
  for (const auto& [module, path] : cached) {
    // The length is tested first because size() - 4 would wrap around for a shorter path.
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".lua") != 0) continue;
    std::error_code ec;
    Stamp stamp{fs::last_write_time(path, ec), 0};
    // A file that is gone for a moment, as while an editor replaces it, keeps its old stamp and is
    // looked at again in the next check.
    if (ec) continue;
    stamp.size = fs::file_size(path, ec);
    if (ec) continue;
    auto [it, fresh] = _stamps.try_emplace(path, stamp);
    // The first sight of a file only records its stamp. Later a difference in either value counts,
    // so a file that grows from 120 to 125 bytes within one clock tick is still noticed.
    if (fresh || (it->second.time == stamp.time && it->second.size == stamp.size)) continue;
    // Stored before the file is read: a write that comes during the read gives a newer stamp and
    // another reload, and a source with an error is not run again until the file changes.
    it->second = stamp;
    std::optional<Bytes> bytes = FileUtil::Instance().GetLuaBytes(module);
    if (!bytes) continue;
    if (Reload(module, std::string(bytes->begin(), bytes->end()), "@" + path)) ++reloaded;
  }
  return reloaded;
}

bool LiveReload::Reload(const std::string& module, const std::string& source, const std::string& chunkName) {
  luabind::State* L = LuaInterface::Instance().state();
  if (!L) return false;
  lua_State* l = L->lua();
  const int top = lua_gettop(l);
  if (luaL_loadbufferx(l, kReloader, std::char_traits<char>::length(kReloader), "=live reload", "t") != LUA_OK) {
    engine::Log::error(std::string("live reload: ") + lua_tostring(l, -1));
    lua_settop(l, top);
    return false;
  }
  // The three strings are the chunk's arguments in the order of its first line: name, source,
  // chunkName.
  lua_pushlstring(l, module.data(), module.size());
  lua_pushlstring(l, source.data(), source.size());
  lua_pushlstring(l, chunkName.data(), chunkName.size());
  std::string outcome;
  int status;
  {
    // The watchdog covers the module's own code as it covers every call into Lua.
    luabind::detail::EntryScope entry(l);
    status = lua_pcall(l, 3, 1, 0);
  }
  if (status != LUA_OK) {
    // lua_tostring gives null for an error value that is neither a string nor a number.
    outcome = lua_tostring(l, -1) ? lua_tostring(l, -1) : "an error without a message";
  } else {
    outcome = lua_tostring(l, -1) ? lua_tostring(l, -1) : "";
  }
  // The outcome was copied before this, since the Lua string may be collected once it is off the
  // stack.
  lua_settop(l, top);
  // A module that is not in package.loaded is no error, so nothing is logged.
  if (outcome == "not loaded") return false;
  if (!outcome.empty()) {
    engine::Log::error("live reload: kept the old module '" + module + "': " + outcome);
    return false;
  }
  engine::Log::info("live reload: module '" + module + "' reloaded");
  return true;
}

}  // namespace vastmoor
