-- A small panel in the top left corner over the scenes (an emblem image and a title label) and
-- the statistics panel in the bottom left one.
-- It takes no touches, so taps reach the scene as before.
local Panel = {}

-- A 16 x 16 emblem: a gold diamond on a teal ground, made here so the demo ships no image.
local function emblem()
  local tex = Engine.Texture2D(16, 16, Engine.TextureFormat.RGBA32, false)
  for x = 0, 15 do
    for y = 0, 15 do
      local d = math.abs(x - 7.5) + math.abs(y - 7.5)
      tex:SetPixel(x, y, d < 6 and Engine.Color(0.95, 0.75, 0.2, 1) or Engine.Color(0.1, 0.5, 0.55, 1))
    end
  end
  tex.filterMode = Engine.FilterMode.Point
  tex:Apply()
  return tex
end

function Panel.show()
  local root = UI.GRoot.inst
  local back = UI.GGraph.New()
  back:DrawRect(430, 96, 2, Engine.Color(0.9, 0.9, 0.9, 1), Engine.Color(0.05, 0.08, 0.15, 0.8))
  back:SetXY(24, 24)
  local icon = UI.GLoader.New()
  Panel.texture = emblem()  -- the loader does not own it
  icon.texture = Panel.texture
  icon:SetSize(64, 64)
  icon:SetXY(40, 40)
  local title = UI.GTextField.New()
  title.text = "Vastmoor demo"
  title.fontSize = 34
  title.color = Engine.Color(1, 1, 1, 1)
  title:SetSize(280, 44)
  title:SetXY(120, 38)
  local sub = UI.GTextField.New()
  sub.text = "UI stage over the scene"
  sub.fontSize = 18
  sub.color = Engine.Color(0.7, 0.85, 1, 1)
  sub:SetSize(280, 24)
  sub:SetXY(122, 82)
  for _, o in ipairs({back, icon, title, sub}) do
    o.touchable = false
    root:AddChild(o)
  end
  Panel.objects = {back, icon, title, sub}
  -- The live statistics panel (frame rate, draws, UI counts, memory) in the bottom left corner,
  -- kept across the tour's scenes.
  local stats = Engine.GameObject("Stats")
  Engine.Object.DontDestroyOnLoad(stats)
  Panel.stats = stats:AddComponent(FPSable)
end

return Panel
