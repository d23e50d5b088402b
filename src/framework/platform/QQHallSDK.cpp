/*
 * Plays the hall's side of the shell for the scripts and holds the login, the socket and the
 * analytics client that its methods share. Configure comes first, then InitData reads the login
 * from the arguments and, if it is complete, creates the analytics client, the connection and the
 * quit handler. After that GameToQQHall takes each script event and, depending on its name,
 * returns an answer, calls back through SDKInterface, sends a record over the socket or queues
 * analytics. Reset drops all of this, so the sequence can start again.
 */
#include "framework/platform/QQHallSDK.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <stdexcept>

#include "engine/Application.h"
#include "engine/Resources.h"
#include "framework/diag/GameDebug.h"
#include "framework/luaapi/FunctionUtil.h"
#include "framework/net/GameWebSocket.h"
#include "framework/platform/HallRecords.h"
#include "framework/platform/SDKInterface.h"
#include "host/DesktopShell.h"
#include "host/OpenWeb.h"

namespace vastmoor {
namespace {

using nlohmann::ordered_json;

// Both log prefixes end in a full-width colon.
constexpr const char* kSdkData = "SDKData\xEF\xBC\x9A";
constexpr const char* kSent = "\xE5\x8F\x91\xE9\x80\x81\xE8\xAF\xB7\xE6\xB1\x82\xEF\xBC\x9A";  // 发送请求：

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Searches from the start after every removal, so text joined by a removal is found too: taking
// "id=" out of "idid==" leaves nothing. part must not be empty, or the loop would not end.
std::string removeAll(std::string text, const std::string& part) {
  for (size_t at; (at = text.find(part)) != std::string::npos;) text.erase(at, part.size());
  return text;
}

// The whole text must be a number that fits in 32 bits: "-5" passes, while "", "+5", "12a" and
// "3000000000" throw.
int32_t parseInt(const std::string& text, const std::string& what) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw std::runtime_error(fmt::format("{}: \"{}\" is not an integer", what, text));
  return value;
}

// A member taken as text: a string as it is, anything else as its JSON.
std::string textOf(const ordered_json& obj, const char* key, const char* where) {
  // A number and its text form come out alike, 7 and "7" both as 7, so callers can pass the result
  // to parseInt either way.
  auto it = obj.find(key);
  if (it == obj.end()) throw std::runtime_error(fmt::format("{}: no \"{}\"", where, key));
  return it->is_string() ? it->get<std::string>() : it->dump();
}

ordered_json parseObject(const std::string& text, const std::string& what) {
  auto doc = ordered_json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    throw std::runtime_error(what + " is not a JSON object: " + text.substr(0, 200));
  return doc;
}

// An object member, or a string member holding an object's text.
ordered_json objectMember(const ordered_json& obj, const char* key, const char* where) {
  auto it = obj.find(key);
  if (it == obj.end()) throw std::runtime_error(fmt::format("{}: no \"{}\"", where, key));
  if (it->is_object()) return *it;
  if (it->is_string()) return parseObject(it->get<std::string>(), fmt::format("{} \"{}\"", where, key));
  throw std::runtime_error(fmt::format("{}: \"{}\" is not an object: {}", where, key, it->dump()));
}

}  // namespace

QQHallSDK::~QQHallSDK() = default;

void QQHallSDK::Configure(HallSettings settings) {
  _settings = std::move(settings);
  appId = _settings.appId;
}

void QQHallSDK::InitData(const std::vector<std::string>& commandLine) {
  for (size_t i = 0; i < commandLine.size(); ++i) {
    if (contains(commandLine[i], "-serverAddr") && i + 1 < commandLine.size()) {
      ++i;
      FunctionUtil::ServerAddr = commandLine[i];
    }
    const std::string& arg = commandLine[i];
    if (arg == "-ab") FunctionUtil::IsUseAB = true;
    if (contains(arg, "port")) {
      std::string digits;
      // All digits of the argument are joined, so "-port=8080" gives 8080; an argument with "port"
      // but no digit throws.
      for (char c : arg)
        if (c >= '0' && c <= '9') digits += c;
      port = parseInt(digits, "hall argument \"" + arg.substr(0, 100) + "\"");
      GameDebug::Log("port:" + std::to_string(port));
    }
    if (contains(arg, "id=")) {
      openId = removeAll(arg, "id=");
      GameDebug::Log("Openid:" + openId);
    }
    // "pfkey=" also contains "key=", so the name before the first = is compared as well; without
    // that the pfkey value would land in key.
    if (contains(arg, "key=") && arg.substr(0, arg.find('=')) == "key") {
      key = removeAll(arg, "key=");
      GameDebug::Log("Openkey:" + MaskSecret(key));
    }
    if (contains(arg, "pfkey=")) {
      pfkey = removeAll(arg, "pfkey=");
      GameDebug::Log("pfkey:" + MaskSecret(pfkey));
    }
    if (auto at = arg.find("hallDebug="); at != std::string::npos)
      debug = parseInt(arg.substr(at + 10), "hall argument \"" + arg.substr(0, 100) + "\"");
  }
  // Set for every argument list read to its end, even when the login below is incomplete.
  FunctionUtil::IsUseAB = true;
  // An incomplete login is logged, not thrown: this call then creates no analytics client,
  // connection or quit handler.
  if (port == 0 || openId.empty()) {
    GameDebug::Log(
        "\xE6\x9C\xAA\xE6\xA3\x80\xE6\x9F\xA5\xE5\x88\xB0openid\xE5\x92\x8C\xE7\xAB\xAF\xE5\x8F\xA3\xE5\x8F\xB7! "
        "\xE8\xAF\xB7\xE6\xA3\x80\xE6\x9F\xA5\xE6\xB8\xB8\xE6\x88\x8F\xE6\x98\xAF\xE5\x90\xA6\xE9\x85\x8D\xE7\xBD\xAE"
        "\xE4\xBA\x86websocket\xE5\x90\xAF\xE5\x8A\xA8");  // 未检查到openid和端口号! 请检查游戏是否配置了websocket启动
    return;
  }
  // Made before the Version text is read, so the analytics client exists even if that text is
  // missing or malformed and the throw abandons the rest of the setup.
  ta = std::make_unique<AnalyticsClient>(_settings.analytics);
  auto info = engine::Resources::loadText("Version").value_or("");
  if (info.empty()) throw std::runtime_error("hall: the \"Version\" text is empty");
  auto doc = parseObject(info, "hall: the \"Version\" text");
  pkgDistributeId = parseInt(textOf(doc, "pkgDistributeId", "hall: the \"Version\" text"), "hall: \"pkgDistributeId\"");
  InitWebSocket();
  // The zero check keeps a second InitData from adding a second handler. The handler holds this,
  // so Reset has to remove it.
  if (_quitHandler == 0) _quitHandler = engine::Application::instance().addWantsToQuit([this] { return WantoQuit(); });
}

std::string QQHallSDK::Address() const {
  if (port == 0 || openId.empty()) return "";
  return "ws://127.0.0.1:" + std::to_string(port) + "/websocket/" + openId;
}

void QQHallSDK::InitWebSocket() {
  auto ws = std::make_unique<GameWebSocket>();
  GameWebSocket& hall = *ws;
  webSocket = std::move(ws);
  hall.Connect(Address());
  hall.openCallback.Add(
      [] { GameDebug::Log("\xE8\xBF\x9E\xE6\x8E\xA5\xE5\xBB\xBA\xE7\xAB\x8B\xE6\x88\x90\xE5\x8A\x9F"); });
  hall.receiveCallback.Add([](const std::string& m) { GameDebug::Log("WebSocket received! Message: " + m); });
  hall.closeCallback.Add(
      [](uint16_t, const std::string& reason) { GameDebug::Log("WebSocket Close! Message: " + reason); });
  hall.errorCallback.Add([](const std::string& e) { GameDebug::Log("WebSocket Error! Message: " + e); });
}

void QQHallSDK::ReConnect() {
  // Only a missing GameWebSocket object is replaced; Close and ClearWebSocket keep theirs, so
  // after them this does nothing.
  if (!webSocket) InitWebSocket();
}

void QQHallSDK::Close() {
  if (webSocket && webSocket->webSocket) webSocket->Close();
}

void QQHallSDK::ClearWebSocket() {
  if (!webSocket) return;
  webSocket->openCallback.Clear();
  webSocket->receiveCallback.Clear();
  webSocket->closeCallback.Clear();
  webSocket->errorCallback.Clear();
}

void QQHallSDK::SendMessageToHall(const std::string& cmd, const std::string& param) {
  std::string text = MsgItem{cmd, param}.ToJson();
  // A message that finds no socket is dropped, not queued, and the caller is not told.
  if (!webSocket || !webSocket->webSocket) {
    GameDebug::Log(
        "\xE8\xBF\x9E\xE6\x8E\xA5\xE5\xB7\xB2\xE6\x96\xAD\xE5\xBC\x80\xEF\xBC\x8C\xE6\xB6\x88\xE6\x81\xAF\xE5\x8F\x91"
        "\xE9\x80\x81\xE5\xA4\xB1\xE8\xB4\xA5");  // 连接已断开，消息发送失败
    return;
  }
  webSocket->SendString(text);
  // The parameter carries the login key: only the command is logged.
  GameDebug::Log(std::string(kSent) + cmd);
}

void QQHallSDK::CustomMsg(const std::string& cmd, const std::string& param) {
  if (!cmd.empty()) SendMessageToHall(cmd, param);
}

void QQHallSDK::PayQQGame(const std::string& goodstokenurl, int32_t sandbox) {
  // The URL is form-encoded here, so the caller passes it plain; an already encoded % would become
  // %25.
  BuyItem item{"buy", appId, openId, key, FormUrlEncode(goodstokenurl), sandbox};
  SendMessageToHall("pay", item.ToJson());
}

void QQHallSDK::PayQQVip() {
  VipItem item{"openVip", appId, openId, key};
  SendMessageToHall("buy_vip", item.ToJson());
}

void QQHallSDK::ExitQQGame() {
  // The order matters: the farewell needs the socket still there, and isForceExit must be set
  // before quit, because WantoQuit returns it.
  SendMessageToHall("game_exit", "");
  Close();
  isForceExit = true;
  engine::Application::instance().quit();
}

// A window close or a signal only notifies the scripts while isForceExit is false; the quit goes
// through after they answer with exitGame, which calls ExitQQGame.
bool QQHallSDK::WantoQuit() {
  SDKInterface::Instance().OnSDKCallback(R"({"event":"exiteGameWin","params":"success"})");
  return isForceExit;
}

std::string QQHallSDK::GetGameInfo() {
  std::string text = engine::Resources::loadText("Version").value_or("");
  GameDebug::Log("TextgameInfo: = " + text);
  if (text.empty()) {
    GameDebug::Log("\xE6\x9C\xAA\xE9\x85\x8D\xE7\xBD\xAEVersion");  // 未配置Version
    return "";
  }
  return text;
}

std::string QQHallSDK::GetDeviceInfo() const { return host::DesktopShell::DeviceInfo(_settings.gameId); }

std::string QQHallSDK::GetNotchInfo() const { return R"({"direction":"1","notchHeight":0})"; }

bool QQHallSDK::OpenWebSDK(const std::string& url) { return host::OpenWeb(url); }

AnalyticsClient& QQHallSDK::analytics(const char* event) {
  if (!ta) throw std::runtime_error(std::string(event) + ": no analytics client (the hall arguments were not read)");
  return *ta;
}

std::string QQHallSDK::GameToQQHall(const std::string& json) {
  // The envelope checks come first for every event, so even sdkInit throws without a params
  // object. An unknown event passes them, is logged and returns an empty string.
  auto doc = parseObject(json, "hall event");
  std::string event = textOf(doc, "event", "hall event");
  ordered_json params = objectMember(doc, "params", "hall event");
  GameDebug::Log(kSdkData + json);
  if (event == "sdkInit") {
    SDKInterface::Instance().OnSDKCallback(R"({"event":"initCallback","params":"sucess"})");
  } else if (event == "checkUserInfo") {
    SDKInterface::Instance().OnSDKCallback(R"({"event":"loginCallback","params":"ssucess"})");
  } else if (event == "sdkLogin") {
    std::string user = UserItem{appId, openId, port, key, pfkey}.ToJson();
    SDKInterface::Instance().OnSDKCallback(R"({"event":"authCodeCallback","params":)" + user + "}");
  } else if (event == "getGameInfo") {
    return GetGameInfo();
  } else if (event == "getDeviceInfo") {
    return GetDeviceInfo();
  } else if (event == "getNotchInfo") {
    return GetNotchInfo();
  } else if (event == "exitGame") {
    ExitQQGame();
  } else if (event == "payGame") {
    std::string url = textOf(params, "goodstokenurl", "payGame");
    int32_t sandbox = parseInt(textOf(params, "sandbox", "payGame"), "payGame \"sandbox\"");
    PayQQGame(url, sandbox);
  } else if (event == "openWeb") {
    OpenWebSDK(textOf(params, "url", "openWeb"));
  } else if (event == "reportData") {
    ordered_json data = objectMember(params, "data", "reportData");
    std::string name = "reportData";
    ordered_json properties = ordered_json::object();
    // For {"event":"login","level":3} the name is login and the properties are event, level and
    // package_id; without an event member the name stays reportData.
    for (auto& [k, v] : data.items()) {
      if (k == "event") name = v.is_string() ? v.get<std::string>() : v.dump();
      properties[k] = v;
    }
    // The id is added by this code, so data that brings its own is refused before anything is
    // queued rather than overwritten.
    if (properties.contains("package_id"))
      throw std::runtime_error("reportData: \"data\" already holds the key \"package_id\"");
    properties["package_id"] = pkgDistributeId;
    AnalyticsClient& client = analytics("reportData");
    GameDebug::Log(name);
    client.Track(name, properties);
    client.Flush();
  } else if (event == "reportUserData") {
    ordered_json info = objectMember(params, "info", "reportUserData");
    AnalyticsClient& client = analytics("reportUserData");
    client.UserSet(info);
    client.Flush();
  } else if (event == "setAccountId") {
    GameDebug::Log("setAccountId");
    // An empty params object, given directly or as the text {}, is accepted and ignored; any other
    // one without roleId throws.
    auto raw = doc.find("params");
    std::string text = raw->is_string() ? raw->get<std::string>() : raw->dump();
    if (text != "{}") {
      std::string roleId = textOf(params, "roleId", "setAccountId");
      AnalyticsClient& client = analytics("setAccountId");
      client.Login(roleId);
      client.Flush();
    }
  }
  return "";
}

void QQHallSDK::Reset() {
  // FunctionUtil::ServerAddr and IsUseAB are not touched by Reset, so those keep what InitData
  // gave them.
  if (_quitHandler) engine::Application::instance().removeWantsToQuit(_quitHandler);
  _quitHandler = 0;
  webSocket.reset();
  ta.reset();
  _settings = HallSettings{};
  appId = _settings.appId;
  openId.clear();
  key.clear();
  pfkey.clear();
  port = 0;
  debug = 0;
  pkgDistributeId = 1;
  isForceExit = false;
}

}  // namespace vastmoor
