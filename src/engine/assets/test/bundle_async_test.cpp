/*
 * Loads bundles from files through the asynchronous calls and steps an engine until each request
 * is done. The file work may finish on the worker at any moment, but a request turns done, and
 * runs its callback, during a step on the main thread. Failures complete the same way, with a null
 * bundle and a log message.
 */
#include <gtest/gtest.h>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetWorker.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/test/assets_test_support.h"
#include "engine/test/core_test_support.h"

using namespace assetstest;
using engine::AssetBundle;
using engine::AssetType;

// The async load must finish on the main thread at a queue step, not on the worker.
TEST(AssetBundleAsyncThreaded, LoadCompletesThroughTheMainQueue) {
  UnloadAll cleanup;
  engine::Engine e;
  ScratchDir dir("async");
  engine::packfiles::write(dir.path / "a.ab",
                           bundleBytes("a.ab", {{"Assets/T/a.txt", AssetType::TextAsset, bytesOf("text a"), {}}}));
  auto req = AssetBundle::LoadFromFileAsync(dir.file("a.ab"));
  EXPECT_FALSE(req->isDone());
  const auto mainThread = std::this_thread::get_id();
  std::thread::id completedOn;
  // The callback records the thread it runs on, to be compared with the test's own thread later.
  req->onCompleted([&](engine::AsyncOperation&) { completedOn = std::this_thread::get_id(); });
  // Once the worker is idle, a request that is still not done can be waiting for nothing but a
  // frame.
  engine::AssetWorker::waitIdle();
  EXPECT_FALSE(req->isDone());  // only a frame delivers it
  ASSERT_TRUE(stepUntilDone(e, req));
  EXPECT_EQ(completedOn, mainThread);
  ASSERT_NE(req->assetBundle(), nullptr);

  auto assetReq = req->assetBundle()->LoadAssetAsync("Assets/T/a.txt");
  ASSERT_TRUE(stepUntilDone(e, assetReq));
  ASSERT_NE(assetReq->asset<engine::TextAsset>(), nullptr);
  EXPECT_EQ(assetReq->asset<engine::TextAsset>()->text(), "text a");
  // A later synchronous load must return the same object as the asynchronous one, not a second
  // copy.
  EXPECT_EQ(req->assetBundle()->LoadAsset("Assets/T/a.txt"), assetReq->asset());
}

// Failed async loads (missing, malformed, loaded twice) must complete with null and a line.
TEST(AssetBundleAsyncThreaded, FailuresCompleteWithNull) {
  UnloadAll cleanup;
  engine::Engine e;
  ScratchDir dir("asyncbad");
  // The text opens with a zip entry's signature, so a look at the first bytes alone would accept
  // it.
  dir.write("bad.ab", "PK\x03\x04 broken");
  engine::packfiles::write(dir.path / "ok.ab", bundleBytes("ok.ab", {}));
  coretest::QuietLog log;
  // All four requests are issued before the first step, so the second load of ok.ab starts while
  // the first is still pending. The first must win and the second report the bundle as already
  // loaded.
  auto first = AssetBundle::LoadFromFileAsync(dir.file("ok.ab"));
  auto twice = AssetBundle::LoadFromFileAsync(dir.file("ok.ab"));
  auto bad = AssetBundle::LoadFromFileAsync(dir.file("bad.ab"));
  auto missing = AssetBundle::LoadFromFileAsync(dir.file("none.ab"));
  for (auto& r : {first, twice, bad, missing}) ASSERT_TRUE(stepUntilDone(e, r));
  EXPECT_NE(first->assetBundle(), nullptr);
  EXPECT_EQ(twice->assetBundle(), nullptr);
  EXPECT_EQ(bad->assetBundle(), nullptr);
  EXPECT_EQ(missing->assetBundle(), nullptr);
  EXPECT_TRUE(log.has("bad.ab"));
  EXPECT_TRUE(log.has("none.ab"));
  EXPECT_TRUE(log.has("already loaded"));
}
