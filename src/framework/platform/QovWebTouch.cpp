/*
 * Fans touch texts from the host page out to subscribers, with one list per touch kind. The first
 * subscriber of a kind makes the page register the matching static entry point; the page later
 * calls that entry, and deliver hands the raw text to the list in subscription order. When a
 * removal leaves a list empty, the page is told to stop. Lists and page live in one static object
 * without a lock. Parsing is separate: a subscriber that wants records calls
 * OnQovTouchCallback::Parse itself.
 */
#include "framework/platform/QovWebTouch.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <stdexcept>

#include "engine/Log.h"

namespace vastmoor {
namespace {

// kKinds is the count that sizes the arrays; kNames must keep the same order as these values.
enum Kind { kStart, kMove, kEnd, kCancel, kKinds };

const char* const kNames[kKinds] = {"QovOnTouchStart", "QovOnTouchMove", "QovOnTouchEnd", "QovOnTouchCancel"};

struct Lists {
  std::vector<QovWebTouch::Callback> actions[kKinds];  // OnTouchStartAction ... OnTouchCancelAction
  // Never null, because SetPage swaps null for a stub; the code below dereferences it unchecked.
  std::shared_ptr<QovWebPage> page = std::make_shared<QovWebPage>();
};

Lists& lists() {
  static Lists l;
  return l;
}

void deliver(Kind kind, const std::string& msg) {
  if (msg.empty()) return;
  // Because of the copy, a subscriber removed during delivery still hears the current text, and
  // one added hears only later ones.
  auto subscribers = lists().actions[kind];  // a subscriber may unsubscribe while called
  for (auto& cb : subscribers) {
    if (cb && *cb) (*cb)(msg);
  }
}

void subscribe(Kind kind, QovWebTouch::Callback cb) {
  auto& l = lists();
  // Tested before the push, so only the first subscriber registers with the page. A text the page
  // sends during that registration does not reach the new subscriber.
  if (l.actions[kind].empty()) {
    engine::Log::info(kNames[kind]);
    switch (kind) {
      case kStart: l.page->QovOnTouchStart(&QovWebTouch::_OnTouchStartCallback); break;
      case kMove: l.page->QovOnTouchMove(&QovWebTouch::_OnTouchMoveCallback); break;
      case kEnd: l.page->QovOnTouchEnd(&QovWebTouch::_OnTouchEndCallback); break;
      case kCancel: l.page->QovOnTouchCancel(&QovWebTouch::_OnTouchCancelCallback); break;
      case kKinds: break;
    }
  }
  l.actions[kind].push_back(std::move(cb));
}

void unsubscribe(Kind kind, const QovWebTouch::Callback& cb) {
  auto& l = lists();
  auto& list = l.actions[kind];
  if (cb) {
    // One subscription per removal, the latest first, as a multicast list removes it.
    auto it = std::find(list.rbegin(), list.rend(), cb);
    // base() of a reverse iterator points one past its element, hence the step. For [a, b, a] and
    // cb a, the match is index 2, and next(it).base() is index 2 as well.
    if (it != list.rend()) list.erase(std::next(it).base());
  } else {
    list.clear();
  }
  if (!list.empty()) return;
  switch (kind) {
    case kStart: l.page->QovOffTouchStart(); break;
    case kMove: l.page->QovOffTouchMove(); break;
    case kEnd: l.page->QovOffTouchEnd(); break;
    case kCancel: l.page->QovOffTouchCancel(); break;
    case kKinds: break;
  }
}

// Missing members become 0; a member of the wrong type raises a JSON exception, which Parse
// converts.
QovTouch touchFrom(const nlohmann::json& j) {
  if (!j.is_object()) throw std::runtime_error("touch point is not an object");
  QovTouch t;
  t.clientX = j.value("clientX", 0.0f);
  t.clientY = j.value("clientY", 0.0f);
  t.identifier = j.value("identifier", 0);
  t.pageX = j.value("pageX", 0.0f);
  t.pageY = j.value("pageY", 0.0f);
  return t;
}

std::vector<QovTouch> touchesFrom(const nlohmann::json& doc, const char* key) {
  std::vector<QovTouch> out;
  auto it = doc.find(key);
  // An absent or null list counts as no touches.
  if (it == doc.end() || it->is_null()) return out;
  if (!it->is_array()) throw std::runtime_error(std::string("\"") + key + "\" is not an array");
  for (auto& p : *it) out.push_back(touchFrom(p));
  return out;
}

}  // namespace

OnQovTouchCallback OnQovTouchCallback::Parse(const std::string& json) {
  // With exceptions off, malformed text yields a discarded value, tested next.
  auto doc = nlohmann::json::parse(json, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) throw std::runtime_error("touch event is not a JSON object");
  try {
    OnQovTouchCallback e;
    e.changedTouches = touchesFrom(doc, "changedTouches");
    // The LL default makes value() read 64 bits, enough for a stamp like 123456789012.
    e.timeStamp = doc.value("timeStamp", 0LL);
    e.touches = touchesFrom(doc, "touches");
    return e;
  } catch (const nlohmann::json::exception& ex) {
    // The library's exceptions do not derive from std::runtime_error, so {"timeStamp":"x"} is
    // rethrown here as the promised type.
    throw std::runtime_error(std::string("touch event: ") + ex.what());
  }
}

void QovWebPage::QovInitTouchEvent() { engine::Log::info("InitTouchEvent not support"); }
void QovWebPage::QovOnTouchStart(Entry) { engine::Log::info("QovOnTouchStart not support"); }
void QovWebPage::QovOnTouchMove(Entry) { engine::Log::info("QovOnTouchMove not support"); }
void QovWebPage::QovOnTouchEnd(Entry) { engine::Log::info("QovOnTouchEnd not support"); }
void QovWebPage::QovOnTouchCancel(Entry) { engine::Log::info("QovOnTouchCancel not support"); }
void QovWebPage::QovOffTouchStart() { engine::Log::info("QovOffTouchStart not support"); }
void QovWebPage::QovOffTouchMove() { engine::Log::info("QovOffTouchMove not support"); }
void QovWebPage::QovOffTouchEnd() { engine::Log::info("QovOffTouchEnd not support"); }
void QovWebPage::QovOffTouchCancel() { engine::Log::info("QovOffTouchCancel not support"); }

void QovWebTouch::OnTouchStart(Callback cb) { subscribe(kStart, std::move(cb)); }
void QovWebTouch::OnTouchMove(Callback cb) { subscribe(kMove, std::move(cb)); }
void QovWebTouch::OnTouchEnd(Callback cb) { subscribe(kEnd, std::move(cb)); }
void QovWebTouch::OnTouchCancel(Callback cb) { subscribe(kCancel, std::move(cb)); }
void QovWebTouch::OffTouchStart(Callback cb) { unsubscribe(kStart, cb); }
void QovWebTouch::OffTouchMove(Callback cb) { unsubscribe(kMove, cb); }
void QovWebTouch::OffTouchEnd(Callback cb) { unsubscribe(kEnd, cb); }
void QovWebTouch::OffTouchCancel(Callback cb) { unsubscribe(kCancel, cb); }

void QovWebTouch::_OnTouchStartCallback(const std::string& msg) { deliver(kStart, msg); }
void QovWebTouch::_OnTouchMoveCallback(const std::string& msg) { deliver(kMove, msg); }
void QovWebTouch::_OnTouchEndCallback(const std::string& msg) { deliver(kEnd, msg); }
void QovWebTouch::_OnTouchCancelCallback(const std::string& msg) { deliver(kCancel, msg); }

void QovWebTouch::SetPage(std::shared_ptr<QovWebPage> page) {
  // Existing subscriptions are not registered with the new page, so set it before the first
  // subscriber arrives.
  lists().page = page ? std::move(page) : std::make_shared<QovWebPage>();
}

void QovWebTouch::ResetForTests() {
  // Cleared directly, so the old page gets no Off calls.
  for (auto& l : lists().actions) l.clear();
  SetPage(nullptr);
}

}  // namespace vastmoor
