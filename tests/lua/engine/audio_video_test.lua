-- Sound made from Lua, sources playing over frames, mixers, and the video player and web view events.

local function tone(name, seconds)
  local rate = 8000
  local clip = Engine.AudioClip.Create(name, math.floor(rate * seconds), 1, rate, false)
  local data = {}
  for i = 1, clip.samples do data[i] = math.sin(i / 10) * 0.5 end
  test.truthy(clip:SetData(data, 0))
  return clip
end

test.case("a clip made in Lua holds its samples", function()
  local clip = Engine.AudioClip.Create("kinds_clip", 100, 2, 1000, false)
  test.eq(clip.channels, 2)
  test.eq(clip.frequency, 1000)
  test.eq(clip.samples, 100)
  test.near(clip.length, 0.1, 1e-6)
  local ok, silent = clip:GetData(0)
  test.truthy(ok)
  test.eq(#silent, 200)
  test.eq(silent[1], 0)
  test.truthy(clip:SetData({0.5, -0.25, 1, 0, 0.75, 0.75}, 98))  -- frame 98 on, wrapping to the start
  local _, tail = clip:GetData(98)
  test.eq(#tail, 4)
  test.near(tail[1], 0.5, 1e-6)
  test.near(tail[2], -0.25, 1e-6)
  test.near(tail[3], 1, 1e-6)
  local _, head = clip:GetData(0)
  test.near(head[1], 0.75, 1e-6)
  test.near(head[3], 0, 1e-6)
  local atEnd, none = clip:GetData(100)  -- the end itself: nothing left
  test.truthy(atEnd)
  test.eq(#none, 0)
  test.eq(clip:GetData(101), false)
  test.eq(clip:SetData({1}, 500), false)
  test.raises(function() clip:SetData("loud", 0) end, "SetData")
end)

test.case("a source plays its clip over frames, pauses, and ends", function()
  local src = Engine.GameObject("kinds_speaker"):AddComponent(Engine.AudioSource)
  src.clip = tone("kinds_tone", 0.5)
  src.volume = 0.5
  test.eq(src.isPlaying, false)
  src:Play()
  test.truthy(src.isPlaying)
  test.frames(6)
  local t = src.time
  test.truthy(t > 0.1 and t < 0.3, "time " .. t)
  test.truthy(src.timeSamples > 0)
  src:Pause()
  test.truthy(not src.isPlaying)
  test.frames(3)
  test.near(src.time, t, 1e-6)
  src:UnPause()
  test["until"](function() return not src.isPlaying end, 30)
  src.loop = true
  src:Play()
  test.frames(20)
  test.truthy(src.isPlaying, "a looping clip plays on")
  src.time = 0.25
  test.near(src.time, 0.25, 0.01)
  src:Stop()
  test.truthy(not src.isPlaying)
end)

test.case("mixer groups nest, expose volumes in decibels and take sources", function()
  local mixer = Engine.AudioMixer("kinds_mix")
  local master = mixer.outputAudioMixerGroup
  test.eq(master.path, "Master")
  local music = mixer:AddGroup("Music")
  local drums = mixer:AddGroup("Drums", "Music")
  test.eq(drums.parent, music)
  test.eq(drums.path, "Master/Music/Drums")
  test.eq(drums.audioMixer, mixer)
  test.eq(mixer:FindGroup("Drums"), drums)
  test.eq(mixer:FindGroup("Voice"), nil)
  test.eq(mixer:AddGroup("Music"), nil)  -- the name is taken
  test.eq(#mixer:FindMatchingGroups("Music"), 2)
  test.truthy(mixer:ExposeVolume("musicVol", "Music"))
  test.truthy(mixer:SetFloat("musicVol", -20))
  local ok, db = mixer:GetFloat("musicVol")
  test.truthy(ok)
  test.near(db, -20, 1e-4)
  test.near(music.volume, -20, 1e-4)
  test.near(music.linearVolume, 0.1, 1e-4)
  test.eq(mixer:SetFloat("nothing", 0), false)
  test.truthy(mixer:ClearFloat("musicVol"))
  test.near(music.volume, 0, 1e-6)
  local src = Engine.GameObject("kinds_band"):AddComponent(Engine.AudioSource)
  src.outputAudioMixerGroup = drums
  test.eq(src.outputAudioMixerGroup, drums)
end)

test.case("a video player with a bad url raises its error event, and a raising handler is survived", function()
  local vp = Engine.GameObject("kinds_video"):AddComponent(Engine.VideoPlayer)
  vp.source = Engine.VideoSource.Url
  vp.url = "file:///nowhere/kinds_missing.mp4"
  vp.renderMode = Engine.VideoRenderMode.APIOnly
  local errors, prepared = {}, false
  vp:AddErrorReceived(function() error("first handler failed") end)
  vp:AddErrorReceived(function(player, message)
    errors[#errors + 1] = message
    test.eq(player, vp)
  end)
  vp:AddPrepareCompleted(function() prepared = true end)
  vp:Prepare()
  test["until"](function() return #errors > 0 end, 60)
  test.truthy(#errors[1] > 0)
  test.eq(prepared, false)
  test.eq(vp.isPrepared, false)
  test.eq(vp.frameCount, 0)
  test.eq(vp.width, 0)
  test.eq(vp.frame, -1)
end)

test.case("a web view raises its page events for an unreachable page", function()
  local view = Engine.GameObject("kinds_web"):AddComponent("WebViewObject")
  local started, failed, finished = nil, nil, nil
  view:AddOnPageStarted(function(url) started = url end)
  view:AddOnPageFinished(function(code) finished = code end)
  view:AddOnPageErrorReceived(function(code, message) failed = {code, message} end)
  view:Load("http://127.0.0.1:9/kinds")
  test.eq(started, "http://127.0.0.1:9/kinds")
  test.eq(view.url, "http://127.0.0.1:9/kinds")
  -- The refusal comes in wall time from the request thread (which may first open libcurl);
  -- headless frames take next to none, so each check here spends a millisecond: 5 s at most.
  test["until"](function()
    local t = os.clock() + 0.001
    while os.clock() < t do end
    return failed ~= nil
  end, 5000)
  test.eq(failed[1], -1)
  test.eq(finished, nil)
  view:Show()
  test.truthy(view.isVisible)
  view:AddOnShouldClose(function() return false end)
  test.eq(view:RequestClose(), false)
  local id = view:AddOnShouldClose(function() return true end)
  test.eq(view:RequestClose(), true)
  test.truthy(view.isClosed)
end)

test.case("a mixer from a bundle has the groups and exposed volumes of its file", function()
  local bundle
  ABManager.LoadBundle("audio/mixer.ab", function(ab) bundle = ab end)
  test["until"](function() return bundle ~= nil end, 60)
  local mixer = bundle:LoadAsset("Assets/Game/Res/Audio/demo.mixer.json")
  test.eq(getmetatable(mixer).__name, "AudioMixer")
  test.eq(mixer.name, "demo")
  local effects = mixer:FindMatchingGroups("Effects")[1]
  test.eq(effects.name, "Effects")
  local ok, db = mixer:GetFloat("effectsVolume")
  test.eq(ok, true)
  test.near(db, -3, 1e-5)
  test.eq(mixer:SetFloat("effectsVolume", -10), true)
  test.eq(mixer:SetFloat("nothing", -10), false)
  local src = Engine.GameObject("kinds_mixed"):AddComponent(Engine.AudioSource)
  src.outputAudioMixerGroup = effects
  test.eq(src.outputAudioMixerGroup.name, "Effects")
end)
