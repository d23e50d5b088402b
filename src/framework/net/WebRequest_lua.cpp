// C_WebRequest for the scripts: the plain forms of the ten kinds, both as
// `C_WebRequest.Instance:Get(...)` and `C_WebRequest.Get(...)`. Scripts have no task type,
// so the unstarted forms stay on the C++ side.
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AudioClip.h"
#include "engine/assets/Texture2D.h"
#include "framework/luaapi/EngineConv.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/net/C_WebRequest.h"
#include "luabind/Function.h"
#include "luabind/Module.h"
#include "luabind/State.h"

namespace vastmoor {
namespace {

using W = C_WebRequest;
using TextFn = luabind::Function<void(std::string)>;
using BytesFn = luabind::Function<void(std::string_view)>;
using ProgressFn = luabind::Function<void(float, float)>;
using TextureFn = luabind::Function<void(engine::Texture2D*)>;
using BundleFn = luabind::Function<void(engine::AssetBundle*)>;
using AudioFn = luabind::Function<void(engine::AudioClip*)>;
using BoolFn = luabind::Function<void(bool)>;
using DoneFn = luabind::Function<void()>;
using Bytes = std::vector<std::uint8_t>;

// An unset Lua function stays an unset callback, so the helper skips it.
W::TextCallback text(TextFn f) {
  if (!f) return {};
  // The function is captured by value, because the request can finish long after this call has
  // returned.
  return [f](const std::string& s) { f(s); };
}

// T is deduced from the Lua function's parameter, so textures, bundles and audio clips share this
// adapter. A null pointer is passed on to the script rather than filtered out.
template <class T>
std::function<void(T*)> object(luabind::Function<void(T*)> f) {
  if (!f) return {};
  return [f](T* o) { f(o); };
}

void get(W& w, std::string url, TextFn ok, TextFn fail) { w.Get(std::move(url), text(ok), text(fail)); }

// Not built with text(), because the body arrives as a byte vector. The view given to Lua covers
// exactly b.size() bytes, zeros included, and is valid only during the callback.
void getBytes(W& w, std::string url, BytesFn ok, TextFn fail) {
  W::BytesCallback cb;
  if (ok)
    cb = [ok](const engine::Bytes& b) { ok(std::string_view(reinterpret_cast<const char*>(b.data()), b.size())); };
  w.GetBytes(std::move(url), cb, text(fail));
}

// The callback order differs from the other requests: error comes before complete, and both are
// TextFn, so swapping them would still compile.
void downloadFile(W& w, std::string url, std::string folder, ProgressFn progress, TextFn error, TextFn complete,
                  bool breakpoint) {
  W::ProgressCallback cb;
  if (progress) cb = [progress](float a, float b) { progress(a, b); };
  w.DownloadFile(std::move(url), std::move(folder), cb, text(error), text(complete), breakpoint);
}

void getTexture(W& w, std::string url, TextureFn done) { w.GetTexture(std::move(url), object(done)); }

void getAssetBundle(W& w, std::string url, BundleFn done) { w.GetAssetBundle(std::move(url), object(done)); }

void getAudioClip(W& w, std::string url, AudioFn done, int32_t audioType) {
  w.GetAudioClip(std::move(url), object(done), audioType);
}

void post(W& w, std::string url, engine::WebForm& form, TextFn ok, TextFn fail) {
  w.Post(std::move(url), form, text(ok), text(fail));
}

void postWithHead(W& w, std::string url, std::vector<std::string> heads, std::string data, TextFn ok, TextFn fail) {
  w.PostWithHead(std::move(url), std::move(heads), std::move(data), text(ok), text(fail));
}

// The vector is this call's own copy, so it can be moved into the request without affecting the
// caller.
void uploadByPut(W& w, std::string url, Bytes bytes, BoolFn done) {
  W::ResultCallback cb;
  if (done) cb = [done](bool ok) { done(ok); };
  w.UploadByPut(std::move(url), std::move(bytes), cb);
}

void putWithHead(W& w, std::string url, std::vector<std::string> heads, Bytes data, DoneFn ok, TextFn fail) {
  W::DoneCallback cb;
  // Like text() and object(), leaves the callback unset for an unset function, since a wrapper
  // around it would look set and then call nothing.
  if (ok) cb = [ok] { ok(); };
  w.PutWithHead(std::move(url), std::move(heads), std::move(data), cb, text(fail));
}

// Exports one operation twice, as a method on an instance and as a plain function on the class. A
// is deduced from op without its leading W&, so for get it is a string and two TextFn, and params
// must name just those three.
template <class... A>
void both(luabind::Class<W, engine::Behaviour>& cls, const char* name, void (*op)(W&, A...), const char* summary,
          std::initializer_list<const char*> params) {
  cls.method(name, op).doc(summary).params(params);
  // The plain form takes only A, with no instance argument, and supplies the instance itself.
  cls.function(name,
               [op](A... a) {
                 // Looked up on each call rather than captured at registration, so the instance of
                 // the moment is used. The Ref is held in a local until op returns.
                 engine::Ref<W> w = W::Instance();
                 // Instance can come back null, and op takes a reference, so this must be checked
                 // before the dereference.
                 if (!w) throw std::runtime_error("C_WebRequest: the helper's object was destroyed");
                 // Forwarding by A moves the by-value arguments and keeps references as they are:
                 // for post the url string is moved, while the WebForm& still names the caller's
                 // form.
                 op(*w, std::forward<A>(a)...);
               })
      .doc(summary)
      .params(params);
}

}  // namespace

// The names in each list follow the order of the adapter's parameters after W&, and the same list
// describes both forms. A parameter added to an adapter needs its name added here as well.
void OpenWebRequestLuaApi(luabind::State& state) {
  luabind::Module m(state);
  auto cls = m.beginClass<W, engine::Behaviour>("C_WebRequest");
  cls.doc("Runs HTTP requests as tasks on its object and reports through callbacks; GET addresses may also be "
          "local: \"file://\" + path, a \"jar:\" package path or a plain path")
      .staticProperty("Instance", &W::Instance)
      .doc("The one instance");
  both(cls, "Get", &get, "GET url; success(text) or fail(error)", {"url", "successCallback", "failCallback"});
  both(cls, "GetBytes", &getBytes, "GET url; success(bytes) or fail(error)",
       {"url", "successCallback", "failCallback"});
  both(cls, "DownloadFile", &downloadFile,
       "Streams url into the folder through a .temp file, resuming it when breakpoint is true; "
       "progress(done, total), error(text), complete(url); only an answer that carries the file completes, "
       "anything else leaves the .temp as it was",
       {"url", "downloadFilePath", "progressCallback", "errorCallback", "completeCallback", "breakpoint"});
  both(cls, "GetTexture", &getTexture, "Downloads a PNG or JPEG texture; failures are only logged",
       {"url", "actionResult"});
  both(cls, "GetAssetBundle", &getAssetBundle, "Downloads and loads a bundle; nil on failure", {"url", "actionResult"});
  // audioType goes through to GetAudioClip unchanged; no range is checked on this side.
  both(cls, "GetAudioClip", &getAudioClip,
       "Downloads an audio clip of the audio type (14: Ogg Vorbis); failures are only logged",
       {"url", "actionResult", "audioType"});
  both(cls, "Post", &post, "POST of a form; success(text) or fail(error)",
       {"serverURL", "formData", "successCallback", "failCallback"});
  both(cls, "PostWithHead", &postWithHead,
       "POST of a raw text body with header name/value pairs; success(text) or fail(error)",
       {"serverURL", "heads", "formData", "successCallback", "failCallback"});
  both(cls, "UploadByPut", &uploadByPut, "PUT of raw bytes; result(true) or result(false)",
       {"url", "contentBytes", "actionResult"});
  both(cls, "PutWithHead", &putWithHead, "PUT of raw bytes with header name/value pairs; success() or fail(error)",
       {"serverURL", "heads", "data", "successCallback", "failCallback"});
  cls.endClass();
}

}  // namespace vastmoor
