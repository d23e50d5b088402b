// Guards the background film and FunctionUtil.PlayVideo: the picture swapped for the film only
// after waitTime (and never when disabled before), the loop callback at every loop, a fresh render
// texture on each enable, a film that does not decode leaving the picture, and the Lua surfaces of
// VideoPlayer, PlayBGVideo and PlayVideo driven through the client's export.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/GameObject.h"
#include "engine/assets/Material.h"
#include "engine/assets/Texture2D.h"
#include "engine/render/Components.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/video/FfmpegLibrary.h"
#include "engine/video/VideoPlayer.h"
#include "engine/video/test/VideoClips.h"
#include "framework/boot/TaskProxy.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/luaapi/FunctionUtilVideo.h"
#include "framework/luaapi/test/ToolboxFixture.h"
#include "framework/media/PlayBGVideo.h"
#include "framework/test_support/LogCapture.h"

namespace vastmoor::testing {
namespace {

using engine::video::VideoPlayer;
using ::testing::HasSubstr;

class VideoMediaThreaded : public ToolboxTest {
 protected:
  VideoMediaThreaded() {
    TaskProxy::ResetForTests();
    FunctionUtil::IsUseAB = true;
    clip = videotest::countingClip(5);
    FileUtil::_cachePath["video/count.mp4"] = clip;
    const auto noise = videotest::clipDir() / "noise_bg.mp4";
    std::ofstream(noise) << std::string(3000, '\x41');
    FileUtil::_cachePath["video/noise.mp4"] = noise.string();
    picture = engine::keepUntilDestroyed(std::make_unique<engine::Texture2D>(4, 4));
    material = engine::keepUntilDestroyed(std::make_unique<engine::Material>(engine::Shader::Find("Unlit/Texture")));
    material->SetTexture("_MainTex", picture);
  }
  ~VideoMediaThreaded() override {
    FileUtil::_cachePath.clear();
    TaskProxy::ResetForTests();
  }

  // A backdrop whose film is `name`, enabled once its fields are set.
  PlayBGVideo* backdrop(const std::string& name, float waitTime = 0.2f) {
    auto* go = engine::GameObject::Create("backdrop");
    go->SetActive(false);
    go->AddComponent<engine::MeshFilter>()->setSharedMesh(engine::Mesh::builtin("Quad"));
    go->AddComponent<engine::MeshRenderer>()->setSharedMaterial(material);
    auto* bg = go->AddComponent<PlayBGVideo>();
    bg->videoName = name;
    bg->waitTime = waitTime;
    bg->rtWidth = 32;
    bg->rtHeight = 16;
    bg->callBack = [this](VideoPlayer*) { ++loops; };
    go->SetActive(true);
    return bg;
  }
  engine::Texture* shown() const { return material->GetTexture("_MainTex"); }
  void steps(int n) {
    for (int i = 0; i < n; ++i) engine.step();
  }

  std::string clip;
  engine::Texture2D* picture = nullptr;
  engine::Material* material = nullptr;
  int loops = 0;
};

// Fault: the film shown before waitTime, not from its first picture, or the loop callback missing loops.
TEST_F(VideoMediaThreaded, BackdropShowsTheFilmAfterWaitTimeAndCallsBackAtEveryLoop) {
  ASSERT_FALSE(clip.empty());
  auto* bg = backdrop("count.mp4", 0.2f);
  ASSERT_TRUE(bg->mVideoPlayer);
  EXPECT_EQ(bg->path, clip);
  auto* vp = bg->mVideoPlayer.get();
  EXPECT_TRUE(vp->isLooping);
  EXPECT_FALSE(vp->playOnAwake);
  steps(1);  // prepared: playing, the picture still shown
  ASSERT_TRUE(vp->isPrepared());
  EXPECT_TRUE(vp->isPlaying());
  ASSERT_TRUE(bg->rt);
  EXPECT_EQ(bg->rt->width(), 32);
  EXPECT_EQ(bg->rt->height(), 16);
  EXPECT_EQ(vp->targetTexture(), bg->rt.get());
  int framesToSwap = 0;
  while (shown() == picture && framesToSwap < 30) {
    steps(1);
    ++framesToSwap;
  }
  // 0.2 s at 30 frames a second; the swap seeks to picture 1.
  EXPECT_EQ(framesToSwap, 6);
  EXPECT_EQ(shown(), bg->rt.get());
  EXPECT_EQ(vp->frame(), 1);
  const int loopsBefore = loops;
  steps(45);  // three loops of 0.5 s
  EXPECT_EQ(loops - loopsBefore, 3);
  EXPECT_EQ(shown(), bg->rt.get());
}

// Fault: disabling before waitTime letting the film show later, or keeping the render texture.
TEST_F(VideoMediaThreaded, DisablingBeforeWaitTimeNeverShowsTheFilm) {
  ASSERT_FALSE(clip.empty());
  auto* bg = backdrop("count.mp4", 0.2f);
  steps(2);
  ASSERT_TRUE(bg->rt);
  engine::Ref<engine::RenderTexture> rt = bg->rt;
  bg->setEnabled(false);
  EXPECT_EQ(shown(), picture);
  EXPECT_FALSE(bg->rt);
  EXPECT_FALSE(bg->mVideoPlayer->isPlaying());
  EXPECT_FALSE(bg->mVideoPlayer->targetTexture());
  steps(20);
  EXPECT_EQ(shown(), picture);
  EXPECT_FALSE(rt) << "the render texture is released";
}

// Fault: enabling again reusing an old render texture or an old size.
TEST_F(VideoMediaThreaded, EnablingAgainMakesAFreshRenderTextureOfTheCurrentSize) {
  ASSERT_FALSE(clip.empty());
  auto* bg = backdrop("count.mp4", 0.1f);
  steps(8);
  ASSERT_EQ(shown(), bg->rt.get());
  engine::Ref<engine::RenderTexture> first = bg->rt;
  bg->setEnabled(false);
  bg->rtWidth = 24;
  bg->rtHeight = 12;
  bg->setEnabled(true);
  steps(1);
  ASSERT_TRUE(bg->rt);
  EXPECT_NE(bg->rt.get(), first.get());
  EXPECT_EQ(bg->rt->width(), 24);
  EXPECT_EQ(bg->rt->height(), 12);
  steps(5);
  EXPECT_EQ(shown(), bg->rt.get());
}

// Fault: a film that does not decode swapping the picture out or failing silently.
TEST_F(VideoMediaThreaded, AFilmThatDoesNotDecodeLogsAndThePictureStays) {
  LogCapture cap;
  auto* bg = backdrop("noise.mp4");
  steps(10);
  EXPECT_EQ(cap.count("[VideoPlayer] Play Movie Error: cannot open"), 1u);
  EXPECT_EQ(shown(), picture);
  EXPECT_FALSE(bg->rt);
  EXPECT_FALSE(bg->mVideoPlayer->isPrepared());
}

// Fault: PlayVideo's early returns out of order (the callback must be added before the empty-name check).
TEST_F(VideoMediaThreaded, PlayVideoChecksInOrder) {
  GameDebug::DEBUG = true;
  auto* vp = engine::GameObject::Create("v")->AddComponent<VideoPlayer>();
  struct Case {
    const char* name;
    bool player;
    bool callback;
    const char* logs;
    std::size_t loopListeners;
  } cases[] = {
      {"count.mp4", false, true, "VideoPlayer instance is null.", 0},
      {"", true, true, "<<<videoName can't be empty !", 1},
      {"", true, false, "<<<videoName can't be empty !", 1},
  };
  for (const auto& c : cases) {
    LogCapture cap;
    FunctionUtilVideo::PlayVideo(c.name, c.player ? vp : nullptr,
                                 c.callback ? FunctionUtilVideo::PlayerCallback([](VideoPlayer*) {}) : nullptr,
                                 "video/");
    EXPECT_THAT(cap.texts(), ::testing::ElementsAre(HasSubstr(c.logs))) << c.logs;
    EXPECT_EQ(vp->loopPointReached.size(), c.loopListeners) << c.name;
  }
  EXPECT_FALSE(vp->isPrepared());
}

// Fault: PlayVideo from Lua not preparing, not playing, or its callback not called at each loop.
TEST_F(VideoMediaThreaded, PlayVideoFromLuaPlaysAndCallsBackAtEveryLoop) {
  ASSERT_FALSE(clip.empty());
  GameDebug::DEBUG = true;
  LogCapture cap;
  run(R"(
    local go = Engine.GameObject.New("film")
    player = go:AddComponent(Engine.VideoPlayer)
    player.isLooping = true
    loops = 0
    FunctionUtil.PlayVideo("count.mp4", player, function(p) loops = loops + 1; assert(p == player) end, "video/")
    FunctionUtil.PlayVideo("", player, function() loops = loops + 100 end)
    FunctionUtil.PlayVideo("count.mp4", nil, nil, "video/")
  )");
  steps(3);
  EXPECT_TRUE(check("player.isPrepared and player.isPlaying"));
  EXPECT_EQ(cap.count("]DelayPlayVideo.urlPath = " + clip), 1u) << ::testing::PrintToString(cap.texts());
  EXPECT_EQ(cap.count("]VideoPlayer instance is null."), 1u);
  steps(30);
  // Two loops of 0.5 s; the empty-name call's callback counts too.
  EXPECT_EQ(eval<int>("return loops"), 202);
  EXPECT_TRUE(luaErrors.empty()) << luaErrors.front();
}

// Fault: a client without FFmpeg crashing on PlayVideo, or logging the film's error without what is missing.
TEST_F(VideoMediaThreaded, PlayVideoFromLuaWithoutFfmpegLogsWhatIsMissing) {
  ASSERT_FALSE(clip.empty());
  struct BackToFfmpeg {
    ~BackToFfmpeg() { engine::video::useFfmpegFiles({}); }
  } restore;
  engine::video::useFfmpegFiles({"libavformat-vastmoor-absent.so.59"});
  LogCapture cap;
  run(R"(
    player = Engine.GameObject.New("film"):AddComponent(Engine.VideoPlayer)
    errors = {}
    player:AddErrorReceived(function(p, m) errors[#errors + 1] = m; error("error handler boom") end)
    FunctionUtil.PlayVideo("count.mp4", player, function() end, "video/")
  )");
  steps(3);
  EXPECT_EQ(cap.count("[VideoPlayer] Play Movie Error: FFmpeg is not available: libavformat-vastmoor-absent.so.59"),
            1u)
      << ::testing::PrintToString(cap.texts());
  EXPECT_TRUE(check("#errors == 1 and errors[1]:find('libavformat-vastmoor-absent.so.59', 1, true) ~= nil"));
  EXPECT_TRUE(check("not player.isPrepared and not player.isPlaying"));
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("error handler boom"));
}

// Fault: the player's Lua events not reaching the scripts, or a raising callback stopping the film.
TEST_F(VideoMediaThreaded, VideoPlayerFromLuaWithCallbacks) {
  ASSERT_FALSE(clip.empty());
  run(R"(
    local go = Engine.GameObject.New("film")
    player = go:AddComponent(Engine.VideoPlayer)
    assert(player.playOnAwake == false and player.isPrepared == false and player.frame == -1)
    player.url = ")" +
      clip + R"("
    player.isLooping = true
    player.renderMode = Engine.VideoRenderMode.APIOnly
    prepared, loops, errors = nil, 0, {}
    player:AddPrepareCompleted(function(p) prepared = { p.frameCount, p.frameRate, p.length, p.width, p.height } end)
    player:AddLoopPointReached(function(p) loops = loops + 1; error("loop " .. loops) end)
    player:AddErrorReceived(function(p, m) errors[#errors + 1] = m end)
    player:Prepare()
  )");
  steps(1);
  EXPECT_TRUE(check(
      "prepared[1] == 5 and prepared[2] == 10 and prepared[3] == 0.5 and prepared[4] == 32 and prepared[5] == 16"));
  EXPECT_TRUE(check("not player.isPlaying and player.frame == 0"));
  run("player:Play()");
  steps(31);
  EXPECT_EQ(eval<int>("return loops"), 2);
  ASSERT_EQ(luaErrors.size(), 2u);
  EXPECT_THAT(luaErrors[0], HasSubstr("loop 1"));
  EXPECT_TRUE(check("player.isPlaying and player.frame == 0"));
  run("player.frame = 3");
  EXPECT_TRUE(check("player.frame == 3 and player.texture.width == 32"));
  run(R"(
    other = Engine.GameObject.New("bad"):AddComponent(Engine.VideoPlayer)
    other:AddErrorReceived(function(p, m) errors[#errors + 1] = m end)
    other.url = "/no/such/film.mp4"
    other:Play()
  )");
  steps(2);
  EXPECT_TRUE(check("#errors == 1 and errors[1]:find('cannot read', 1, true) ~= nil"));
  EXPECT_TRUE(check("not other.isPrepared"));
}

// Fault: PlayBGVideo's fields not reachable from Lua.
TEST_F(VideoMediaThreaded, PlayBGVideoFromLua) {
  ASSERT_FALSE(clip.empty());
  run(R"(
    local go = Engine.GameObject.New("bg")
    go:SetActive(false)
    bg = go:AddComponent(PlayBGVideo)
    assert(bg.waitTime > 0.19 and bg.waitTime < 0.21 and bg.rtWidth == 1280 and bg.rtHeight == 720)
    bg.videoName = "count.mp4"
    bg.rtWidth, bg.rtHeight = 16, 8
    looped = 0
    bg.callBack = function(p) looped = looped + 1 end
    go:SetActive(true)
  )");
  steps(20);
  EXPECT_TRUE(check("bg.path:find('count', 1, true) ~= nil and bg.rt.width == 16 and bg.mVideoPlayer.isPlaying"));
  EXPECT_EQ(eval<int>("return looped"), 1);
}

// Fault: the web view hooks not reaching the view's events, or a raising page callback breaking the view.
TEST_F(VideoMediaThreaded, WebViewHooksFromLua) {
  const auto page = videotest::clipDir() / "page.html";
  std::ofstream(page) << "<p>hi</p>";
  run(R"(
    view = Engine.GameObject.New("web"):AddComponent(Engine.WebViewObject)
    started, finished = {}, nil
    FunctionUtil.SetWebViewOnPageStarted(view, function(url) started[#started + 1] = url end)
    FunctionUtil.SetWebViewOnPageStarted(view, function(url) error("page boom") end)
    view:AddOnPageFinished(function(status, url) finished = status end)
    FunctionUtil.SetWebViewOnShouldClose(view, false)
    view:Show()
    assert(view:RequestClose() == false and view.isVisible)
    FunctionUtil.SetWebViewOnShouldClose(view, true)
    view:Load("file://)" +
      page.string() + R"(")
  )");
  for (int i = 0; i < 500 && !check("finished ~= nil"); ++i) {
    engine.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(check("finished == 200 and #started == 1 and view.pageText == '<p>hi</p>'"));
  EXPECT_TRUE(check("started[1] == 'file://" + page.string() + "'"));
  ASSERT_EQ(luaErrors.size(), 1u);
  EXPECT_THAT(luaErrors[0], HasSubstr("page boom"));
  EXPECT_TRUE(check("view:RequestClose() == true and not view.isVisible"));
}

}  // namespace
}  // namespace vastmoor::testing
