// FileUtil's lookups: Lua module and resource names resolved against the merged search
// folders, and the readers of Lua source bytes.
#include <algorithm>
#include <filesystem>
#include <span>
#include <stdexcept>

#include "engine/FileBytes.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "framework/diag/GameDebug.h"
#include "framework/files/FileUtil.h"
#include "framework/files/LuaCodec.h"
#include "framework/luaapi/FunctionUtil.h"
#include "host/NativeShell.h"

namespace vastmoor {
namespace {

// Folders inside the Android package are reached through the shell, never the file system.
bool isJar(const std::string& path) { return path.rfind("jar", 0) == 0; }

// A name with a NUL byte names no file: the system call would see only its first part.
bool hasNul(const std::string& path) { return path.find('\0') != std::string::npos; }

// The error_code overload makes a missing or unreachable path answer false instead of throwing; a
// directory answers false too.
bool fileExists(const std::string& path) {
  if (hasNul(path)) return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// A NUL in the name and a failed read end in the same exception, so callers that want a quiet miss
// check fileExists first.
Bytes readFile(const std::string& path) {
  std::error_code ec;
  auto bytes = hasNul(path) ? std::nullopt : engine::readFileBytes(path, ec);
  if (!bytes) throw std::runtime_error("cannot read file " + path);
  return std::move(*bytes);
}

}  // namespace

// A kLen of 20 with a 16-byte key uses 16 bytes, and a negative kLen uses none.
void FileUtil::unscramble(Bytes& bytes) {
  const Bytes& k = key();
  // kLen is writable on its own; never index past the key.
  const size_t len = std::min(static_cast<size_t>(std::max<int32_t>(kLen(), 0)), k.size());
  LuaCodec::scramble(bytes, std::span(k).first(len));
}

Bytes FileUtil::ReadAllBytes(const std::string& path, bool isUpdateDir) {
  Bytes data = readFile(path);
  if (isUpdateDir) return LuaCodec::readSigned(data, xxtea_sign(), xxtea_key());
  // The majia pair counts only when both halves are set; with one missing the raw bytes are
  // returned, signed or not.
  if (!majiaSign || !majiaKey) return data;
  return LuaCodec::readSigned(data, *majiaSign, *majiaKey);
}

// The path alone decides the source: a "jar" path goes to the shell, others to the file system.
// isUpdateDir matters only while isCheckXXTea is on. A missing file gives null, so the caller can
// try its next folder.
std::optional<Bytes> FileUtil::ReadLuaBytes(const std::string& path, const std::string& fileName, bool isUpdateDir) {
  std::optional<Bytes> bytes;
  if (isJar(path)) {
    // Only the name counts: every package folder yields the same asset.
    auto asset = host::shell().readAssetsFileBytes(_androidDecryptLua ? "src/" + fileName : fileName);
    if (asset) bytes = Bytes(asset->begin(), asset->end());
  } else if (fileExists(path)) {
    bytes = isCheckXXTea ? ReadAllBytes(path, isUpdateDir) : readFile(path);
  }
  // Runs after any signature handling, so a signed file is deciphered first and then unscrambled.
  // It applies to folder files as well as package assets.
  if (bytes && _androidDecryptLua) unscramble(*bytes);
  return bytes;
}

std::optional<Bytes> FileUtil::GetLuaBytes(const std::string& filePath) {
  // This one name is served from the engine's resources, with no folder search, caching or
  // unscrambling.
  if (filePath == "RAZuzuVuzuvor") {
    auto text = engine::Resources::loadText(filePath);
    if (!text) return std::nullopt;
    return Bytes(text->begin(), text->end());
  }
  const std::string fileName = luaFileName(filePath);
  std::optional<Bytes> bytes;
  std::string path;
  bool resolved = false;
  if (auto it = _cachePath.find(filePath); it != _cachePath.end()) {
    // A cached answer is final, even when its file has gone since.
    path = it->second;
    // No fallback to the search folders follows: if the remembered file is gone the result is null
    // until ClearCachePath forgets the name.
    bytes = ReadLuaBytes(path, fileName, false);
    resolved = true;
  } else {
    for (const auto& folder : _searchPathList) {
      path = folder + fileName;
      bytes = ReadLuaBytes(path, fileName, false);
      if (bytes) {
        // Keyed by the module name as passed ("a.b"), not by the file name, in the same map that
        // GetResPath uses for resource names.
        _cachePath[filePath] = path;
        resolved = true;
        break;
      }
    }
  }
  if (resolved && GameDebug::DEBUG_PATH) GameDebug::Log("filename=" + fileName + ", path=" + path);
  return bytes;
}

// "ui.main" becomes "ui/main.lua". Every dot is turned into a slash, so a name passed with its
// extension, "main.lua", becomes "main/lua.lua".
std::string FileUtil::luaFileName(const std::string& filePath) {
  std::string fileName = filePath;
  std::replace(fileName.begin(), fileName.end(), '.', '/');
  return fileName + ".lua";
}

// Must follow the same cache-then-folders order as GetLuaBytes, or messages would list paths that
// were not tried. It does not touch the disk.
std::vector<std::string> FileUtil::LuaCandidates(const std::string& filePath) const {
  if (auto it = _cachePath.find(filePath); it != _cachePath.end()) return {it->second};
  const std::string fileName = luaFileName(filePath);
  std::vector<std::string> paths;
  for (const auto& folder : _searchPathList) paths.push_back(folder + fileName);
  return paths;
}

// A remembered path is returned without checking that the file still exists. Misses are not
// remembered, so each repeated miss walks the folders and logs an error again.
std::string FileUtil::GetResPath(const std::string& resName) {
  std::string path;
  if (auto it = _cachePath.find(resName); it != _cachePath.end()) {
    path = it->second;
  } else {
    bool found = false;
    for (const auto& folder : _searchPathList) {
      std::string candidate = folder + resName;
      if (isJar(candidate)) {
        // The shell is asked about the full path, folder included, and a hit returns at once,
        // before the DEBUG_PATH line below.
        if (host::shell().isFileExists(candidate)) {
          _cachePath[resName] = candidate;
          return candidate;
        }
      } else if (fileExists(candidate)) {
        _cachePath[resName] = candidate;
        path = std::move(candidate);
        found = true;
        break;
      }
    }
    if (!found) {
      engine::Log::error("file not exist, resName=" + resName);
      return "";
    }
  }
  if (GameDebug::DEBUG_PATH) GameDebug::Log("resName=" + resName + ", path=" + path);
  return path;
}

bool FileUtil::isFileInPackage(const std::string& resName) { return host::shell().isQovResExists(resName); }

// With asset bundles on, headPath "tex/" and path "a.png" look up "tex/a.png" in the search
// folders. Otherwise headPath is ignored and the development path is returned without checking
// that the file exists.
std::string FileUtil::GetTexturePath(const std::string& path, const std::string& headPath) {
  return FunctionUtil::IsUseAB ? GetResPath(headPath + path) : _devResPath + "Texture/" + path;
}

std::string FileUtil::GetVideoPath(const std::string& videoPath, const std::string& headPath) {
  return FunctionUtil::IsUseAB ? GetResPath(headPath + videoPath) : _devResPath + "Video/" + videoPath;
}

std::string FileUtil::GetAudioPath(const std::string& path) {
  return FunctionUtil::IsUseAB ? GetResPath("audio/" + path) : _devResPath + "Audio/" + path;
}

}  // namespace vastmoor
