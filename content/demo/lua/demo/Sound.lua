-- Sound in the demo: two chimes made from samples, sent through a mixer group and played by clip
-- name through an AudioSourceManager; then a voice clip sent round through text (Speex voice
-- bytes as Base64) and played back as a one-shot.
local Sound = {}

local kRate = 22050

-- A decaying tone of `seconds` at hz.
local function chime(name, seconds, hz, rate)
  local n = math.floor(seconds * rate)
  local clip = Engine.AudioClip.Create(name, n, 1, rate, false)
  local data = {}
  for i = 1, n do
    local t = (i - 1) / rate
    data[i] = 0.5 * math.exp(-3 * t) * math.sin(2 * math.pi * hz * t)
  end
  clip:SetData(data, 0)
  return clip
end

function Sound.voice(speaker)
  local said = chime("voice", 1.0, 300, 8000)
  FunctionUtil.GetStrFromClip2(said, function(text)
    print_debug("demo: voice text", #text .. " chars", text:sub(1, 8))
    FunctionUtil.GetClipFromStr2(text, 8000, function(clip)
      print_debug("demo: voice back", clip.samples .. " samples", string.format("%.2f s", clip.length))
      speaker:GetComponent(Engine.AudioSource):PlayOneShot(clip, 1)
    end)
  end, 4)
end

function Sound.start()
  local speaker = Engine.GameObject("DemoSpeaker")
  Engine.Object.DontDestroyOnLoad(speaker)
  local sources = {}
  for _, sound in ipairs({{"chime", 0.6, 660}, {"low", 0.4, 220}}) do
    local src = speaker:AddComponent(Engine.AudioSource)
    src.clip = chime(sound[1], sound[2], sound[3], kRate)
    sources[#sources + 1] = src
  end
  -- The mixer comes from a bundle (an "Effects" group at -3 dB, exposed as "effectsVolume"),
  -- well before the first chime a second in.
  local mixer
  ABManager.LoadBundle("audio/mixer.ab", function(ab)
    mixer = ab and ab:LoadAsset("Assets/Game/Res/Audio/demo.mixer.json")
    if not mixer then
      print_warn("demo: the mixer bundle could not be loaded")
      return
    end
    print_debug("demo: mixer", mixer.name, "groups " .. #mixer:FindMatchingGroups(""))
    for _, src in ipairs(sources) do src.outputAudioMixerGroup = mixer:FindMatchingGroups("Effects")[1] end
  end)
  local sounds = speaker:AddComponent(AudioSourceManager)
  UI.Timers.inst:Add(1, 1, function()
    sounds:Play("chime")
    local _, db = 0, 0
    if mixer then _, db = mixer:GetFloat("effectsVolume") end
    print_debug("demo: sound chime plays", tostring(sounds:isPlay("chime")),
      string.format("%.2f s at %.0f dB", sounds:GetTime("chime"), db))
  end)
  UI.Timers.inst:Add(2, 1, function() Sound.voice(speaker) end)
end

return Sound
