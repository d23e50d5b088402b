-- The demo's files part: the update archive packed with the data is extracted into the
-- writable folder over frames (four entries in the first frame, five in each later one), and
-- a UI package comes from its two bundles and shows in the top right corner.
local Files = {}

local function log(...) print_debug("demo: " .. table.concat({...}, " ")) end

function Files.unzip()
  local zip = Engine.Application.streamingAssetsPath .. "/update.zip"
  local out = FileUtil.GetWritablePath() .. "/demo_update"
  local start = Engine.Time.frameCount
  local steps = 0
  FunctionUtil.UnZipFile(zip, out, function()
    local notes = FunctionUtil.ReadAllText(out .. "/notes.txt"):gsub("\n$", "")
    log("unzip complete after", steps, "entries,", tostring(FunctionUtil.DirectoryExists(out .. "/data/more")), notes)
  end, function(share)
    steps = steps + 1
    log("unzip progress", steps, "frame +" .. (Engine.Time.frameCount - start), string.format("%.2f", share))
  end)
end

function Files.openPackage()
  FunctionUtil.AddPackage("Demo", "UI/", function(name)
    local badge = UI.UIPackage.CreateObject(name, "Badge")
    badge.touchable = false
    badge:SetXY(UI.GRoot.inst.width - badge.width - 24, 24)
    UI.GRoot.inst:AddChild(badge)
    Files.badge = badge
    log("ui package", name, "item", badge.name, badge.numChildren, "children")
  end)
end

function Files.start()
  Files.unzip()
  Files.openPackage()
end

return Files
