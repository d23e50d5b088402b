#pragma once
// What the client asks of the native shell that hosts it: the activity methods of the
// Android shell, served on the desktop by DesktopShell and in tests by ScriptedShell.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace host {

class NativeShell {
public:
  virtual ~NativeShell() = default;

  // "invokeSDK": a JSON event text in, the shell's answer text out.
  virtual std::string invokeSDK(const std::string& json) = 0;
  // "invokeSDKOnMainThread": fire and forget.
  virtual void invokeSDKOnMainThread(const std::string& json) = 0;
  // "readAssetsFileBytes": a packaged asset's bytes, nullopt when absent.
  virtual std::optional<std::string> readAssetsFileBytes(const std::string& name) = 0;
  // "isFileExists": whether a package path ("jar:...!/assets/x") exists.
  virtual bool isFileExists(const std::string& path) = 0;
  // "isQovResExists": whether a named resource is packaged.
  virtual bool isQovResExists(const std::string& name) = 0;
};

// Raised when the client calls the shell and no shell hosts it.
struct NoShellError : std::runtime_error {
  NoShellError() : std::runtime_error("no native shell hosts this client") {}
};

// The shell hosting this process. shell() throws NoShellError when none is set.
NativeShell& shell();
bool hasShell();
void setShell(std::shared_ptr<NativeShell> s);

}  // namespace host
