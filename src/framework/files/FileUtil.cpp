/*
 * Builds the ordered folder list that name lookups walk, and holds the keys and settings behind
 * it. Init fixes the Lua format and the writable root first, because InitSearchPath copies that
 * root into the update folders it composes. Lua and resource folders are kept in two lists, and
 * MergeSearchPaths flattens them into the one list that lookups read, so a change to either list
 * takes effect only after a merge. Keys, resolved paths and the name mapping are static state
 * shared with the lookups and with scripts.
 */
#include "framework/files/FileUtil.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "engine/Application.h"
#include "engine/Log.h"
#include "framework/diag/GamePlayerPrefs.h"
#include "framework/files/LuaKeys.h"
#include "framework/platform/SDKInterface.h"

namespace vastmoor {
namespace {

struct Keys {
  Bytes xxtea_sign, xxtea_key, key;
  int32_t kLen = 0;
};

// Filled from LuaKeys on first use, so that settings made before then apply.
std::optional<Keys>& keySlot() {
  static std::optional<Keys> keys;
  return keys;
}

// All four values are taken in one go, so a LuaKeys setting changed after the first call here is
// not seen. The accessors below return references into this slot, and writes through them last
// until ResetForTests.
Keys& keys() {
  auto& slot = keySlot();
  if (!slot) slot = Keys{LuaKeys::xxteaSign(), LuaKeys::xxteaKey(), LuaKeys::key(), LuaKeys::kLen()};
  return *slot;
}

struct PlatformFolders {
  std::string lua, res;
  std::optional<std::string> devRes;
};

// Folders end in "/" because lookups join them to names by plain concatenation. In the Windows
// editor, data "D" and cwd "C" give "D/Game/Src/Lua/" and "C/Platform_ab/Win/AssetBundles/".
PlatformFolders platformFolders(const std::string& sa, const std::string& data, const std::string& cwd) {
  using engine::RuntimePlatform;
  switch (engine::Application::instance().platform()) {
    case RuntimePlatform::OSXEditor:
      return {data + "/Game/Src/Lua/", cwd + "/Platform_ab/Mac/AssetBundles/", data + "/Game/Res/"};
    case RuntimePlatform::WindowsEditor:
      return {data + "/Game/Src/Lua/", cwd + "/Platform_ab/Win/AssetBundles/", data + "/Game/Res/"};
    case RuntimePlatform::WindowsPlayer:
      return {cwd + "/Assets/Game/Src/Lua/", cwd + "/Platform_ab/Win/AssetBundles/", cwd + "/Assets/Game/Res/"};
    case RuntimePlatform::IPhonePlayer:
    case RuntimePlatform::Android:
    case RuntimePlatform::LinuxPlayer:  // the Linux player ships the mobile players' packaged layout
      return {sa + "/src/", sa + "/res/", std::nullopt};
    case RuntimePlatform::WebGLPlayer:
      engine::Log::info("webglplayer,streamingassets" + sa);
      // An empty folder still enters the merged list, where names are then tried exactly as given.
      return {"", "", std::nullopt};
    default: return {"", "", std::nullopt};
  }
}

// pathList without repeats, then the kept platform folder unless the list holds it.
std::vector<std::string> replaceKeepingLast(const std::vector<std::string>& current,
                                            const std::vector<std::string>& pathList) {
  std::vector<std::string> out;
  auto holds = [&out](const std::string& p) { return std::find(out.begin(), out.end(), p) != out.end(); };
  for (const auto& p : pathList)
    if (!holds(p)) out.push_back(p);
  // Whatever stands last in the current list counts as the platform folder. Current {A, P} with
  // pathList {B, B} gives {B, P}; with {P, B} it gives {P, B}, since P is already held. An empty
  // pathList leaves just {P}.
  if (!current.empty() && !holds(current.back())) out.push_back(current.back());
  return out;
}

}  // namespace

Bytes& FileUtil::xxtea_sign() { return keys().xxtea_sign; }
Bytes& FileUtil::xxtea_key() { return keys().xxtea_key; }
Bytes& FileUtil::key() { return keys().key; }
int32_t& FileUtil::kLen() { return keys().kLen; }

FileUtil::FileUtil() : _writablePath(engine::Application::instance().persistentDataPath().string()) {}

void FileUtil::ResetForTests() {
  isCheckXXTea = false;
  // References handed out by the key accessors dangle after this; the next access fills the slot
  // from LuaKeys again.
  keySlot().reset();
  majiaSign.reset();
  majiaKey.reset();
  _mappingDic.clear();
  _cachePath.clear();
  ServerLogSink = nullptr;
  _searchPathList.clear();
  _luaPath.clear();
  _resPath.clear();
  _devResPath.clear();
  _cdnPath.clear();
  _writablePath = engine::Application::instance().persistentDataPath().string();
  _androidDecryptLua = true;
}

void FileUtil::Init() {
  const std::string answer = SDKInterface::Instance().InvokeSDK(R"({"event":"needDecryptLua","params":{}})");
  // An empty answer counts like "0" and leaves descrambling on; another answer, such as "1", turns
  // it off.
  _androidDecryptLua = answer == "0" || answer.empty();
  engine::Log::info(std::string("_androidDecryptLua----->") + (_androidDecryptLua ? "True" : "False") +
                    ", val=" + answer);
  const int32_t mainVer = GamePlayerPrefs::GetInt("MainVersion", 0);
  engine::Log::info("MainVersion=" + std::to_string(mainVer));
  // Must come before InitSearchPath, so that this track's update and install folders lie under
  // "/EVer".
  if (mainVer == 1) _writablePath += "/EVer";
  InitSearchPath(mainVer);
  InitMappingFile();
}

// Appends to both lists without clearing them. With writable root "/d", install version 7, track 0
// and branch 0 the first Lua folder is "/d/new_version_7/src/"; on track 1 with branch 2 it is
// "/d/EVer/new_version_7/branch_2/src/", followed by "/d/EVer/install_version_7/src/".
void FileUtil::InitSearchPath(int32_t mainVer) {
  auto& app = engine::Application::instance();
  const std::string w = _writablePath;
  const std::string v = std::to_string(SDKInterface::Instance().GetInstallVersion());
  const std::string sa = app.streamingAssetsPath().string();
  PlatformFolders platform = platformFolders(sa, app.dataPath().string(), app.workingFolder().string());
  if (platform.devRes) _devResPath = *platform.devRes;
  engine::Log::info("WritablePath = " + w);

  const int32_t branch = GamePlayerPrefs::GetInt(mainVer != 0 ? "BranchE" : "Branch", 0);
  const std::string update = w + "/new_version_" + v;
  switch (branch) {
    case 0:
      _luaPath.push_back(update + "/src/");
      _resPath.push_back(update + "/res/");
      break;
    case 1:
    case 2: {
      const std::string folder = update + "/branch_" + std::to_string(branch);
      _luaPath.push_back(folder + "/src/");
      _resPath.push_back(folder + "/res/");
      break;
    }
    // Other branch numbers add no update folder, so names resolve from the folders below.
    default: break;
  }
  if (mainVer == 1) {
    _luaPath.push_back(w + "/install_version_" + v + "/src/");
    _resPath.push_back(w + "/install_version_" + v + "/res/");
  }
  _resPath.push_back(sa + "/");
  // The platform folders go last: SetLuaSearchPath and SetResSearchPath keep them there.
  _luaPath.push_back(platform.lua);
  _resPath.push_back(platform.res);
  MergeSearchPaths();
}

void FileUtil::InitMappingFile() {
  const std::string& relative = SDKInterface::Instance().mappingPath();
  if (!relative.empty()) ReadMappingFile(relative);
}

void FileUtil::ReadMappingFile(const std::string& relativePath) {
  const std::string path = engine::Application::instance().streamingAssetsPath().string() + "/" + relativePath;
  // With false, the file is deciphered only if the majia pair is set; otherwise its bytes are
  // taken as they are.
  Bytes bytes = ReadAllBytes(path, false);
  std::string text;
  text.reserve(bytes.size());
  for (std::uint8_t b : bytes) text += b < 0x80 ? static_cast<char>(b) : '?';  // ASCII decoding
  size_t start = 0;
  // "a:1,b:2:3" yields a="1" and b="2:3", as only the first colon splits. A trailing comma gives
  // one empty entry, which has no colon and is skipped. Spaces and line breaks are not trimmed.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(start, end - start);
    start = end + 1;
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) continue;  // an entry without a value names nothing
    _mappingDic.emplace(entry.substr(0, colon), entry.substr(colon + 1));
  }
}

// Paths already in _cachePath are not dropped, so names resolved earlier keep their old answer
// until ClearCachePath.
void FileUtil::SetLuaSearchPath(const std::vector<std::string>& pathList) {
  _luaPath = replaceKeepingLast(_luaPath, pathList);
  MergeSearchPaths();
}

void FileUtil::SetResSearchPath(const std::vector<std::string>& pathList) {
  _resPath = replaceKeepingLast(_resPath, pathList);
  MergeSearchPaths();
}

// Lua {U1, L} and resources {U2, S, L}, where U1 and U2 contain "new_version", merge to U1, U2, L,
// S. Update folders of both kinds thus win over packaged ones.
void FileUtil::MergeSearchPaths() {
  _searchPathList.clear();
  std::vector<std::string> holding;
  // Update folders go first, in order and as they are; the rest follow without repeats.
  for (const auto* list : {&_luaPath, &_resPath}) {
    for (const auto& folder : *list) {
      // This matches anywhere in the path; "install_version" folders do not match and so stay
      // behind the update folders.
      if (folder.find("new_version") != std::string::npos)
        _searchPathList.push_back(folder);
      else
        holding.push_back(folder);
    }
  }
  for (const auto& folder : holding) {
    if (std::find(_searchPathList.begin(), _searchPathList.end(), folder) == _searchPathList.end())
      _searchPathList.push_back(folder);
  }
  DumpSearchPath();
}

void FileUtil::dumpLine(const std::string& line) {
  engine::Log::info(line);
  if (ServerLogSink) ServerLogSink(line);
}

void FileUtil::DumpSearchPath() {
  dumpLine("Dump SearchPath-----------------");
  for (const auto& folder : _searchPathList) dumpLine(folder);
  dumpLine("Dump SearchPath-----------------END");
}

void FileUtil::DumpAllCachePath() {
  for (const auto& [name, path] : _cachePath) dumpLine(name + ":" + path);
}

void FileUtil::SaveToPath(const std::string& msg) {
  const auto file = engine::Application::instance().workingFolder() / "memoryreport.txt";
  // Binary mode keeps the line ends of msg unchanged. A failed open puts the stream in a failed
  // state, which the check below turns into the exception.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (out) out.write(msg.data(), static_cast<std::streamsize>(msg.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace vastmoor
