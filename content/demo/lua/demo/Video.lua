-- A looping background film on a backdrop over the single-battle map: PlayBGVideo plays
-- "video/demo.mp4" (made with ffmpeg when the demo is packed) and, after its warm-up, puts the
-- film in place of the backdrop's own picture; a UI loader in the bottom right corner shows
-- whatever the backdrop shows.
local Video = {}

local function log(...)
  local parts = {}
  for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
  print_debug("demo: video " .. table.concat(parts, " "))
end

-- The backdrop's own picture: a dark blue card, shown until the film takes over.
local function poster()
  local tex = Engine.Texture2D(8, 8, Engine.TextureFormat.RGBA32, false)
  for x = 0, 7 do
    for y = 0, 7 do tex:SetPixel(x, y, Engine.Color(0.1, 0.15, 0.35, 1)) end
  end
  tex:Apply()
  return tex
end

function Video.start()
  if Video.backdrop then return end
  local go = Engine.GameObject.New("VideoBackdrop")
  go:SetActive(false)
  go:AddComponent(Engine.MeshFilter).sharedMesh = Engine.Mesh.Builtin("Quad")
  Video.picture = poster()
  local mat = Engine.Material.New("Unlit/Texture")
  mat.mainTexture = Video.picture
  local renderer = go:AddComponent(Engine.MeshRenderer)
  renderer.sharedMaterial = mat
  renderer.enabled = false  -- the loader below shows it
  local bg = go:AddComponent(PlayBGVideo)
  bg.videoName = "demo.mp4"
  bg.rtWidth, bg.rtHeight = 160, 90
  bg.waitTime = 0.5
  local loops = 0
  bg.callBack = function(player)
    loops = loops + 1
    log("loops", loops, "at frame", player.frame)
  end
  go:SetActive(true)
  bg.mVideoPlayer:AddPrepareCompleted(function(p)
    log("prepared", p.frameCount, "frames", p.frameRate, "fps", p.width .. "x" .. p.height)
  end)
  Video.backdrop, Video.material = bg, mat

  local root = UI.GRoot.inst
  local frame = UI.GGraph.New()
  frame:DrawRect(336, 196, 2, Engine.Color(0.9, 0.9, 0.9, 1), Engine.Color(0, 0, 0, 1))
  frame:SetXY(root.width - 360, root.height - 220)
  local view = UI.GLoader.New()
  view:SetSize(320, 180)
  view:SetXY(root.width - 352, root.height - 212)
  for _, o in ipairs({frame, view}) do
    o.touchable = false
    root:AddChild(o)
  end
  local showing
  Video.timer = UI.Timers.inst:AddUpdate(function()
    local tex = mat.mainTexture
    if tex ~= showing then
      showing = tex
      view.texture = tex
      if tex ~= Video.picture then log("film shown after the warm-up", tex.width .. "x" .. tex.height) end
    end
  end)
end

return Video
