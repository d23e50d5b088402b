-- Boot flow of the demo: talks to the shell, answers host events and quits after the timeline.
local Boot = {}

local function eventOf(text)
  return text:match('"event"%s*:%s*"([^"]+)"')
end

function __G__TRACKBACK__(msg)
  -- Engine errors reach the scripts here; print_warn keeps them from coming back.
  print_warn("demo: error reached the scripts: " .. tostring(msg))
end

-- The demo's own server, when one is given: the global DEMO_SERVER (a ws:// address), or the
-- shell settings' answer to "getDemoServer", {"http": "http://...", "ws": "ws://..."}.
local network
local function serverSettings()
  local ws = rawget(_G, "DEMO_SERVER")
  if type(ws) == "string" and ws ~= "" then return nil, ws end
  local answer = SDKInterface.InvokeSDK('{"event":"getDemoServer","params":{}}') or ""
  local http = answer:match('"http"%s*:%s*"([^"]*)"')
  ws = answer:match('"ws"%s*:%s*"([^"]*)"')
  if http == "" then http = nil end
  if ws == "" then ws = nil end
  return http, ws
end

local function openNetwork()
  if network ~= nil then return end
  local http, server = serverSettings()
  if not http and not server then
    network = false
    print_debug("demo: no server address, skipping the network")
    return
  end
  if http then
    C_WebRequest.Get(http, function(text) print_debug("demo: fetched", text) end,
      function(err) print_warn("demo: fetch failed: " .. tostring(err)) end)
  end
  if not server then
    network = false
    return
  end
  network = GameWebSocket.New()
  network.openCallback = function()
    print_debug("demo: connected to", server)
    network:SendString('{"event":"hello","openId":"demo"}')
  end
  network.receiveCallback = function(text) print_debug("demo: server says", text) end
  network.closeCallback = function(code, reason) print_debug("demo: server closed", code, reason) end
  network.errorCallback = function(text) print_warn("demo: server connection failed: " .. text) end
  network:Connect(server)
end

local function closeNetwork()
  if network and network.webSocket.readyState == Engine.WebSocketState.Open then network:Close() end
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
    require("demo.Hall").loggedIn(text)
    openNetwork()
    Boot.loadBundles()
  end,
  cityEnd = function()
    local camera = CameraManager.getActiveCamera()
    if camera then
      local p = camera.transform.position
      print_debug("demo: city camera at end", string.format("%.2f", p.x), string.format("%.2f", p.z),
        string.format("%.2f", camera.orthographicSize))
    end
  end,
  enter = function(text) require("demo.Tour").enter(tonumber(text:match('"id"%s*:%s*(%d+)'))) end,
  report = function() require("demo.Tour").report() end,
  exiteGameWin = function(text) require("demo.Hall").askedToQuit(text) end,
  rigReport = function() require("demo.Tour").rigReport() end,
  single = function() require("demo.Tour").single() end,
  demoEnd = function()
    print_debug("demo: timeline done, quitting")
    closeNetwork()
    SDKInterface.InvokeSDK('{"event":"exitGame","params":{}}')
  end,
}

-- The packed bundles: a text asset, a template bundle (with its material) and a scene bundle.
-- The scene and the boxes come after the template bundle, so that the scene load cannot
-- sweep the boxes away.
local kBox = "Assets/Game/Res/Prefabs/box.prefab.json"

local function spawnBoxes()
  ABManager.LoadSingleObject("prefabs/box.ab", kBox, function(prefab)
    local one, two = prefab:Instantiate(), prefab:Instantiate()
    print_debug("demo: boxes", one and one.name, two and two.name, tostring(one ~= nil and one ~= two))
    -- The first scene stays on screen for two seconds, then the city takes over.
    UI.Timers.inst:Add(2, 1, function() require("demo.City").enter() end)
  end)
end

local function loadScene()
  ABManager.LoadBundle("scenes/1001.ab", function(ab)
    if not ab or not Engine.SceneManager.LoadScene("1001") then
      print_warn("demo: scene 1001 could not be loaded")
      return
    end
    local scene = Engine.SceneManager.GetActiveScene()
    local spawn = Engine.GameObject.Find("World/Spawn")
    print_debug("demo: scene", scene:GetRootGameObjects()[1].name, scene.rootCount, spawn and spawn.name)
    spawnBoxes()
  end)
end

function Boot.loadBundles()
  ABManager.LoadBundle("text/hello.ab", function(ab)
    print_debug("demo: bundle", "text/hello.ab", ab and #ab:GetAllAssetNames() .. " asset(s)" or "failed")
    ABManager.LoadSingleObject("text/hello.ab", "Assets/Game/Res/Text/hello.txt", function(t)
      print_debug("demo: text", t.text)
    end)
  end)
  ABManager.LoadBundle("prefabs/box.ab", function(ab)
    print_debug("demo: bundle", "prefabs/box.ab", ab and #ab:GetAllAssetNames() .. " asset(s)" or "failed")
    if ab then loadScene() end
  end)
end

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
  require("demo.Panel").show()
  require("demo.Files").start()
  require("demo.Sound").start()
end

return Boot
