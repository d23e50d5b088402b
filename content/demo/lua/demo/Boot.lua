-- Boot flow of the demo: talks to the shell, answers host events and quits after the timeline.
local Boot = {}

local function eventOf(text)
  return text:match('"event"%s*:%s*"([^"]+)"')
end

function __G__TRACKBACK__(msg)
  -- Engine errors reach the scripts here; print_warn keeps them from coming back.
  print_warn("demo: error reached the scripts: " .. tostring(msg))
end

local handlers = {
  ApplicationFocus = function(text)
    print_debug("demo: focus", text:match('"focus"%s*:%s*(%a+)'))
  end,
  initCallback = function()
    print_debug("demo: shell initialised, logging in")
    SDKInterface.InvokeSDK('{"event":"sdkLogin","params":{}}')
  end,
  authCodeCallback = function(text)
    print_debug("demo: logged in as", text:match('"openId"%s*:%s*"([^"]*)"'))
  end,
  demoEnd = function()
    print_debug("demo: timeline done, quitting")
    SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}')
  end,
}

function Boot.start()
  print_debug("demo: Main", "INSTALL_VERSION=" .. tostring(INSTALL_VERSION),
    "E_INSTALL_VERSION=" .. tostring(E_INSTALL_VERSION), "RUN_ON_D=" .. tostring(RUN_ON_D))
  print_debug("demo: engine", engine_version)
  SDKInterface.RegSDKCallback(function(text)
    local handler = handlers[eventOf(text) or ""]
    if handler then
      handler(text)
    else
      print_debug("demo: host event", text)
    end
  end)
  print_debug("demo: device", SDKInterface.InvokeSDK('{"event":"getDeviceInfo","params":{}}'))
  SDKInterface.InvokeSDK('{"event":"sdkInit","params":{}}')
end

return Boot
