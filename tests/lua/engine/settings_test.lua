-- Screen, time, quality and render settings, stored preferences and built-in texts.

test.case("screen and time", function()
  test.truthy(Engine.Screen.width > 0 and Engine.Screen.height > 0)
  local t0, f0 = Engine.Time.time, Engine.Time.frameCount
  test.frames(3)
  test.eq(Engine.Time.frameCount, f0 + 3)
  test.near(Engine.Time.time - t0, 3 * Engine.Time.deltaTime, 1e-4)
end)

test.case("quality levels and render settings", function()
  local Q = Engine.QualitySettings
  local before = Q.GetQualityLevel()
  Q.SetQualityLevel(2)
  test.eq(Q.names[Q.GetQualityLevel() + 1], "Medium")
  test.eq(Q.pixelLightCount, 1)
  Q.pixelLightCount = 3
  test.eq(Q.pixelLightCount, 3)
  test.raises(function() Q.SetQualityLevel(99) end, "is not 0 to")
  Q.SetQualityLevel(before)
  Engine.RenderSettings.ambientLight = Engine.Color(0.1, 0.2, 0.3, 1)
  test.near(Engine.RenderSettings.ambientLight.b, 0.3, 1e-6)
end)

test.case("stored preferences", function()
  Engine.PlayerPrefs.SetInt("kinds_test_int", 42)
  Engine.PlayerPrefs.SetString("kinds_test_text", "hello")
  test.eq(Engine.PlayerPrefs.GetInt("kinds_test_int"), 42)
  test.eq(Engine.PlayerPrefs.GetString("kinds_test_text"), "hello")
  test.eq(Engine.PlayerPrefs.GetFloat("kinds_test_missing", 1.5), 1.5)
  Engine.PlayerPrefs.DeleteKey("kinds_test_int")
  test.truthy(not Engine.PlayerPrefs.HasKey("kinds_test_int"))
end)

test.case("built-in texts and the active scene", function()
  test.truthy(Engine.Resources.Load("Version") ~= nil)
  test.eq(Engine.Resources.Load("no such text"), nil)
  test.truthy(Engine.SceneManager.GetActiveScene() ~= nil)
end)
