-- Cameras, lights, meshes, materials, textures and render textures as game code draws with them.
local V3, V2, C = Engine.Vector3, Engine.Vector2, Engine.Color

local function quad(name, layer, pos, color)
  local go = Engine.GameObject(name)
  go.layer = layer
  go.transform.position = pos
  go.transform.localScale = V3(3, 3, 1)
  go:AddComponent(Engine.MeshFilter).sharedMesh = Engine.Mesh.Builtin("Quad")
  local r = go:AddComponent(Engine.MeshRenderer)
  local mat = Engine.Material(Engine.Shader.Find("Unlit/Color"))
  mat:SetColor("_Color", color)
  r.sharedMaterial = mat
  return r, mat
end

local function camera(name, rt, mask, at)
  local cam = Engine.GameObject(name):AddComponent(Engine.Camera)
  cam.transform.position = at
  cam.clearFlags = Engine.CameraClearFlags.SolidColor
  cam.backgroundColor = C(0, 0, 1, 1)
  cam.cullingMask = mask
  cam.targetTexture = rt
  return cam
end

local function readBack(rt)
  Engine.RenderTexture.active = rt
  local tex = Engine.Texture2D(rt.width, rt.height, Engine.TextureFormat.RGB24, false)
  tex:ReadPixels(Engine.Rect(0, 0, rt.width, rt.height), 0, 0)
  tex:Apply()
  Engine.RenderTexture.active = nil
  return tex
end

test.case("a camera converts between world, viewport and screen points", function()
  local cam = Engine.GameObject("kinds_ortho"):AddComponent(Engine.Camera)
  cam.orthographic = true
  cam.orthographicSize = 10
  cam.transform.position = V3(0, 0, -10)
  cam.aspect = 2
  test.eq(cam.aspect, 2)
  local vp = cam:WorldToViewportPoint(V3(0, 10, 0))
  test.near(vp.x, 0.5, 1e-5)
  test.near(vp.y, 1, 1e-5)
  test.near(vp.z, 10, 1e-4)
  local back = cam:ViewportToWorldPoint(V3(1, 0.5, 10))
  test.near(back.x, 20, 1e-3)
  test.near(back.y, 0, 1e-3)
  local sp = cam:ViewportToScreenPoint(V3(0.5, 0.5, 0))
  test.near(sp.x, cam.pixelWidth / 2, 1e-3)
  test.eq(cam:ScreenToViewportPoint(sp), V3(0.5, 0.5, 0))
  local ray = cam:ViewportPointToRay(V3(0.5, 0.5, 0))
  test.eq(ray.direction, V3(0, 0, 1))
  test.eq(cam.cullingMask, -1)
  cam.cullingMask = Engine.LayerMask.GetMask("World", "City")
  test.eq(cam.cullingMask, 768)
  test.truthy(cam.projectionMatrix ~= nil and cam.worldToCameraMatrix:MultiplyPoint(V3(0, 0, 0)).z ~= 0)
  cam.enabled = false
end)

test.case("lights, meshes, shaders and materials keep their values", function()
  local light = Engine.GameObject("kinds_sun"):AddComponent(Engine.Light)
  light.type = Engine.LightType.Point
  light.color = C(1, 0.5, 0, 1)
  light.intensity = 2
  light.range = 7
  test.eq(light.type, Engine.LightType.Point)
  test.eq(light.color, C(1, 0.5, 0, 1))
  test.near(light.range, 7, 1e-6)
  test.near(light.spotAngle, 30, 1e-6)
  light.type = Engine.LightType.Spot
  light.spotAngle = 45
  test.eq(light.type, Engine.LightType.Spot)
  test.near(light.spotAngle, 45, 1e-6)
  local cube = Engine.Mesh.Builtin("Cube")
  test.truthy(cube.vertexCount >= 8, tostring(cube.vertexCount))
  test.eq(cube.bounds.size, V3(1, 1, 1))
  test.eq(Engine.Mesh.Builtin("Teapot"), nil)
  test.eq(Engine.Shader.PropertyToID("_Color"), Engine.Shader.PropertyToID("_Color"))
  test.truthy(Engine.Shader.PropertyToID("_Color") ~= Engine.Shader.PropertyToID("_MainTex"))
  local shader = Engine.Shader.Find("Unlit/Color")
  test.truthy(shader.isSupported)
  local mat = Engine.Material(shader)
  mat:SetColor(Engine.Shader.PropertyToID("_Color"), C(0, 1, 0, 1))
  test.eq(mat.color, C(0, 1, 0, 1))
  test.truthy(mat:HasProperty("_Color"))
  local copy = Engine.Material(mat)
  test.eq(copy:GetColor("_Color"), C(0, 1, 0, 1))
  test.eq(copy.shader, shader)
  test.raises(function() mat:SetFloat({}, 1) end, "a property is named by a string or an id")
  local block = Engine.MaterialPropertyBlock()
  test.truthy(block.isEmpty)
  block:SetFloat("_Cutoff", 0.25)
  test.near(block:GetFloat("_Cutoff"), 0.25, 1e-6)
  test.truthy(not block.isEmpty)
  block:Clear()
  test.truthy(block.isEmpty)
end)

test.case("texture pixels, render textures and their bad sizes", function()
  local tex = Engine.Texture2D(4, 2, Engine.TextureFormat.RGBA32, false)
  test.eq(tex.width, 4)
  test.eq(tex.height, 2)
  tex:SetPixel(3, 1, C(1, 0, 0, 1))
  tex:Apply()
  test.eq(tex:GetPixel(3, 1), C(1, 0, 0, 1))
  test.eq(tex:GetPixel(9, 9), C(1, 0, 0, 1))  -- clamped to the image
  local rt = Engine.RenderTexture(16, 8, 24)
  test.eq(rt.width, 16)
  test.eq(rt.depth, 24)
  test.raises(function() Engine.RenderTexture(0, 16) end, "RenderTexture: size 0 x 16 is outside")
  test.eq(Engine.RenderTexture.GetTemporary(0, 0), nil)
  local t = Engine.RenderTexture.GetTemporary(8, 8)
  test.eq(t.width, 8)
  Engine.RenderTexture.ReleaseTemporary(t)
end)

test.case("a camera draws only its layers into a render texture that reads back", function()
  local rt = Engine.RenderTexture(32, 32, 24)
  local cam = camera("kinds_rtcam", rt, 256, V3(500, 0, -10))
  local renderer = quad("kinds_red", 8, V3(500, 0, 0), C(1, 0, 0, 1))
  quad("kinds_hidden", 0, V3(500, 0, -2), C(1, 1, 0, 1))  -- nearer, but on a layer the camera skips
  test.frames(2)
  local tex = readBack(rt)
  test.eq(tex:GetPixel(16, 16), C(1, 0, 0, 1))
  test.eq(tex:GetPixel(1, 1), C(0, 0, 1, 1))
  test.truthy(renderer.isVisible)
  test.truthy(Engine.Graphics.drawCalls >= 1 and Engine.Graphics.objects >= 1 and Engine.Graphics.triangles >= 2)
  local block = Engine.MaterialPropertyBlock()
  block:SetColor("_Color", C(0, 1, 0, 1))
  renderer:SetPropertyBlock(block)
  test.truthy(renderer:HasPropertyBlock())
  test.frames(2)
  test.eq(readBack(rt):GetPixel(16, 16), C(0, 1, 0, 1))
  test.eq(renderer.sharedMaterial:GetColor("_Color"), C(1, 0, 0, 1))  -- the shared material is untouched
  cam.cullingMask = 0
  test.frames(2)
  test.eq(readBack(rt):GetPixel(16, 16), C(0, 0, 1, 1))
  cam.enabled = false
end)

test.case("an image effect in Lua sees each frame, and one that raises lets the image through", function()
  local rt = Engine.RenderTexture(16, 16, 24)
  local cam = camera("kinds_fxcam", rt, 512, V3(600, 0, -10))
  quad("kinds_fxquad", 9, V3(600, 0, 0), C(1, 0, 0, 1))
  local effect = cam.gameObject:AddComponent(Engine.LuaImageEffect)
  local calls, tint = 0, Engine.Material(Engine.Shader.Find("Unlit/Color"))
  tint:SetColor("_Color", C(0, 1, 0, 1))
  effect.onRenderImage = function(src, dst)
    calls = calls + 1
    Engine.Graphics.Blit(src, dst)
  end
  test.frames(3)
  test.truthy(calls >= 2, "calls " .. calls)
  test.eq(readBack(rt):GetPixel(8, 8), C(1, 0, 0, 1))
  effect.onRenderImage = function() error("effect failed") end
  test.frames(2)
  test.eq(readBack(rt):GetPixel(8, 8), C(1, 0, 0, 1))
  cam.enabled = false
end)

test.case("lines, sprites and sprite renderers", function()
  local line = Engine.GameObject("kinds_line"):AddComponent(Engine.LineRenderer)
  line.positionCount = 3
  line:SetPosition(2, V3(1, 2, 3))
  line:SetPosition(7, V3(9, 9, 9))  -- out of range: ignored
  test.eq(line:GetPosition(2), V3(1, 2, 3))
  test.eq(#line:GetPositions(), 3)
  line:SetPositions({V3(0, 0, 0), V3(1, 0, 0)})
  test.eq(line.positionCount, 2)
  line.startWidth = 0.1
  test.near(line.startWidth, 0.1, 1e-6)
  test.truthy(line.useWorldSpace)
  local tex = Engine.Texture2D(64, 32, Engine.TextureFormat.RGBA32, false)
  local sprite = Engine.Sprite.Create(tex, Engine.Rect(0, 0, 32, 32), V2(0.5, 0.5), 100)
  test.eq(sprite.texture, tex)
  test.eq(sprite.rect, Engine.Rect(0, 0, 32, 32))
  test.eq(sprite.pivot, V2(0.5, 0.5))
  test.eq(sprite.pixelsPerUnit, 100)
  local sr = Engine.GameObject("kinds_sprite"):AddComponent(Engine.SpriteRenderer)
  sr.sprite = sprite
  sr.color = C(1, 1, 1, 0.5)
  sr.flipX = true
  test.eq(sr.sprite, sprite)
  test.truthy(sr.flipX and not sr.flipY)
  test.near(sr.bounds.size.x, 0.32, 1e-4)
  test.raises(function() sr.sprite = 5 end, "Sprite")
end)
