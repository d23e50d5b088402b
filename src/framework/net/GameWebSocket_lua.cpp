/*
 * Gives Lua scripts GameWebSocket objects, together with a comparable handle and a state enum for
 * the connection inside them. A function assigned to a callback field is wrapped in a handler type
 * known here before it goes into the C++ field, and reading the field searches the handlers for
 * that same type to hand the function back. Connect also stores a reference to the calling Lua
 * object, so that the object outlasts the script's own variables. The enum and the handle class
 * are registered before GameWebSocket, whose webSocket property returns that handle.
 */
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/net/WebSocket.h"
#include "framework/luaapi/LuaApi.h"
#include "framework/net/GameWebSocket.h"
#include "luabind/Module.h"
#include "luabind/Ref.h"
#include "luabind/State.h"

namespace vastmoor {
namespace {

// What a script holds for `webSocket`: a share of the connection, so it stays valid
// whatever happens to the GameWebSocket.
struct WebSocketHandle {
  std::shared_ptr<engine::WebSocket> ws;
};

// A handler assigned from Lua; reading the field gives this function back.
template <class F>
struct LuaHandler {
  F fn;
  // Templated on the arguments, so the same wrapper serves openCallback with none and
  // closeCallback with a code and a reason.
  template <class... X>
  void operator()(X&&... x) const {
    fn(std::forward<X>(x)...);
  }
};

// Bytes reach Lua as a string without an extra copy.
using LuaBytesFn = luabind::Function<void(std::string_view)>;
struct LuaBytesHandler {
  LuaBytesFn fn;
  // The view points into b and holds only for this call. The size is passed along, so zero bytes
  // inside a message do not end the string.
  void operator()(const GameWebSocket::Bytes& b) const {
    fn(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
  }
};

// The target lookup matches the stored type exactly, so H must be the very type the setter stored.
// A handler of another type is passed over, and if none matches the result is an empty F.
template <class H, class F, class Field>
F luaHandlerOf(const Field& field) {
  const auto& hs = field.handlers();
  // Walked from the back, so with several matching handlers the last one in the list is returned.
  for (auto it = hs.rbegin(); it != hs.rend(); ++it)
    if (auto* h = it->template target<H>()) return h->fn;
  return F{};
}

template <class F, class Field>
void exportCallback(luabind::Class<GameWebSocket>& cls, const char* name, Field GameWebSocket::*member,
                    const char* summary) {
  using H = LuaHandler<F>;
  cls.property(
         name, [member](GameWebSocket& g) { return luaHandlerOf<H, F>(g.*member); },
         [member](GameWebSocket& g, F f) {
           // An empty function is not wrapped: the H around it would sit in the field as a handler
           // with nothing to call.
           if (f)
             g.*member = H{std::move(f)};
           else
             (g.*member).Clear();
         })
      .doc(summary);
}

}  // namespace

void OpenGameWebSocketLuaApi(luabind::State& state) {
  using State = engine::WebSocket::State;
  luabind::Module m(state);
  m.beginNamespace("Engine")
      .enumeration<State>("WebSocketState")
      .doc("Ready states of a WebSocket connection")
      .value("Connecting", State::Connecting)
      .doc("0: the handshake is under way")
      .value("Open", State::Open)
      .doc("1: messages may be sent")
      .value("Closing", State::Closing)
      .doc("2: a close was sent or received")
      .value("Closed", State::Closed)
      .doc("3: the connection is over")
      .endEnum()
      .beginClass<WebSocketHandle>("WebSocket")
      .doc("A WebSocket client connection")
      .property("readyState", [](WebSocketHandle& h) { return h.ws->readyState(); })
      .doc("Connecting, Open, Closing or Closed (Engine.WebSocketState)")
      .property("url", [](WebSocketHandle& h) { return h.ws->url(); })
      .doc("The address it was made for")
      .metamethod("__eq", [](const WebSocketHandle& a, const WebSocketHandle& b) { return a.ws == b.ws; })
      .doc("Two handles of the same connection are equal")
      .params({"a", "b"})
      .endClass()
      .endNamespace();

  auto cls = m.beginClass<GameWebSocket>("GameWebSocket");
  cls.doc("One WebSocket connection with plain callbacks; sends are refused until it is open")
      .constructor<>()
      .doc("A new object without a connection");
  cls.property(
         "webSocket",
         [](GameWebSocket& g) -> std::optional<WebSocketHandle> {
           // No connection gives an empty optional rather than a handle around null, because
           // readyState and url follow h.ws without a check.
           if (!g.webSocket) return std::nullopt;
           // Each read builds a new handle, so two reads compare equal in a script only because
           // __eq compares the shared pointers inside.
           return WebSocketHandle{g.webSocket};
         },
         [](GameWebSocket& g, const WebSocketHandle* h) { g.webSocket = h ? h->ws : nullptr; })
      .doc("The connection made by the last Connect");
  exportCallback<luabind::Function<void()>>(cls, "openCallback", &GameWebSocket::openCallback,
                                            "Called when the connection opens");
  exportCallback<luabind::Function<void(const std::string&)>>(cls, "receiveCallback", &GameWebSocket::receiveCallback,
                                                              "Called with each text message");
  // Written out instead of using exportCallback, whose LuaHandler would pass the field's Bytes
  // straight to a function that takes a string_view.
  cls.property(
         "bytesCallback", [](GameWebSocket& g) { return luaHandlerOf<LuaBytesHandler, LuaBytesFn>(g.bytesCallback); },
         [](GameWebSocket& g, LuaBytesFn f) {
           if (f)
             g.bytesCallback = LuaBytesHandler{std::move(f)};
           else
             g.bytesCallback.Clear();
         })
      .doc("Called with each binary message, as a string of bytes");
  exportCallback<luabind::Function<void(uint16_t, const std::string&)>>(
      cls, "closeCallback", &GameWebSocket::closeCallback, "Called with the close code and reason");
  exportCallback<luabind::Function<void(const std::string&)>>(cls, "errorCallback", &GameWebSocket::errorCallback,
                                                              "Called with each error message");
  // The reference to the script's object keeps it (and so its callbacks) alive until its
  // connections have delivered their close events.
  cls.method("Connect",
             [](GameWebSocket& g, const std::string& address, luabind::CallSelf self) {
               // Connect comes first, so a throw from it leaves no reference behind to hold the
               // object.
               g.Connect(address);
               g.KeepWhileLive(std::make_shared<luabind::Ref>(luabind::Ref::fromStack(self.L, self.index)));
             })
      .doc(
          "Starts connecting to a ws:// or wss:// address and returns at once; the object stays alive "
          "until the connection has closed")
      .params({"address"});
  cls.method("Close", &GameWebSocket::Close).doc("Starts closing the connection");
  cls.method("SendString", &GameWebSocket::SendString).doc("Sends a text frame when open").params({"text"});
  cls.method("SendBytes", &GameWebSocket::SendBytes).doc("Sends a binary frame when open").params({"bytes"});
  cls.endClass();
}

}  // namespace vastmoor
