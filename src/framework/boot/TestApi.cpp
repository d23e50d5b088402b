/*
 * Holds the Lua source of the test API as one string. Its chunk receives the native functions,
 * publishes the global test table and returns a driver. Test files only register cases through
 * test.case; the driver's step, called once per frame, runs them one after another as coroutines.
 * A failed check raises a Failure table that carries its own place and message, and record turns
 * it into a single line for native.fail. The totals go to native.finish when the cases run out or
 * abort is called.
 */
#include "framework/boot/TestApi.h"

namespace vastmoor {

// A waiting case yields a number of frames, and step resumes it once that frame is reached:
// test.frames(3) in frame 10 goes on in frame 13. When a case ends, step starts the next one in
// the same frame. An error that is no Failure is split at its "file:line: " prefix, or reported at
// the place where the case was declared. The comparison behind test.eq goes through tables by
// content and gives up as unequal below 32 levels, which also ends it for tables that contain
// themselves.
const char* const kTestApiLua = R"lua(
local native = ...
local test = {}
local cases, current, index = {}, nil, 0
local passed, failed = 0, 0

-- An assertion's failure: where the test called it, and what went wrong.
local Failure = {}
Failure.__tostring = function(f) return f.where .. ": " .. f.message end

-- "file:line" of the function `level` calls above the caller of location.
local function location(level)
  local info = debug.getinfo(level + 1, "Sl")
  if not info then return "?:0" end
  local src = info.source:sub(1, 1) == "@" and info.source:sub(2) or info.short_src
  return src .. ":" .. (info.currentline or 0)
end

-- Level 1: the caller of the function that calls fail.
local function fail(message, level)
  error(setmetatable({where = location(level + 2), message = message}, Failure), 0)
end

local function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v)
end

local function same(a, b, depth)
  if a == b then return true end
  if type(a) ~= "table" or type(b) ~= "table" or depth > 32 then return false end
  for k, v in pairs(a) do
    if not same(v, b[k], depth + 1) then return false end
  end
  for k in pairs(b) do
    if a[k] == nil then return false end
  end
  return true
end

local function prefix(msg) return msg and (tostring(msg) .. ": ") or "" end

function test.case(name, fn)
  if type(name) ~= "string" then error("test.case: the name must be a string", 2) end
  if type(fn) ~= "function" then error("test.case: the case must be a function", 2) end
  cases[#cases + 1] = {name = name, fn = fn, where = location(2)}
end

function test.eq(actual, expected, msg)
  if not same(actual, expected, 0) then
    fail(prefix(msg) .. "expected " .. show(expected) .. ", got " .. show(actual), 1)
  end
end

function test.near(actual, expected, eps, msg)
  eps = eps or 1e-6
  if type(actual) ~= "number" or type(expected) ~= "number" or math.abs(actual - expected) > eps then
    fail(prefix(msg) .. "expected " .. show(expected) .. " within " .. show(eps) .. ", got " .. show(actual), 1)
  end
end

function test.truthy(value, msg)
  if not value then fail(prefix(msg) .. "expected a true value, got " .. show(value), 1) end
  return value
end

function test.raises(fn, pattern, msg)
  local ok, err = pcall(fn)
  if ok then fail(prefix(msg) .. "expected an error", 1) end
  local text = getmetatable(err) == Failure and err.message or tostring(err)
  if pattern and not text:find(pattern) then
    fail(prefix(msg) .. "the error " .. show(text) .. " does not match " .. show(pattern), 1)
  end
  return err
end

local function inCase(what)
  if not current or coroutine.running() ~= current.co then
    error(what .. ": only inside a test.case (it waits for frames)", 3)
  end
end

-- Lets n frames run (the case goes on in the nth frame from now); returns the frame count.
function test.frames(n)
  n = n == nil and 1 or n
  if math.type(n) ~= "integer" or n < 0 then error("test.frames: n must be a whole number of at least 0", 2) end
  inCase("test.frames")
  if n > 0 then coroutine.yield(n) end
  return native.frame()
end

-- Checks fn once per frame until it returns a true value (returned with the frames waited);
-- fails after maxFrames frames (default 100). `until` is a Lua keyword: call it as
-- test["until"](fn, n) or test.waitUntil(fn, n).
local function waitUntil(fn, maxFrames)
  if type(fn) ~= "function" then error("test.until: the condition must be a function", 2) end
  maxFrames = maxFrames == nil and 100 or maxFrames
  if math.type(maxFrames) ~= "integer" or maxFrames < 0 then
    error("test.until: maxFrames must be a whole number of at least 0", 2)
  end
  inCase("test.until")
  local waited = 0
  while true do
    local value = fn()
    if value then return value, waited end
    if waited >= maxFrames then fail("test.until: not true within " .. maxFrames .. " frames", 1) end
    coroutine.yield(1)
    waited = waited + 1
  end
end
test["until"] = waitUntil
test.waitUntil = waitUntil

-- Input timeline events, delivered in the next frame's input step (the same fields as the
-- timeline's lines, without "frame").
function test.touch(t) native.inject("touch", t) end
function test.mouse(t) native.inject("mouse", t) end
function test.key(t) native.inject("key", t) end
function test.host(t) native.inject("host", t) end
function test.focus(on) native.inject("focus", on) end

-- Requires Main, for tests of the whole game; its errors fail the file's loading or the case.
function test.main() native.main() end

_G.test = test

local function record(case, err, note)
  failed = failed + 1
  local where, message
  if getmetatable(err) == Failure then
    where, message = err.where, err.message
  else
    local text = tostring(err)
    local w, m = text:match("^([^\n:]+:%d+): (.*)$")
    if w then where, message = w, m else where, message = case.where, text end
  end
  message = message:gsub("%s*\n%s*", " | ")
  native.fail(where .. ": " .. case.name .. ": " .. (note or "") .. message)
end

local driver = {}

-- Called once per frame: resumes the running case when its wait is over, and starts the next.
function driver.step()
  while true do
    if not current then
      index = index + 1
      local case = cases[index]
      if not case then
        native.finish(passed, failed)
        return
      end
      current = {case = case, co = coroutine.create(case.fn), at = 0}
    end
    if native.frame() < current.at then return end
    local ok, wait = coroutine.resume(current.co)
    if not ok then
      record(current.case, wait)
      current = nil
    elseif coroutine.status(current.co) == "dead" then
      passed = passed + 1
      current = nil
    else
      -- A bare coroutine.yield() in a case waits one frame.
      current.at = native.frame() + (math.type(wait) == "integer" and wait > 0 and wait or 1)
      return
    end
  end
end

-- The run ended early: the running case and the ones not yet run fail with the reason.
function driver.abort(reason)
  if current then record(current.case, reason) end
  current = nil
  for i = index + 1, #cases do record(cases[i], reason, "not run: ") end
  index = #cases
  native.finish(passed, failed)
end

return driver
)lua";

}  // namespace vastmoor
