#pragma once
// Touch events from the maker's web host page. The page calls the four entry points with
// the JSON text of a touch event; every subscriber of that kind hears it. Outside the web
// build the page functions only log that they are not supported.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/boot/Singleton.h"

namespace vastmoor {

struct QovTouch {
  float clientX = 0;
  float clientY = 0;
  int identifier = 0;
  float pageX = 0;
  float pageY = 0;
};

struct OnQovTouchCallback {
  std::vector<QovTouch> changedTouches;
  long long timeStamp = 0;
  std::vector<QovTouch> touches;

  // Throws std::runtime_error on text that is not such an event.
  static OnQovTouchCallback Parse(const std::string& json);
};

// What the host page offers; in builds other than the web build every call only logs.
class QovWebPage {
public:
  using Entry = std::function<void(const std::string&)>;
  virtual ~QovWebPage() = default;
  virtual void QovInitTouchEvent();
  virtual void QovOnTouchStart(Entry entry);
  virtual void QovOnTouchMove(Entry entry);
  virtual void QovOnTouchEnd(Entry entry);
  virtual void QovOnTouchCancel(Entry entry);
  virtual void QovOffTouchStart();
  virtual void QovOffTouchMove();
  virtual void QovOffTouchEnd();
  virtual void QovOffTouchCancel();
};

class QovWebTouch : public Singleton<QovWebTouch> {
public:
  // A subscriber is a shared callback; unsubscribing compares by identity.
  using Callback = std::shared_ptr<std::function<void(const std::string&)>>;

  void OnTouchStart(Callback cb);
  void OnTouchMove(Callback cb);
  void OnTouchEnd(Callback cb);
  void OnTouchCancel(Callback cb);
  // Removes one subscription of cb (its latest), or every subscriber when cb is null; the page
  // is told to stop once none is left.
  void OffTouchStart(Callback cb = nullptr);
  void OffTouchMove(Callback cb = nullptr);
  void OffTouchEnd(Callback cb = nullptr);
  void OffTouchCancel(Callback cb = nullptr);

  // Entry points the page calls.
  static void _OnTouchStartCallback(const std::string& msg);
  static void _OnTouchMoveCallback(const std::string& msg);
  static void _OnTouchEndCallback(const std::string& msg);
  static void _OnTouchCancelCallback(const std::string& msg);

  static void SetPage(std::shared_ptr<QovWebPage> page);
  static void ResetForTests();

private:
  friend class Singleton<QovWebTouch>;
  QovWebTouch() = default;
};

}  // namespace vastmoor
