#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <optional>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/BundleWriter.h"
#include "engine/assets/Texture2D.h"
#include "framework/net/test/webrequest_test_support.h"
#include "framework/test_support/LogCapture.h"

namespace vastmoor::webtest {
namespace {

using WebRequestKindsThreaded = WebRequestFixture;

std::string pngBytes(int w, int h) {
  std::vector<unsigned char> rgba(static_cast<size_t>(w * h * 4));
  // Red counts the pixels and alpha is full; green and blue keep the vector's zero fill. A 7 by 5
  // image gets red values 0 to 34.
  for (int i = 0; i < w * h; ++i)
    rgba[static_cast<size_t>(i * 4)] = static_cast<unsigned char>(i), rgba[i * 4 + 3] = 255;
  std::string out;
  // The lambda captures nothing, so it converts to the plain function pointer stb takes; the
  // string travels as the context pointer. The last argument is the row stride in bytes, 28 for a
  // width of 7.
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

// The asset record and the stored entry are joined by the name "e/0", so the two must stay equal.
// The tests ask the loaded bundle for the asset name, "Assets/note.txt".
std::string bundleBytes() {
  engine::BundleToc toc;
  toc.name = "fetched";
  toc.assets.push_back({"Assets/note.txt", engine::AssetType::TextAsset, "e/0", {}});
  engine::BundleWriter w(toc);
  w.addEntry("e/0", {'h', 'i'});
  engine::Bytes b = w.toBytes();
  return std::string(b.begin(), b.end());
}

// Guards: each kind reaches the server as asked and answers its success callback once, on the main thread.
TEST_F(WebRequestKindsThreaded, KindsAnswerOnTheMainThread) {
  peers->root.write("tex.png", pngBytes(7, 5));
  peers->root.write("fetched.ab", bundleBytes());
  const std::string jarTexture = "jar:file:///app.apk!/assets/res/texture/t.png";
  // Answers for this one path until the test ends. Its 3x2 size differs from the 7x5 of tex.png,
  // so a mix-up of the two sources would show in the result.
  PackageEntry package(jarTexture, pngBytes(3, 2));
  const std::string echo = peers->mini.url("/echo");
  std::vector<std::string> answers;
  int offThread = 0;
  // Successes and failures land in the same list, so an unexpected failure shows up as "fail ..."
  // in the comparison with the expected text.
  auto note = [&](std::string text) {
    if (std::this_thread::get_id() != mainThread) ++offThread;
    answers.push_back(std::move(text));
  };
  auto text = [&](const std::string& t) { note(t); };
  auto fail = [&](const std::string& e) { note("fail " + e); };
  engine::WebForm form;
  // The space in the name shows the form encoding: the server must see "a+b=c".
  form.addField("a b", "c");
  const engine::Bytes putBytes{'p', 0, 'q'};

  struct Case {
    const char* what;
    // A factory instead of a finished task, so each request is created when its turn comes. The
    // lambdas capture the locals above by reference and must run within this test.
    std::function<engine::Task()> task;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"Get", [&] { return web->Get_(peers->nginx.url("/data.bin"), text, fail); }, peers->data},
      {"GetBytes",
       [&] {
         return web->GetBytes_(
             peers->nginx.url("/data.bin"), [&](const engine::Bytes& b) { note(std::string(b.begin(), b.end())); },
             fail);
       },
       peers->data},
      {"GetTexture",
       [&] {
         return web->GetTexture_(peers->nginx.url("/tex.png"), [&](engine::Texture2D* t) {
           note(t ? std::to_string(t->width()) + "x" + std::to_string(t->height()) : "null");
         });
       },
       "7x5"},
      {"GetAssetBundle",
       [&] {
         return web->GetAssetBundle_(peers->nginx.url("/fetched.ab"), [&](engine::AssetBundle* b) {
           note(b && b->Contains("Assets/note.txt") ? "bundle" : "no bundle");
           // Released before the plain path case further down opens the same bundle file again.
           if (b) b->Unload(true);
         });
       },
       "bundle"},
      // What the texture loader and the sound loader pass: "file://" + path, a "jar:" path, a plain path.
      {"Get file://", [&] { return web->Get_(peers->fileUrl("data.bin"), text, fail); }, peers->data},
      {"GetTexture file://",
       [&] {
         return web->GetTexture_(peers->fileUrl("tex.png"), [&](engine::Texture2D* t) {
           note(t ? std::to_string(t->width()) + "x" + std::to_string(t->height()) : "null");
         });
       },
       "7x5"},
      {"GetTexture jar:",
       [&] {
         return web->GetTexture_(jarTexture, [&](engine::Texture2D* t) {
           note(t ? std::to_string(t->width()) + "x" + std::to_string(t->height()) : "null");
         });
       },
       "3x2"},
      {"GetAssetBundle plain path",
       [&] {
         return web->GetAssetBundle_(peers->root.file("fetched.ab"), [&](engine::AssetBundle* b) {
           note(b && b->Contains("Assets/note.txt") ? "bundle" : "no bundle");
           if (b) b->Unload(true);
         });
       },
       "bundle"},
      {"Post", [&] { return web->Post_(echo, form, text, fail); },
       "POST|application/x-www-form-urlencoded|<none>|a+b=c"},
      // Four heads are two headers; the fifth has no partner and is dropped.
      {"PostWithHead",
       [&] {
         // /echo answers method, Content-Type, X-Custom and body joined by "|", so the expected
         // text shows where each pair ended up.
         return web->PostWithHead_(echo, {"Content-Type", "application/json", "X-Custom", "7", "X-Dangling"}, "{}",
                                   text, fail);
       },
       "POST|application/json|7|{}"},
      {"PostWithHead without type", [&] { return web->PostWithHead_(echo, {}, "raw", text, fail); },
       "POST|<none>|<none>|raw"},
      {"PutWithHead",
       [&] {
         // The success callback takes no argument, so a fixed word stands for the call.
         return web->PutWithHead_(
             echo, {"X-Custom", "put"}, putBytes, [&] { note("put done"); }, fail);
       },
       "put done"},
      {"UploadByPut",
       [&] {
         return web->UploadByPut_(
             echo, putBytes, [&](bool ok) { note(ok ? "true" : "false"); }, "");
       },
       "true"},
  };
  for (auto& c : cases) {
    // Cleared for each case, so that the count below belongs to this request alone.
    answers.clear();
    // Stops the test on a timeout: the unfinished task could still add its answer to the next
    // case's list.
    ASSERT_TRUE(run(c.task())) << c.what;
    ASSERT_EQ(answers.size(), 1u) << c.what;
    EXPECT_EQ(answers[0], c.expected) << c.what;
  }
  EXPECT_EQ(offThread, 0);
}

// Guards: the plain forms start their task on the helper itself and run to their callbacks.
TEST_F(WebRequestKindsThreaded, PlainFormsRunOnTheHelper) {
  // Empty until the callback runs. The wait below asks whether put has a value, not whether it is
  // true, so a failed upload ends the wait and is caught by the last check.
  std::optional<std::string> got;
  web->Get(
      peers->nginx.url("/data.bin"), [&](const std::string& t) { got = t; }, nullptr);
  std::optional<bool> put;
  web->UploadByPut(peers->mini.url("/echo"), {'x'}, [&](bool ok) { put = ok; });
  ASSERT_TRUE(stepUntil([&] { return got && put; }));
  EXPECT_EQ(*got, peers->data);
  EXPECT_TRUE(*put);
}

// Guards: failures reach the failure side of each kind, also for an unreachable host; null callbacks are skipped.
TEST_F(WebRequestKindsThreaded, FailuresReachTheirCallbacks) {
  // Three ways to fail: a port picked as free, where connecting should be refused, a path the own
  // server answers with 404, and a local file that does not exist.
  const std::string dead = "http://127.0.0.1:" + std::to_string(engine::nettest::freePort()) + "/x";
  const std::string missing = peers->mini.url("/missing");
  const std::string missingFile = peers->fileUrl("missing");
  for (const std::string& url : {dead, missing, missingFile}) {
    std::vector<std::string> errors;
    // An empty reason is stored as a visible marker, which the check below rejects.
    auto fail = [&](const std::string& e) { errors.push_back(e.empty() ? "<empty>" : e); };
    std::vector<std::optional<bool>> flags(1);
    ASSERT_TRUE(run(web->Get_(url, nullptr, fail)));
    ASSERT_TRUE(run(web->GetBytes_(url, nullptr, fail)));
    ASSERT_TRUE(run(web->Post_(url, engine::WebForm(), nullptr, fail)));
    ASSERT_TRUE(run(web->PostWithHead_(url, {}, "x", nullptr, fail)));
    ASSERT_TRUE(run(web->PutWithHead_(url, {}, {}, nullptr, fail)));
    // This kind has no error callback here; failure arrives as false.
    ASSERT_TRUE(run(web->UploadByPut_(
        url, {}, [&](bool ok) { flags[0] = ok; }, "")));
    bool bundleCalled = false;
    // Becomes true just when the callback runs with a null bundle, so a call left out and a call
    // with a bundle both fail the check.
    ASSERT_TRUE(run(web->GetAssetBundle_(url, [&](engine::AssetBundle* b) { bundleCalled = b == nullptr; })));
    // With both callbacks null the task must still run to its end. It adds nothing to errors,
    // which is why five are expected after it.
    ASSERT_TRUE(run(web->Get_(url, nullptr, nullptr)));
    ASSERT_EQ(errors.size(), 5u) << url;
    for (auto& e : errors) EXPECT_NE(e, "<empty>") << url;
    // Errors are in call order, so the first is from Get_. The exact text is compared for the 404
    // and the missing file; for the unreachable host it just has to be non-empty.
    if (url == missing) {
      EXPECT_EQ(errors[0], "HTTP/1.1 404 Not Found");
    }
    if (url == missingFile) {
      EXPECT_EQ(errors[0], "Cannot read " + peers->root.file("missing") + ": No such file or directory");
    }
    // An empty optional does not equal false, so this also fails when the callback was not called.
    EXPECT_EQ(flags[0], false) << url;
    EXPECT_TRUE(bundleCalled) << url;
  }
}

// Guards: a bad header name fails the request through its callback instead of throwing out of the task.
TEST_F(WebRequestKindsThreaded, BadHeaderFailsThroughTheCallback) {
  std::vector<std::string> errors;
  auto fail = [&](const std::string& e) { errors.push_back(e); };
  // The first request has a space in the header name, the second a line break in the value. Both
  // tasks must end normally with one error each.
  ASSERT_TRUE(run(web->PostWithHead_(peers->mini.url("/echo"), {"Bad Name", "v"}, "x", nullptr, fail)));
  ASSERT_TRUE(run(web->PutWithHead_(peers->mini.url("/echo"), {"X-Ok", "a\r\nb"}, {}, nullptr, fail)));
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[0].find("Bad Name"), std::string::npos);
}

// Guards: texture and audio failures log "<error> <url>" once and never call back.
TEST_F(WebRequestKindsThreaded, TextureAndAudioFailuresAreLogged) {
  // The file exists, so fetching it succeeds and the failure comes from decoding its content.
  peers->root.write("broken.png", "not a png");
  struct Case {
    std::string url;
    bool audio;
    // Passed to GetAudioClip_; the texture cases do not use it.
    int type;
    std::string line;  // empty: only the url ending is checked
  };
  const std::string missing = peers->nginx.url("/none.png");
  std::vector<Case> cases = {
      {missing, false, 0, "HTTP/1.1 404 Not Found " + missing},
      {peers->nginx.url("/broken.png"), false, 0, ""},
      {peers->nginx.url("/none.ogg"), true, C_WebRequest::kAudioOggVorbis,
       "HTTP/1.1 404 Not Found " + peers->nginx.url("/none.ogg")},
      {peers->nginx.url("/broken.png"), true, C_WebRequest::kAudioOggVorbis, ""},
      {peers->nginx.url("/broken.png"), true, 20, ""},
      {peers->fileUrl("none.png"), false, 0,
       "Cannot read " + peers->root.file("none.png") + ": No such file or directory " + peers->fileUrl("none.png")},
      {peers->root.file("none.ogg"), true, C_WebRequest::kAudioOggVorbis,
       "Cannot read " + peers->root.file("none.ogg") + ": No such file or directory " + peers->root.file("none.ogg")},
  };
  for (auto& c : cases) {
    // A new capture per case keeps earlier errors out of the count.
    testing::LogCapture cap;
    bool called = false;
    if (c.audio)
      ASSERT_TRUE(run(web->GetAudioClip_(
          c.url, [&](engine::AudioClip*) { called = true; }, c.type)));
    else
      ASSERT_TRUE(run(web->GetTexture_(c.url, [&](engine::Texture2D*) { called = true; })));
    EXPECT_FALSE(called) << c.url;
    std::vector<std::string> errors;
    for (auto& [type, line] : cap.lines)
      if (type == engine::LogType::Error) errors.push_back(line);
    ASSERT_EQ(errors.size(), 1u) << c.url;
    if (!c.line.empty()) {
      EXPECT_NE(errors[0].find(c.line), std::string::npos) << errors[0];
    } else {
      // Compares the end of the line, one space and then the url, because the decoder's own
      // wording before it is left open.
      EXPECT_EQ(errors[0].substr(errors[0].size() - c.url.size() - 1), " " + c.url);
    }
  }
}

// Guards: a destroyed helper stops its running requests without calling back.
TEST_F(WebRequestKindsThreaded, DestroyedHelperCallsNothing) {
  bool called = false;
  web->Get(
      peers->nginx.url("/data.bin"), [&](const std::string&) { called = true; },
      [&](const std::string&) { called = true; });
  // Destroyed before the test has stepped a single frame, with the request just started. web is
  // not used after this.
  engine::Object::Destroy(web->gameObject());
  // There is no condition to wait for when nothing should happen, so 200 frames with a pause of 1
  // ms give the loopback answer at least 0.2 s to arrive.
  for (int i = 0; i < 200; ++i) {
    engine.step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace vastmoor::webtest
