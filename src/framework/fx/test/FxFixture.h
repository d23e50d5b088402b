#pragma once
// Render fixture for the effects: images built from pixels and a Lua state with the whole API.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/render/test/RenderTestSupport.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/test_support/LuaChunks.h"
#include "luabind/Log.h"
#include "luabind/State.h"

namespace vastmoor::testing {

class FxTest : public rendertest::RenderTest, protected LuaChunks {
 protected:
  FxTest() : LuaChunks(lua) {
    OpenLuaApi(lua);
    luabind::setErrorLogger([this](std::string_view m) { luaErrors.emplace_back(m); });
  }
  ~FxTest() override { luabind::setErrorLogger(nullptr); }

  // A w x h render texture, black but for the columns `white` (x from the left).
  engine::RenderTexture* columns(int w, int h, const std::vector<int>& white) {
    engine::Texture2D img(w, h, engine::render::TextureFormat::RGBA8, false);
    img.setFilterMode(engine::render::FilterMode::Point);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) img.SetPixel(x, y, engine::Color::black());
    for (int x : white)
      for (int y = 0; y < h; ++y) img.SetPixel(x, y, engine::Color::white());
    img.Apply();
    auto* rt = target(w, h, 0);
    engine::render::RenderSystem::instance().blit(&img, rt);
    return rt;
  }
  // Red of each column on the middle row.
  std::vector<int> redRow(engine::RenderTexture* rt) {
    auto px = rendertest::readBack(rt);
    std::vector<int> out;
    for (int x = 0; x < px.width; ++x) out.push_back(rendertest::at(px, x, px.height / 2).r);
    return out;
  }

  luabind::State lua;
  std::vector<std::string> luaErrors;
};

}  // namespace vastmoor::testing
