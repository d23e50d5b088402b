/*
 * Collects analytics events as JSON and posts them in numbered batches to the configured endpoint,
 * one batch at a time. Track and UserSet stamp an event and put it in the queue; Flush starts
 * sending, and each successful upload starts the next until the queue is empty. A failed batch
 * stays at the front and is sent again after a growing delay. The client owns the shared state,
 * while pending answers and retries hold weak pointers, so they do nothing once the client is
 * gone. The state has no lock of its own.
 */
#include "framework/platform/AnalyticsClient.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Task.h"
#include "engine/Time.h"
#include "framework/boot/TaskProxy.h"
#include "framework/net/C_WebRequest.h"

namespace vastmoor {

using nlohmann::ordered_json;

struct AnalyticsClient::State {
  AnalyticsSettings settings;
  std::string accountId;
  std::string distinctId = engine::newGuid();
  std::deque<ordered_json> queue;  // oldest first; the batch on its way is its front part
  // Given out when an event is stamped, while the batch number is taken when a body is built; a
  // retry therefore repeats both.
  int64_t nextSeq = 1;
  int64_t nextBatch = 1;
  size_t inFlight = 0;        // events of the front in the batch being sent
  ordered_json inFlightBody;  // resent unchanged on a retry
  // Also true while a request is unanswered, so it blocks a second send in both situations.
  bool waiting = false;       // a retry is scheduled
  // 0 means that no failure has happened since the last success.
  double delay = 0;
  size_t sent = 0, failures = 0;

  ordered_json stamp(ordered_json event) {
    event["seq"] = nextSeq++;
    event["time"] = nowText();
    event["distinct_id"] = distinctId;
    // Events stamped before a login keep no account_id, even if they are sent after it.
    if (!accountId.empty()) event["account_id"] = accountId;
    return event;
  }

  static std::string nowText() {
    auto now = std::chrono::system_clock::now();
    // The part within the second: 1234567 ms gives 567, printed with three digits, so 7 becomes
    // ".007".
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return fmt::format("{}.{:03}Z", buf, ms);
  }
};

namespace {

using StatePtr = std::shared_ptr<AnalyticsClient::State>;

void send(const StatePtr& s);

engine::Task retryLater(std::weak_ptr<AnalyticsClient::State> weak, double seconds) {
  // Real time, so that a paused game (time scale 0) still gets its events out.
  const float due = engine::Time::current().realtimeSinceStartup() + static_cast<float>(seconds);
  co_await engine::WaitUntil(
      std::function<bool()>([due] { return engine::Time::current().realtimeSinceStartup() >= due; }));
  if (auto s = weak.lock()) {
    // Has to come before send(), which returns at once while waiting is set.
    s->waiting = false;
    send(s);
  }
}

// Removes the batch from the front. New events join at the back, so they are untouched: with 5
// queued, a batch of 3 and 2 added meanwhile, 4 remain and the next batch starts with the oldest
// of them.
void uploaded(const StatePtr& s) {
  size_t n = std::min(s->inFlight, s->queue.size());
  s->queue.erase(s->queue.begin(), s->queue.begin() + static_cast<std::ptrdiff_t>(n));
  s->sent += n;
  s->inFlight = 0;
  // A null body tells send() to build a new batch.
  s->inFlightBody = nullptr;
  s->delay = 0;
  if (!s->queue.empty()) send(s);
}

void failedUpload(const StatePtr& s, const std::string& why) {
  ++s->failures;
  // With 5 s and a maximum of 60 s the delays are 5, 10, 20, 40, 60, 60; a success starts the
  // series again.
  s->delay = s->delay <= 0 ? s->settings.retrySeconds : std::min(s->delay * 2, s->settings.maxRetrySeconds);
  engine::Log::warning(
      fmt::format("analytics: upload of {} event(s) failed ({}); retrying in {:g} s", s->inFlight, why, s->delay));
  s->waiting = true;
  std::weak_ptr<AnalyticsClient::State> weak = s;
  TaskProxy::Run(retryLater(weak, s->delay), "analytics");
}

// Sends the front batch: the one that failed last time, unchanged, or a new one.
void send(const StatePtr& s) {
  if (s->settings.endpoint.empty() || s->waiting || s->queue.empty()) return;
  if (s->inFlightBody.is_null()) {
    // A batch size of 0 counts as 1, so a batch holds at least one event.
    s->inFlight = std::min(s->queue.size(), std::max<size_t>(s->settings.batchSize, 1));
    ordered_json body;
    body["appid"] = s->settings.appId;
    body["batch"] = s->nextBatch++;
    body["events"] = ordered_json::array();
    // Copied, because the events stay queued until the upload succeeds.
    for (size_t i = 0; i < s->inFlight; ++i) body["events"].push_back(s->queue[i]);
    s->inFlightBody = std::move(body);
  }
  s->waiting = true;  // until the answer comes
  std::weak_ptr<AnalyticsClient::State> weak = s;
  auto answer = [weak](bool ok, const std::string& why) {
    auto st = weak.lock();
    if (!st) return;
    // Cleared first, because uploaded() may call send() right away.
    st->waiting = false;
    if (ok)
      uploaded(st);
    else
      failedUpload(st, why);
  };
  // Invalid UTF-8 in an event is replaced instead of making dump() throw.
  std::string text = s->inFlightBody.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
  auto web = C_WebRequest::Instance();
  // Treated like a failed upload, so the batch is kept and tried again later.
  if (!web) {
    s->waiting = false;
    failedUpload(s, "no HTTP helper");
    return;
  }
  web->PostWithHead(
      s->settings.endpoint, {"Content-Type", "application/json"}, std::move(text),
      [answer](const std::string&) { answer(true, ""); }, [answer](const std::string& why) { answer(false, why); });
}

}  // namespace

AnalyticsClient::AnalyticsClient(AnalyticsSettings settings) : state_(std::make_shared<State>()) {
  state_->settings = std::move(settings);
}

// Events still in the queue are dropped with the state.
AnalyticsClient::~AnalyticsClient() = default;

void AnalyticsClient::Track(const std::string& eventName, const Properties& properties) {
  // Checked before stamping, so a rejected call uses up no sequence number.
  if (!properties.is_object()) throw std::invalid_argument("analytics Track: properties must be an object");
  ordered_json e;
  e["type"] = "track";
  e["event"] = eventName;
  e = state_->stamp(std::move(e));
  e["properties"] = properties;
  state_->queue.push_back(std::move(e));
}

void AnalyticsClient::UserSet(const Properties& properties) {
  if (!properties.is_object()) throw std::invalid_argument("analytics UserSet: properties must be an object");
  ordered_json e;
  e["type"] = "user_set";
  e = state_->stamp(std::move(e));
  e["properties"] = properties;
  state_->queue.push_back(std::move(e));
}

// Affects events stamped from now on; an empty id leaves account_id out again.
void AnalyticsClient::Login(const std::string& accountId) { state_->accountId = accountId; }

// Does nothing while a request or a retry is pending, or when the queue or the endpoint is empty.
void AnalyticsClient::Flush() { send(state_); }

const AnalyticsSettings& AnalyticsClient::settings() const { return state_->settings; }
const std::string& AnalyticsClient::accountId() const { return state_->accountId; }
const std::string& AnalyticsClient::distinctId() const { return state_->distinctId; }
// Includes the events of a batch that is on its way.
size_t AnalyticsClient::Queued() const { return state_->queue.size(); }
size_t AnalyticsClient::Sent() const { return state_->sent; }
size_t AnalyticsClient::Failures() const { return state_->failures; }
bool AnalyticsClient::Busy() const { return state_->waiting; }

}  // namespace vastmoor
