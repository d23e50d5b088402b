/*
 * Registers FileUtil and XXTEA with the Lua state, so scripts can steer the search folders, look
 * up files and use the cipher directly. The calls reach the same single FileUtil instance and
 * static fields that the C++ side uses, so a script's change to a folder list or the majia pair
 * affects later native lookups too.
 */
#include "framework/files/FileUtil.h"
#include "framework/files/XXTEA.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/luaapi/SingletonExport.h"
#include "luabind/State.h"

namespace vastmoor {

void OpenFilesLuaApi(luabind::State& state) {
  luabind::Module m(state);
  auto f = m.beginClass<FileUtil>("FileUtil");
  f.doc("Search folders, Lua source and resource lookups")
      .staticProperty("Instance", &FileUtil::Instance)
      .doc("The one instance")
      .staticField("majiaSign", &FileUtil::majiaSign)
      .doc("Signature of the second pair (nil: unset)")
      .staticField("majiaKey", &FileUtil::majiaKey)
      .doc("XXTEA key of the second pair (nil: unset)");
  exportBoth(f, "Init", &FileUtil::Init, "Decides the Lua format, applies the version track, builds the folders");
  exportBoth(f, "InitMappingFile", &FileUtil::InitMappingFile, "Reads the name mapping file");
  // The folder setters merge by themselves, so a script need not call MergeSearchPaths after them.
  exportBoth(f, "SetLuaSearchPath", &FileUtil::SetLuaSearchPath,
             "Replaces the Lua folders, keeping the platform folder last", {"pathList"});
  exportBoth(f, "SetResSearchPath", &FileUtil::SetResSearchPath,
             "Replaces the resource folders, keeping the platform folder last", {"pathList"});
  exportBoth(f, "MergeSearchPaths", &FileUtil::MergeSearchPaths, "Rebuilds the merged search list");
  // A missing module gives nil, while ReadAllBytes below throws for a file it cannot read.
  exportBoth(f, "GetLuaBytes", &FileUtil::GetLuaBytes, "The source of a Lua module by require name, or nil",
             {"filePath"});
  // isUpdateDir picks the key pair: true the xxtea pair, false the majia pair, which scripts set
  // through the two static fields above.
  exportBoth(f, "ReadAllBytes", &FileUtil::ReadAllBytes, "A file's bytes, deciphered when signed",
             {"path", "isUpdateDir"});
  exportBoth(f, "GetResPath", &FileUtil::GetResPath, "The full path of a resource, or \"\"", {"resName"});
  exportBoth(f, "isFileInPackage", &FileUtil::isFileInPackage, "Whether the package holds the resource", {"resName"});
  // headPath takes part only while asset bundles are in use; the development path leaves it out.
  exportBoth(f, "GetTexturePath", &FileUtil::GetTexturePath, "The path of a texture file", {"path", "headPath"});
  exportBoth(f, "GetVideoPath", &FileUtil::GetVideoPath, "The path of a video file", {"videoPath", "headPath"});
  exportBoth(f, "GetAudioPath", &FileUtil::GetAudioPath, "The path of an audio file", {"path"});
  // After Init on version track 1 this includes the "/EVer" suffix.
  exportBoth(f, "GetWritablePath", &FileUtil::GetWritablePath, "The writable folder");
  exportBoth(f, "GetDevResPath", &FileUtil::GetDevResPath, "The development resource folder");
  exportBoth(f, "FullPathForFilename", &FileUtil::FullPathForFilename, "Always \"\"");
  exportBoth(f, "SetCDNPath", &FileUtil::SetCDNPath, "Stores the content delivery folder", {"path"});
  // ClearCachePath is overloaded in C++, so its bare address would be ambiguous; each lambda fixes
  // one overload.
  auto clearAll = [](FileUtil& u) { u.ClearCachePath(); };
  auto clearOne = [](FileUtil& u, const std::string& name) { u.ClearCachePath(name); };
  f.methodOverloads("ClearCachePath", clearAll, clearOne)
      .doc("Forgets every cached path, or one name's")
      .params({"resName"});
  // The same two forms again without an object argument; they go to FileUtil::Instance()
  // themselves. Keep both registrations in step when the overloads change.
  f.overloads(
       "ClearCachePath", [] { FileUtil::Instance().ClearCachePath(); },
       [](const std::string& name) { FileUtil::Instance().ClearCachePath(name); })
      .doc("Forgets every cached path, or one name's")
      .params({"resName"});
  exportBoth(f, "DumpSearchPath", &FileUtil::DumpSearchPath, "Logs the merged search folders");
  exportBoth(f, "DumpAllCachePath", &FileUtil::DumpAllCachePath, "Logs every cached path");
  exportBoth(f, "SaveToPath", &FileUtil::SaveToPath, "Writes memoryreport.txt in the working folder", {"msg"});
  f.endClass();

  // The casts select the signature that takes data and key as Bytes, which must be spelled out
  // when a function's address is taken from an overload set.
  m.beginClass<XXTEA>("XXTEA")
      .doc("The cipher of signed Lua files")
      .function("Encrypt", static_cast<Bytes (*)(const Bytes&, const Bytes&)>(&XXTEA::Encrypt))
      .doc("Enciphers bytes with a key")
      .params({"data", "key"})
      .function("Decrypt", static_cast<Bytes (*)(const Bytes&, const Bytes&)>(&XXTEA::Decrypt))
      .doc("Deciphers bytes with a key; raises on an invalid body")
      .params({"data", "key"})
      .endClass();
}

}  // namespace vastmoor
