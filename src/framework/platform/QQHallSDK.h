#pragma once
// The desktop game hall: the hall starts the client with the player's identity on the
// command line and listens on a local WebSocket. QQHallSDK answers the scripts' shell events
// in place of the native shell, sends purchase and exit commands to the hall, reports
// analytics events, and turns the engine's quit request into a question to the scripts.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/boot/Singleton.h"
#include "framework/net/GameWebSocket.h"
#include "framework/platform/AnalyticsClient.h"

namespace vastmoor {

// What identifies the product to the hall and to analytics (the desktop shell settings).
struct HallSettings {
  int32_t appId = 1000;
  std::string gameId = "1000";
  AnalyticsSettings analytics;
};

class QQHallSDK : public Singleton<QQHallSDK> {
 public:
  int32_t appId = 1000;
  std::string openId, key, pfkey;
  int32_t port = 0;
  int32_t debug = 0;
  std::unique_ptr<GameWebSocket> webSocket;
  std::unique_ptr<AnalyticsClient> ta;
  int32_t pkgDistributeId = 1;
  bool isForceExit = false;

  // Used by the next InitData and by the device information.
  void Configure(HallSettings settings);
  const HallSettings& settings() const { return _settings; }

  // Reads the hall arguments; with a port and an open id sets up analytics, the hall
  // connection and the quit handler. Throws std::runtime_error for a "port" or "hallDebug"
  // argument that is not a number and for game information without an integer
  // "pkgDistributeId"; the steps after that do not run.
  void InitData(const std::vector<std::string>& commandLine);
  // One script event; returns its answer ("" for most). Throws std::runtime_error when the
  // text is not an event envelope with object params, and for analytics events that cannot
  // be reported; nothing is sent then.
  std::string GameToQQHall(const std::string& json);
  void SendMessageToHall(const std::string& cmd, const std::string& param);
  void CustomMsg(const std::string& cmd, const std::string& param);
  void PayQQGame(const std::string& goodstokenurl, int32_t sandbox);
  void PayQQVip();
  void ExitQQGame();
  // The engine's quit request: tells the scripts ("exiteGameWin") and lets the quit go ahead
  // only once ExitQQGame has been called.
  bool WantoQuit();
  std::string GetGameInfo();
  std::string GetDeviceInfo() const;
  std::string GetNotchInfo() const;
  // Opens an http or https URL in the system browser; anything else is refused with a log line.
  bool OpenWebSDK(const std::string& url);

  void InitWebSocket();
  void ReConnect();
  void Close();
  void ClearWebSocket();

  // The hall connection's address, "" before InitData found a port and an id.
  std::string Address() const;
  // Back to the state of a fresh process: connection dropped, quit handler removed.
  void Reset();
  ~QQHallSDK();

 private:
  friend class Singleton<QQHallSDK>;
  QQHallSDK() = default;

  AnalyticsClient& analytics(const char* event);

  HallSettings _settings;
  int _quitHandler = 0;
};

}  // namespace vastmoor
