// The Lua step: every .lua file under the source folder, in the form the client's
// Lua reader expects, at the same relative path under the target folder.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "Steps.h"
#include "engine/assets/pack/PackFiles.h"
#include "framework/files/LuaCodec.h"
#include "framework/files/LuaKeys.h"

namespace vastmoor::pack {
namespace {

namespace fs = std::filesystem;

// Registers the `lua` subcommand and, when it is chosen, writes each Lua source to the target tree
// in one of three forms. addLuaStep binds the command line to a LuaOptions that its callback
// shares; CLI11 fills it during parsing and then runs runLua. runLua gets one conversion function
// from encoder, which settles mode and keys once, and applies it file by file. Contradictory
// options leave as CLI11 validation errors, other failures as PackError.
struct LuaOptions {
  fs::path src;
  fs::path dst;
  std::string mode = "scrambled";
  std::string sign;
  std::string key;
  std::string luaKey;
  // The handles tell whether an option was given at all; the strings can't, since `--key ""` and
  // no --key both leave key empty.
  CLI::Option* signOpt = nullptr;
  CLI::Option* keyOpt = nullptr;
  CLI::Option* luaKeyOpt = nullptr;
};

// Every .lua file below src, relative.
std::vector<std::string> luaFiles(const fs::path& src) {
  std::vector<std::string> files = engine::packfiles::list(src);
  // The comparison is case-sensitive, so "a.LUA" is dropped. So is a file named just ".lua", which
  // std::filesystem treats as a name without an extension.
  std::erase_if(files, [](const std::string& f) { return fs::path(f).extension() != ".lua"; });
  return files;
}

// The form each file takes, with the keys chosen for this run.
std::function<Bytes(Bytes)> encoder(const LuaOptions& o) {
  const bool given = o.signOpt->count() > 0 || o.keyOpt->count() > 0;
  // Options that contradict each other are bad usage, like an unknown option.
  if (o.mode != "signed" && given) throw CLI::ValidationError("--sign and --key apply to --mode signed only");
  if (o.mode != "scrambled" && o.luaKeyOpt->count() > 0)
    throw CLI::ValidationError("--lua-key applies to --mode scrambled only");
  if (o.mode == "scrambled") {
    // The override has to be set before key() is read on the next line, because the returned
    // function keeps its own copy of that key.
    if (o.luaKeyOpt->count() > 0) LuaKeys::setKey(toBytes(o.luaKey));
    const Bytes key = LuaKeys::key();
    return [key](Bytes b) {
      LuaCodec::scramble(b, key);
      return b;
    };
  }
  if (o.mode == "signed") {
    // The count decides, not the text: `--sign ""` doesn't fall back to the setting but reaches
    // the empty check below.
    const Bytes sign = o.signOpt->count() > 0 ? toBytes(o.sign) : LuaKeys::xxteaSign();
    const Bytes key = o.keyOpt->count() > 0 ? toBytes(o.key) : LuaKeys::xxteaKey();
    // An empty signature would make the reader take the files as plain source.
    if (sign.empty()) throw PackError("the signature must not be empty");
    if (key.empty()) throw PackError("the XXTEA key must not be empty");
    return [sign, key](Bytes b) { return LuaCodec::writeSigned(b, sign, key); };
  }
  // Only "plain" gets here, since addLuaStep restricts --mode to the three names.
  return [](Bytes b) { return b; };
}

void runLua(const LuaOptions& o) {
  // Built before any folder is touched, so bad options or an empty key stop the run with nothing
  // written.
  const auto encode = encoder(o);
  using Clock = std::chrono::steady_clock;
  try {
    engine::packfiles::checkFolders(o.src, o.dst);
    const auto files = luaFiles(o.src);
    auto lastLine = Clock::now();
    std::size_t lastCount = 0;
    std::uintmax_t bytes = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const Bytes out = encode(engine::packfiles::read(o.src / files[i]));
      engine::packfiles::write(o.dst / files[i], out);
      bytes += out.size();
      const std::size_t done = i + 1;
      // A progress line needs 200 more files or a second since the last one. A quick run over 450
      // files prints at 200 and 400; the last file is left to the summary.
      if (done < files.size() && (done - lastCount >= 200 || Clock::now() - lastLine >= std::chrono::seconds(1))) {
        std::cout << "pack: " << done << "/" << files.size() << " lua files" << std::endl;
        lastLine = Clock::now();
        lastCount = done;
      }
    }
    std::cout << "pack: " << files.size() << " lua files, " << bytes << " bytes, " << o.mode << std::endl;
  } catch (const engine::BundleError& e) {
    // Steps report failure as PackError, so the pack library's own error type is translated here
    // with its message kept.
    throw PackError(e.what());
  }
}

}  // namespace

void addLuaStep(CLI::App& app) {
  // CLI11 keeps references to these fields after this function returns; the callback's copy of the
  // pointer keeps them alive until parsing is done.
  auto o = std::make_shared<LuaOptions>();
  auto* cmd = app.add_subcommand("lua", "Copy every .lua file of a folder tree in the client's packaged form");
  cmd->add_option("SRC_DIR", o->src, "Folder of Lua sources")->required();
  cmd->add_option("DST_DIR", o->dst, "Target folder; relative paths are kept")->required();
  cmd->add_option("--mode", o->mode, "scrambled (default), signed (signature + XXTEA) or plain")
      ->check(CLI::IsMember({"scrambled", "signed", "plain"}));
  o->signOpt =
      cmd->add_option("--sign", o->sign, "Signature for --mode signed (default: the VASTMOOR_XXTEA_SIGN setting)");
  o->keyOpt = cmd->add_option("--key", o->key, "XXTEA key for --mode signed (default: the VASTMOOR_XXTEA_KEY setting)");
  o->luaKeyOpt = cmd->add_option("--lua-key", o->luaKey,
                                 "Scrambling key for --mode scrambled (default: the VASTMOOR_LUA_KEY setting)");
  cmd->callback([o] { runLua(*o); });
}

}  // namespace vastmoor::pack
