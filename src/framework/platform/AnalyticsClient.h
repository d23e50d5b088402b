#pragma once
// The analytics client of the game hall build: events and user properties are queued in
// memory and uploaded as JSON batches by POST through the HTTP helper (C_WebRequest), one
// batch at a time, oldest first. A failed upload keeps its batch and is retried with a
// doubling delay, so while the process lives nothing queued is lost, and nothing is sent
// twice unless the endpoint failed an upload it had in fact accepted. Without an endpoint
// events are only kept and counted. Main thread only. The batch format is in docs/formats.md.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace vastmoor {

struct AnalyticsSettings {
  // The analytics project this title reports to.
  static constexpr const char* kProjectAppId = "3e17b02c6d9f48a1b5c07e2d94f6a83b";
  std::string appId = kProjectAppId;
  // The upload address (http:// or https://); empty: nothing is ever sent.
  std::string endpoint;
  // Events per batch.
  size_t batchSize = 50;
  // Delay before the first retry of a failed upload, doubled on each further failure.
  double retrySeconds = 1.0;
  double maxRetrySeconds = 60.0;
};

class AnalyticsClient {
 public:
  using Properties = nlohmann::ordered_json;  // an object; member order is kept

  explicit AnalyticsClient(AnalyticsSettings settings);
  ~AnalyticsClient();
  AnalyticsClient(const AnalyticsClient&) = delete;
  AnalyticsClient& operator=(const AnalyticsClient&) = delete;

  // Queues an event; properties must be a JSON object (std::invalid_argument otherwise).
  void Track(const std::string& eventName, const Properties& properties);
  // Queues a user-property set.
  void UserSet(const Properties& properties);
  // Events queued from now on carry this account id.
  void Login(const std::string& accountId);
  // Starts uploading what is queued (nothing when no endpoint is set, or while an upload or a
  // retry is pending: that one goes on through the whole queue).
  void Flush();

  const AnalyticsSettings& settings() const;
  const std::string& accountId() const;
  const std::string& distinctId() const;
  // Events not yet accepted by the endpoint (including the batch being sent).
  size_t Queued() const;
  // Events the endpoint accepted, and uploads that failed.
  size_t Sent() const;
  size_t Failures() const;
  // Whether an upload is on its way or waiting for its retry.
  bool Busy() const;

  struct State;  // shared with the uploads on their way, which outlive a dropped client

 private:
  std::shared_ptr<State> state_;
};

}  // namespace vastmoor
