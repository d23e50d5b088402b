// FunctionUtil's files, zip, gzip, UI packages, textures, requests and benchmark for the scripts.
//   FunctionUtil.UnZipFile(zip, out, function() print("done") end, function(p) print(p) end)
//   local packed = FunctionUtil.Compress(text)
// Bytes are Lua strings.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Material.h"
#include "engine/assets/Texture2D.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/luaapi/FunctionUtilFiles.h"
#include "luabind/Module.h"

namespace vastmoor {

using F = FunctionUtilFiles;

namespace {

// Binds the file, gzip, UI package, texture, request and benchmark functions to the script class
// of FunctionUtil. ExportFunctionUtilFiles passes one class object through three helpers, which
// each chain their registrations onto it. Most entries are plain addresses of FunctionUtilFiles
// members, so a changed C++ signature changes what a script has to pass. Compress, Decompress and
// GetUploadPicTexture go through lambdas instead, which turn the Lua string into a byte span with
// bytesOf. The doc and params calls after an entry describe that entry, so the three move
// together.
std::span<const std::uint8_t> bytesOf(std::string_view s) {
  // The span borrows the string's memory, so it must not be kept beyond the call that received the
  // string. The length travels with the pointer, so zero bytes inside the data don't cut it short:
  // a string of 4 bytes with a zero in second place gives a span of 4.
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The names given to params follow the order of the C++ parameters. When a parameter is added or
// moved in FunctionUtilFiles, its list here has to change too.
void exportFiles(luabind::Class<FunctionUtil, void>& cls) {
  // The limit is bound by its address, not as a copied number, so the name refers to the same
  // variable that ResetForTests sets back to 1 GiB.
  cls.staticField("DecompressLimit", &F::DecompressLimit)
      .doc("Decompress refuses streams that expand past this many bytes (default 1 GiB)")
      .function("ReadAllText", &F::ReadAllText)
      .doc("The whole file as text (byte-order marks honoured; \"jar:\" paths read from the package)")
      .params({"path"})
      .function("DeleteFile", &F::DeleteFile)
      .doc("Deletes a file; no error when there is none")
      .params({"path"})
      .function("FileExists", &F::FileExists)
      .doc("Whether the file exists")
      .params({"path"})
      .function("DirectoryExists", &F::DirectoryExists)
      .doc("Whether the folder exists")
      .params({"path"})
      .function("CreateDirectory", &F::CreateDirectory)
      .doc("Creates the folder and any missing parents")
      .params({"path"})
      .function("DirectoryDelete", &F::DirectoryDelete)
      .doc("Deletes a folder, with its contents when recursive")
      .params({"path", "recursive"})
      .function("CopyDirectory", &F::CopyDirectory)
      .doc("Copies a folder recursively; an existing file is replaced only with overwrite")
      .params({"sourceDir", "targetDir", "overwrite"})
      .function("UnZipFile", &F::UnZipFile)
      .doc(
          "Extracts a zip archive below outPath over frames (4 entries, then 5 a frame); progress(share) after each "
          "entry, complete() after the last. Unsafe entries and symbolic links are left out")
      .params({"zipPath", "outPath", "complete", "progress"})
      .function("Compress", [](std::string_view bytes) { return F::Compress(bytesOf(bytes)); })
      .doc("The bytes as one gzip member")
      .params({"bytes"})
      .function("Decompress", [](std::string_view bytes) { return F::Decompress(bytesOf(bytes)); })
      .doc("The bytes of a gzip stream; raises for bytes that are not gzip or expand past DecompressLimit")
      .params({"bytes"});
}

// AddPackage takes packPath in both modes, but the bundle route drops it. SetPsPackage takes no
// callback, since it uses that place itself to fill the shared slot. The w and h of
// GetUploadPicTexture stay in the signature for callers, although the decoded picture sets the
// size.
void exportPackages(luabind::Class<FunctionUtil, void>& cls) {
  cls.function("AddPackage", &F::AddPackage)
      .doc("LoadUIBundle when IsUseAB, else LoadUIFile")
      .params({"packName", "packPath", "callback"})
      .function("SetPsPackage", &F::SetPsPackage)
      .doc("AddPackage, then the package goes into the UI toolkit's shared-package slot")
      .params({"packName", "packPath"})
      .function("LoadUIBundle", &F::LoadUIBundle)
      .doc("Loads ui/<name>_desc.ab and ui/<name>.ab, adds the UI package, then callback(packName) once")
      .params({"packName", "callback"})
      .function("LoadUIFile", &F::LoadUIFile)
      .doc("Adds the UI package packPath .. packName .. \"_fui.bytes\" from the loose development files")
      .params({"packName", "packPath", "callback"})
      .function("GetNewMatWithShader", &F::GetNewMatWithShader)
      .doc("A new material with the shader of that name")
      .params({"shader_path"})
      .function("GetTexture", &F::GetTexture)
      .doc("An image of the packaged data folder (with or without .png/.jpg), kept once loaded; nil when none")
      .params({"texturePath"})
      .function("GetUploadPicTexture",
                [](std::string_view bytes, int w, int h) { return F::GetUploadPicTexture(bytesOf(bytes), w, h); })
      .doc("A new RGBA texture with mipmaps from PNG or JPEG bytes (the picture's size wins)")
      .params({"bytes", "w", "h"});
}

// The name and value lists are flat arrays: {"id", "7", "lang", "en"} makes two form fields. The
// PUT body needs no bytesOf lambda, because RequestByPutWithHead takes its bytes by value and
// moves them on to the request.
void exportNet(luabind::Class<FunctionUtil, void>& cls) {
  cls.function("RequestByPost", &F::RequestByPost)
      .doc("Form POST of {name, value, name, value...}; success(text) or fail(error)")
      .params({"url", "vals", "success", "fail"})
      .function("RequestByPostWithHead", &F::RequestByPostWithHead)
      .doc("Logs data, then POSTs it with the {name, value...} headers")
      .params({"url", "heads", "data", "success", "fail"})
      .function("RequestByPutWithHead", &F::RequestByPutWithHead)
      .doc("PUTs the bytes with the {name, value...} headers; success() takes nothing")
      .params({"url", "heads", "data", "success", "fail"})
      .function("PerformanceTest", &F::PerformanceTest)
      .doc("Adds a PerformanceTest to the boot object and starts TestScore(ab, res, count, callback)")
      .params({"ab", "res", "count", "callback"});
}

}  // namespace

// The class bound here is FunctionUtil although the functions belong to FunctionUtilFiles, so
// scripts write FunctionUtil.ReadAllText and see one toolbox.
void ExportFunctionUtilFiles(luabind::Class<FunctionUtil, void>& cls) {
  exportFiles(cls);
  exportPackages(cls);
  exportNet(cls);
}

}  // namespace vastmoor
