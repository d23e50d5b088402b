#pragma once
// The second half of the scripts' toolbox (exported on FunctionUtil): files and folders, zip
// extraction over frames, gzip, UI packages from bundles or loose files, materials and
// textures, form and header requests through C_WebRequest, and the device benchmark.
// Main thread only. File functions raise the platform's error (std::filesystem_error) unless
// a comment says otherwise.
#include <any>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/Task.h"

namespace engine {
class Material;
class Texture;
class Texture2D;
}  // namespace engine

namespace vastmoor {

class FunctionUtilFiles {
 public:
  using Callback = std::function<void()>;
  using ProgressCallback = std::function<void(double)>;
  using NameCallback = std::function<void(const std::string&)>;
  using Bytes = std::vector<std::uint8_t>;

  // Decompress refuses streams that expand past this many bytes (default 1 GiB).
  static inline std::uint64_t DecompressLimit = 1ull << 30;
  // UnZipFile's pace and copy size.
  static constexpr int kEntriesPerFrame = 5;
  static constexpr std::size_t kCopyChunk = 2048;

  // The whole file as UTF-8 text; a UTF-8 byte-order mark is dropped and a UTF-16 or UTF-32
  // one decodes the rest. "jar:" paths are read from the application package.
  static std::string ReadAllText(const std::string& path);
  // No error when there is no such file.
  static void DeleteFile(const std::string& path);
  static bool FileExists(const std::string& path);
  static bool DirectoryExists(const std::string& path);
  // With every missing parent.
  static void CreateDirectory(const std::string& path);
  static void DirectoryDelete(const std::string& path, bool recursive);
  // Files first, then each subfolder (in name order) the same way. A missing source raises
  // "Source directory not found: " + path; an existing target file raises unless overwrite.
  static void CopyDirectory(const std::string& sourceDir, const std::string& targetDir, bool overwrite);

  // Extracts the archive below outPath over frames on TaskProxy: four entries in the first
  // frame, then five a frame. progress gets the share of the archive read (0..1) after each
  // entry, complete runs once after the last. Entries that are absolute, climb out of outPath,
  // are symbolic links or lead through a symbolic link are left out with a warning. A missing
  // archive is one error line ("file doesn't exist:" + path); a damaged one, or a failed
  // write, ends the task with the error (complete is not called, the archive is closed).
  static void UnZipFile(const std::string& zipPath, const std::string& outPath, Callback complete,
                        ProgressCallback progress);
  // The task UnZipFile starts (for hosts that step it themselves).
  static engine::Task UnZipTask(std::string zipPath, std::string outPath, Callback complete, ProgressCallback progress);

  // One gzip member at the default level.
  static Bytes Compress(std::span<const std::uint8_t> bytes);
  // Raises "gzip: ..." for bytes that are not gzip or expand past DecompressLimit.
  static Bytes Decompress(std::span<const std::uint8_t> bytes);

  // LoadUIBundle when FunctionUtil.IsUseAB, else LoadUIFile.
  static void AddPackage(const std::string& packName, const std::string& packPath, NameCallback callback);
  // AddPackage, then the loaded package goes into the toolkit's shared-package slot.
  static void SetPsPackage(const std::string& packName, const std::string& packPath);
  // "ui/<name>_desc.ab" (the description) and "ui/<name>.ab" (its images), name lower-cased;
  // the package is added when the second arrives, then callback(packName) runs once. A bundle
  // that fails to load, or holds no description, is an error line and no callback.
  static void LoadUIBundle(const std::string& packName, NameCallback callback);
  // packPath + packName + "_fui.bytes" through the loose-file loader; images through it too.
  static void LoadUIFile(const std::string& packName, const std::string& packPath, NameCallback callback);
  // The loose development files: in the Windows editor the data folder, in the Windows player
  // the working folder's "Assets/", elsewhere none. Gives the bytes of a "_fui.bytes" file,
  // a texture (Ref<Texture>) for an image, or nothing.
  static std::any LoadLooseFile(const std::string& name, const std::string& extension);

  // Raises when no shader has that name.
  static engine::Material* GetNewMatWithShader(const std::string& shaderPath);
  // An image in the packaged data folder (the path as given, or with ".png", ".jpg" or ".jpeg"),
  // decoded once and kept; null when there is none.
  static engine::Texture* GetTexture(const std::string& texturePath);
  // A new w x h RGBA texture with mipmaps holding the decoded PNG or JPEG (the image's own size
  // wins). Raises for bytes that are not such an image.
  static engine::Texture2D* GetUploadPicTexture(std::span<const std::uint8_t> bytes, int w, int h);

  // Form POST of name/value pairs (an odd trailing name is ignored).
  static void RequestByPost(const std::string& url, const std::vector<std::string>& vals, NameCallback success,
                            NameCallback fail);
  static void RequestByPostWithHead(const std::string& url, const std::vector<std::string>& heads,
                                    const std::string& data, NameCallback success, NameCallback fail);
  static void RequestByPutWithHead(const std::string& url, const std::vector<std::string>& heads, Bytes data,
                                   Callback success, NameCallback fail);
  // A PerformanceTest on the boot object ("GameStart"), measuring count frames.
  static void PerformanceTest(const std::string& ab, const std::string& res, int count,
                              std::function<void(float)> callback);

  // Forgets kept textures and the limit (tests).
  static void ResetForTests();
};

}  // namespace vastmoor
