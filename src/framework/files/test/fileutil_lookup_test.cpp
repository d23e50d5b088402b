// FileUtil's lookups: Lua sources by module name, resources by name, the package folders
// served by the shell, the signed-file reader and the cache.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "engine/Application.h"
#include "engine/Resources.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/files/LuaCodec.h"
#include "framework/files/LuaKeys.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/platform/SDKInterface.h"
#include "framework/test_support/LogCapture.h"
#include "framework/test_support/TempPrefs.h"
#include "host/DesktopShell.h"
#include "host/ScriptedShell.h"

namespace fs = std::filesystem;
using engine::RuntimePlatform;
using vastmoor::Bytes;
using vastmoor::FileUtil;
using vastmoor::GameDebug;
using vastmoor::toBytes;

namespace {

Bytes source(std::size_t n) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>('a' + i % 26);
  return b;
}

// What the packer writes for a plain source.
Bytes scrambled(Bytes b) {
  vastmoor::LuaCodec::scramble(b, vastmoor::LuaKeys::key());
  return b;
}

std::vector<std::uint32_t> toWords(const Bytes& b) {
  std::vector<std::uint32_t> w((b.size() + 3) / 4);
  for (std::size_t i = 0; i < b.size(); ++i) w[i / 4] |= std::uint32_t{b[i]} << (i % 4 * 8);
  return w;
}

void writeFile(const fs::path& file, const Bytes& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::tm noon() {
  std::tm t{};
  t.tm_hour = 12;
  return t;
}

struct FileUtilLookup : ::testing::Test {
  vastmoor::testing::TempPrefs prefs;
  std::shared_ptr<host::ScriptedShell> shell = std::make_shared<host::ScriptedShell>();
  fs::path root = prefs.dir;
  std::string W = (root / "persist").string();
  std::string SA = (root / "sa").string();

  FileUtilLookup() {
    engine::Application::reset();
    auto& app = engine::Application::instance();
    app.setPersistentDataPath(W);
    app.setDataPath(root / "data");
    app.setStreamingAssetsPath(SA);
    shell->answers["getGameInfo"] = R"({"installVersion": 7, "abOffset": 0})";
    host::setShell(shell);
    vastmoor::SDKInterface::Instance().ResetForTests();
    FileUtil::Instance().ResetForTests();
    GameDebug::SetClock(noon);
  }
  ~FileUtilLookup() override {
    GameDebug::DEBUG_PATH = false;
    GameDebug::SetClock(nullptr);
    vastmoor::FunctionUtil::IsUseAB = true;
    host::setShell(nullptr);
    FileUtil::Instance().ResetForTests();
    vastmoor::SDKInterface::Instance().ResetForTests();
    engine::Application::reset();
  }

  FileUtil& start(RuntimePlatform platform, const std::string& needDecryptLua = "0") {
    shell->answers["needDecryptLua"] = needDecryptLua;
    engine::Application::instance().setPlatform(platform);
    vastmoor::SDKInterface::Instance().Init();
    FileUtil::Instance().Init();
    return FileUtil::Instance();
  }
  std::string update() const { return W + "/new_version_7/src/"; }
};

// Guards the unscrambling: a short file changes entirely, a long one only in its first 20
// bytes, with the key setting in force at first use.
TEST_F(FileUtilLookup, UnscramblesPackagedSources) {
  vastmoor::LuaKeys::setKey(toBytes("another-key-9"));
  FileUtil& fu = start(RuntimePlatform::LinuxPlayer);
  for (std::size_t n : {5u, 100u}) {
    const std::string name = "m" + std::to_string(n);
    writeFile(fs::path(SA) / "src" / (name + ".lua"), scrambled(source(n)));
    EXPECT_EQ(fu.GetLuaBytes(name), source(n)) << n;
  }
  EXPECT_EQ(FileUtil::key(), toBytes("another-key-9"));
  vastmoor::LuaKeys::reload();
}

// Guards the "needDecryptLua" answer on Android: plain sources are assets named by the file
// name alone and stay as they are; scrambled ones sit under "src/" and are unscrambled.
TEST_F(FileUtilLookup, AndroidPackageSources) {
  struct Case {
    const char* answer;
    std::string asset;
    Bytes stored;
  };
  const Case cases[] = {{"1", "a/b.lua", source(30)},
                        {"0", "src/a/b.lua", scrambled(source(30))},
                        {"", "src/a/b.lua", scrambled(source(30))}};
  for (const auto& c : cases) {
    shell->assets = {{c.asset, std::string(c.stored.begin(), c.stored.end())}};
    shell->calls.clear();
    engine::Application::instance().setStreamingAssetsPath("jar:file:///game.apk!/assets");
    FileUtil::Instance().ResetForTests();
    FileUtil& fu = start(RuntimePlatform::Android, c.answer);
    EXPECT_EQ(fu.GetLuaBytes("a.b"), source(30)) << "answer '" << c.answer << "'";
    EXPECT_EQ(FileUtil::_cachePath["a.b"], "jar:file:///game.apk!/assets/src/a/b.lua");
    ASSERT_EQ(shell->calls.back().method, "readAssetsFileBytes");
    EXPECT_EQ(shell->calls.back().argument, c.asset);
  }
}

// Guards the package folders against a real zip archive read the way the Android shell does.
TEST_F(FileUtilLookup, AndroidPackageArchive) {
  const fs::path apk = root / "game.apk";
  const Bytes lua = scrambled(toBytes("return { answer = 42 } -- main module of the packaged game"));
  {
    int err = 0;
    zip_t* z = zip_open(apk.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    auto add = [z](const char* entry, const void* data, size_t size) {
      zip_source_t* s = zip_source_buffer(z, data, size, 0);
      ASSERT_GE(zip_file_add(z, entry, s, ZIP_FL_OVERWRITE), 0) << entry;
    };
    add("assets/src/game/main.lua", lua.data(), lua.size());
    add("assets/res/ui/main.ab", "AB", 2);
    ASSERT_EQ(zip_close(z), 0);
  }
  host::ShellSettings settings;
  settings.package = apk.string();
  auto desktop = std::make_shared<host::DesktopShell>(settings, host::DesktopShell::Hooks{});
  host::setShell(desktop);
  const std::string assets = desktop->package()->assetsRoot();
  engine::Application::instance().setStreamingAssetsPath(assets);
  FileUtil& fu = start(RuntimePlatform::Android);

  auto bytes = fu.GetLuaBytes("game.main");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "return { answer = 42 } -- main module of the packaged game");
  EXPECT_EQ(fu.GetResPath("ui/main.ab"), assets + "/res/ui/main.ab");
  EXPECT_TRUE(fu.isFileInPackage("ui/main.ab"));
  EXPECT_FALSE(fu.GetLuaBytes("game.none"));
}

// Guards module names: every dot becomes a folder step with no rewriting (a..b is a//b.lua),
// and odd names find nothing and never crash.
TEST_F(FileUtilLookup, ModuleNames) {
  FileUtil& fu = start(RuntimePlatform::LinuxPlayer, "1");
  writeFile(fs::path(SA) / "src/a/b.lua", toBytes("ab"));
  writeFile(fs::path(SA) / "src/deep/er/mod.lua", toBytes("deep"));
  const std::pair<std::string, const char*> found[] = {{"a.b", "ab"}, {"deep.er.mod", "deep"}, {"a..b", "ab"}};
  for (const auto& [name, text] : found) {
    auto bytes = fu.GetLuaBytes(name);
    ASSERT_TRUE(bytes) << name;
    EXPECT_EQ(*bytes, toBytes(text));
  }
  EXPECT_EQ(FileUtil::_cachePath["a.b"], SA + "/src/a/b.lua");
  const std::vector<std::string> odd = {"", ".", "a", "a/", std::string("a\0.b", 4), "../../etc/passwd"};
  for (const auto& name : odd) EXPECT_FALSE(fu.GetLuaBytes(name)) << name;
  EXPECT_EQ(FileUtil::_cachePath.size(), 3u) << "misses are not cached";
  // The built-in module comes as it is, not unscrambled.
  fu.ResetForTests();
  const std::string builtIn = engine::Resources::loadText("RAZuzuVuzuvor").value();
  EXPECT_EQ(fu.GetLuaBytes("RAZuzuVuzuvor"), Bytes(builtIn.begin(), builtIn.end()));
}

// Guards the cache: a second ask does not search again, even when the cached file has gone
// and a later folder holds the module; the path trace covers both answers.
TEST_F(FileUtilLookup, CachedAnswerIsFinal) {
  FileUtil& fu = start(RuntimePlatform::LinuxPlayer, "1");
  const fs::path first = fs::path(update()) / "m.lua";
  writeFile(first, toBytes("update"));
  writeFile(fs::path(SA) / "src/m.lua", toBytes("packaged"));
  GameDebug::DEBUG_PATH = true;
  vastmoor::testing::LogCapture cap;
  EXPECT_EQ(fu.GetLuaBytes("m"), toBytes("update"));
  fs::remove(first);
  EXPECT_FALSE(fu.GetLuaBytes("m"));
  EXPECT_FALSE(fu.GetLuaBytes("none"));
  const std::string trace = "[12:0:0]filename=m.lua, path=" + first.string();
  EXPECT_EQ(cap.texts(), (std::vector<std::string>{trace, trace}));
  fu.ClearCachePath("m");
  EXPECT_EQ(fu.GetLuaBytes("m"), toBytes("packaged"));
}

// Guards the signed-file reader: only the whole signature deciphers, with the pair that
// isUpdateDir picks; an unset majia pair passes files through; a bad body raises.
TEST_F(FileUtilLookup, SignedFiles) {
  const Bytes plain = toBytes("return 'signed source'");
  const Bytes sign = FileUtil::xxtea_sign();
  Bytes good = sign;
  const Bytes body = vastmoor::XXTEA::Encrypt(plain, FileUtil::xxtea_key());
  good.insert(good.end(), body.begin(), body.end());
  const fs::path file = root / "f.lua";
  FileUtil& fu = FileUtil::Instance();

  writeFile(file, good);
  EXPECT_EQ(fu.ReadAllBytes(file.string(), true), plain);
  EXPECT_EQ(fu.ReadAllBytes(file.string(), false), good) << "majia pair unset";
  for (std::size_t i = 0; i < sign.size(); ++i) {
    Bytes other = good;
    other[i] ^= 1;
    writeFile(file, other);
    EXPECT_EQ(fu.ReadAllBytes(file.string(), true), other) << "byte " << i;
  }
  const Bytes shortFile(sign.begin(), sign.end() - 1);
  writeFile(file, shortFile);
  EXPECT_EQ(fu.ReadAllBytes(file.string(), true), shortFile);

  FileUtil::majiaSign = toBytes("MAJIA!");
  writeFile(file, vastmoor::LuaCodec::writeSigned(plain, *FileUtil::majiaSign, toBytes("k2")));
  EXPECT_EQ(fu.ReadAllBytes(file.string(), false),
            vastmoor::LuaCodec::writeSigned(plain, *FileUtil::majiaSign, toBytes("k2")))
      << "majia key unset";
  FileUtil::majiaKey = toBytes("k2");
  EXPECT_EQ(fu.ReadAllBytes(file.string(), false), plain);

  // A body whose length word exceeds its bytes: the loader gets the cipher's error.
  const auto words = vastmoor::XXTEA::Encrypt(std::vector<std::uint32_t>{1, 1000}, toWords(FileUtil::xxtea_key()));
  Bytes bad = sign;
  for (std::uint32_t w : words)
    for (int s = 0; s < 32; s += 8) bad.push_back(static_cast<std::uint8_t>(w >> s));
  writeFile(file, bad);
  EXPECT_THROW(fu.ReadAllBytes(file.string(), true), vastmoor::XXTEAError);
  FileUtil::isCheckXXTea = true;
  FileUtil::majiaSign = sign;
  FileUtil::majiaKey = FileUtil::xxtea_key();
  fu.SetLuaSearchPath({(root / "").string()});
  EXPECT_THROW(fu.GetLuaBytes("f"), vastmoor::XXTEAError);
  EXPECT_THROW(fu.ReadAllBytes((root / "gone").string(), true), std::runtime_error);
}

// Guards resource lookups: a miss logs the error and caches nothing, a hit is cached and
// traced, a package path is answered by the shell without a trace line.
TEST_F(FileUtilLookup, ResourcePaths) {
  FileUtil& fu = start(RuntimePlatform::LinuxPlayer);
  GameDebug::DEBUG_PATH = true;
  {
    vastmoor::testing::LogCapture cap;
    EXPECT_EQ(fu.GetResPath("ui/x.ab"), "");
    ASSERT_EQ(cap.lines.size(), 1u);
    EXPECT_EQ(cap.lines[0], std::make_pair(engine::LogType::Error, std::string("file not exist, resName=ui/x.ab")));
    EXPECT_EQ(FileUtil::_cachePath.count("ui/x.ab"), 0u);
  }
  writeFile(fs::path(SA) / "res/ui/x.ab", toBytes("AB"));
  writeFile(fs::path(SA) / "ui/x.ab", toBytes("AB"));  // SA/ comes before SA/res/
  {
    vastmoor::testing::LogCapture cap;
    EXPECT_EQ(fu.GetResPath("ui/x.ab"), SA + "/ui/x.ab");
    fs::remove(fs::path(SA) / "ui/x.ab");
    EXPECT_EQ(fu.GetResPath("ui/x.ab"), SA + "/ui/x.ab") << "answered from the cache";
    const std::string trace = "[12:0:0]resName=ui/x.ab, path=" + SA + "/ui/x.ab";
    EXPECT_EQ(cap.texts(), (std::vector<std::string>{trace, trace}));
  }
  fs::create_directories(fs::path(SA) / "res/folder.ab");
  EXPECT_EQ(fu.GetResPath("folder.ab"), "") << "a folder is no file";

  const std::string jar = "jar:file:///game.apk!/assets/";
  fu.SetResSearchPath({jar});
  shell->paths[jar + "ui/y.ab"] = true;
  vastmoor::testing::LogCapture cap;
  EXPECT_EQ(fu.GetResPath("ui/y.ab"), jar + "ui/y.ab");
  EXPECT_EQ(FileUtil::_cachePath["ui/y.ab"], jar + "ui/y.ab");
  EXPECT_EQ(shell->calls.back().method, "isFileExists");
  for (const auto& line : cap.texts()) EXPECT_EQ(line.find("resName="), std::string::npos) << line;
}

// Guards the typed resource paths: bundle lookups when IsUseAB, loose development files otherwise.
TEST_F(FileUtilLookup, TypedResourcePaths) {
  FileUtil& fu = start(RuntimePlatform::WindowsEditor);
  const std::string dev = fu.GetDevResPath();
  ASSERT_FALSE(dev.empty());
  for (const char* name : {"tex/hero.png", "video/intro.mp4", "audio/hit.ogg"}) {
    writeFile(fs::path(SA) / name, toBytes("x"));
  }
  vastmoor::FunctionUtil::IsUseAB = true;
  EXPECT_EQ(fu.GetTexturePath("hero.png", "tex/"), SA + "/tex/hero.png");
  EXPECT_EQ(fu.GetVideoPath("intro.mp4", "video/"), SA + "/video/intro.mp4");
  EXPECT_EQ(fu.GetAudioPath("hit.ogg"), SA + "/audio/hit.ogg");
  vastmoor::FunctionUtil::IsUseAB = false;
  EXPECT_EQ(fu.GetTexturePath("hero.png", "tex/"), dev + "Texture/hero.png");
  EXPECT_EQ(fu.GetVideoPath("intro.mp4", "video/"), dev + "Video/intro.mp4");
  EXPECT_EQ(fu.GetAudioPath("hit.ogg"), dev + "Audio/hit.ogg");
}

}  // namespace
