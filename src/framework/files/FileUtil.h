#pragma once
// Where the client looks for Lua sources and resource files: one merged, ordered list of
// folders built at start-up from the platform, the writable update folder, the install
// version and the version track and branch. Names resolve to the first folder that holds
// them and the answer is remembered. Also reads Lua source bytes (undoing the scrambling,
// optionally checking a signature) and writes diagnostic dumps. Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/boot/Singleton.h"
#include "framework/files/XXTEA.h"

namespace vastmoor {

class FileUtil : public Singleton<FileUtil> {
 public:
  // When true, Lua files read from folders go through the signed-file reader.
  static inline bool isCheckXXTea = false;
  // The first signature/key pair and the scrambling key with its length. Taken from
  // LuaKeys on first use, so its settings apply; writable afterwards.
  static Bytes& xxtea_sign();
  static Bytes& xxtea_key();
  static Bytes& key();
  static int32_t& kLen();
  // The second pair, set only by the scripts; null means unset.
  static inline std::optional<Bytes> majiaSign;
  static inline std::optional<Bytes> majiaKey;
  // Names read from the mapping file; nothing else consults it.
  static inline std::map<std::string, std::string> _mappingDic;
  // Resolved full path per Lua module name and per resource name (one map for both).
  static inline std::map<std::string, std::string> _cachePath;
  // When set, receives every dump line as well (the server log sets it while enabled).
  static inline std::function<void(const std::string&)> ServerLogSink;

  // Asks the shell whether packaged Lua is scrambled, reads the version track and builds
  // the search folders.
  void Init();
  void InitSearchPath(int32_t mainVer);
  // Reads the name map when the shell interface names a mapping file.
  void InitMappingFile();
  // The map's reader: streaming-assets folder + "/" + relativePath, "k:v" entries split
  // at ","; the first occurrence of a key wins. Throws when the file cannot be read.
  void ReadMappingFile(const std::string& relativePath);

  // Replace the Lua (resource) folders, keeping the platform folder last unless the list
  // already holds it.
  void SetLuaSearchPath(const std::vector<std::string>& pathList);
  void SetResSearchPath(const std::vector<std::string>& pathList);
  void MergeSearchPaths();

  // The module loader's source of "a.b": a/b.lua in the first folder that yields bytes;
  // null when none does. Throws XXTEAError for a signed file that does not decipher.
  std::optional<Bytes> GetLuaBytes(const std::string& filePath);
  // The paths GetLuaBytes reads for that name, in order: the remembered one alone, or one per
  // search folder (for messages about a module that is missing).
  std::vector<std::string> LuaCandidates(const std::string& filePath) const;
  // A file's bytes, deciphered when it begins with the signature of the chosen pair
  // (isUpdateDir: the xxtea pair, else the majia pair). Throws std::runtime_error when
  // the file cannot be read and XXTEAError for a body that does not decipher.
  Bytes ReadAllBytes(const std::string& path, bool isUpdateDir);
  std::optional<Bytes> ReadLuaBytes(const std::string& path, const std::string& fileName, bool isUpdateDir);

  // The full path of the first folder holding resName, or "" with an error line.
  std::string GetResPath(const std::string& resName);
  bool isFileInPackage(const std::string& resName);
  std::string GetTexturePath(const std::string& path, const std::string& headPath);
  std::string GetVideoPath(const std::string& videoPath, const std::string& headPath);
  std::string GetAudioPath(const std::string& path);

  std::string GetWritablePath() const { return _writablePath; }
  std::string GetDevResPath() const { return _devResPath; }
  std::string FullPathForFilename() const { return ""; }
  void SetCDNPath(const std::string& path) { _cdnPath = path; }

  void ClearCachePath() { _cachePath.clear(); }
  void ClearCachePath(const std::string& resName) { _cachePath.erase(resName); }
  void DumpSearchPath();
  void DumpAllCachePath();
  // Writes msg to "memoryreport.txt" in the working folder, replacing it. Throws
  // std::runtime_error when the file cannot be written.
  void SaveToPath(const std::string& msg);

  const std::vector<std::string>& searchPathList() const { return _searchPathList; }
  const std::vector<std::string>& luaPath() const { return _luaPath; }
  const std::vector<std::string>& resPath() const { return _resPath; }
  const std::string& cdnPath() const { return _cdnPath; }
  bool androidDecryptLua() const { return _androidDecryptLua; }

  // Undoes (or applies: it is its own inverse) the scrambling of packaged Lua sources.
  static void unscramble(Bytes& bytes);

  // Back to the state of a fresh process, statics included (tests).
  void ResetForTests();

 private:
  friend class Singleton<FileUtil>;
  FileUtil();

  // An engine log line that also goes to the server log sink.
  static void dumpLine(const std::string& line);
  static std::string luaFileName(const std::string& filePath);

  std::vector<std::string> _searchPathList;
  std::vector<std::string> _luaPath;
  std::vector<std::string> _resPath;
  std::string _devResPath;
  std::string _cdnPath;
  std::string _writablePath;
  // The Android activity is the host shell (host::shell()), asked afresh on each use so a
  // replaced shell is never used after it went.
  bool _androidDecryptLua = true;
};

}  // namespace vastmoor
