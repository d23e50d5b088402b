// The diagnostics components for the scripts: the statistics panel, the draw benchmark and the
// window title keeper.
#include <string>

#include "framework/diag/FPSable.h"
#include "framework/diag/PerformanceTest.h"
#include "framework/diag/SetWindowText.h"
#include "luabind/Module.h"

namespace vastmoor {

// Registers three diagnostics behaviours with the script module that the caller passes in. Each is
// one chain from beginClass to endClass, in which a doc or params call describes the entry just
// before it, so an entry has to be moved together with the lines that follow it. Plain members are
// bound by pointer and read the live component, while lambdas adapt what scripts should see in
// another form.
void OpenDiagComponentsLuaApi(luabind::Module& m) {
  using F = FPSable;
  // SetValue with two arguments leaves the colouring to the C++ defaults, while the three-argument
  // form passes true for the third C++ parameter. Leaving warning out therefore differs from
  // passing false: SetValue(0, 58, false) becomes f.SetValue(0, 58, true, false). IsSlotWarning
  // keeps no flag of its own but compares the slot's current colour with this panel's
  // _warningColor.
  m.beginClass<F, engine::Behaviour>("FPSable")
      .doc("A live statistics panel (frame rate, frame time, UI counts, memory, processor, RAM) in the UI layer")
      .staticProperty("DOT_OPT", [] { return std::string(1, FPSable::DOT_OPT); })
      .doc("The decimal point of the templates")
      .staticProperty("ZERO_OPT", [] { return std::string(1, FPSable::ZERO_OPT); })
      .doc("The zero digit of the templates")
      .field("_frameCount", &F::_frameCount)
      .doc("The last frame rate shown")
      .field("_lastUpdateTime", &F::_lastUpdateTime)
      .doc("Real time of the last rate update, seconds since start-up")
      .field("_lastUpdateSysTime", &F::_lastUpdateSysTime)
      .doc("Real time of the last system values update, seconds since start-up")
      .field("_totalFrames", &F::_totalFrames)
      .doc("Frames since the last rate update")
      .methodOverloads(
          "SetValue", [](F& f, int slot, double value) { f.SetValue(slot, value); },
          [](F& f, int slot, double value, bool warning) { f.SetValue(slot, value, true, warning); })
      .doc("Writes a value into slot 0-10; with `warning` given the slot is coloured (true: the warning colour)")
      .params({"slot", "value", "warning"})
      .method("UpdateFPS", &F::UpdateFPS)
      .doc("A rate update: slot 0 with fps and slot 1 with frameTime, red when fps + 5 is below the target")
      .params({"fps", "frameTime"})
      .method("GetSlotText", &F::SlotText)
      .doc("The text a slot shows")
      .params({"slot"})
      .method("IsSlotWarning", [](F& f, int slot) { return f.SlotColor(slot) == f._warningColor; })
      .doc("Whether a slot shows in the warning colour")
      .params({"slot"})
      .endClass();

  using P = PerformanceTest;
  // TestScore is bound directly, so its C++ parameter order is also the order scripts must use.
  // The fields show running totals, and reading them before the callback gives a partial
  // measurement.
  m.beginClass<P, engine::Behaviour>("PerformanceTest")
      .doc("Draws the soldier model in batches for frameCount + 1 frames and reports draws per millisecond")
      .method("TestScore", &P::TestScore)
      .doc("Loads the soldier model (model/m_11010002.ab) and measures; the callback gets the score")
      .params({"ab", "res", "frameCount", "callback"})
      .field("_score", &P::_score)
      .doc("Draws per millisecond of drawing so far")
      .field("_totalDrawTimes", &P::_totalDrawTimes)
      .doc("Draws so far")
      .field("_totalDrawMilliseconds", &P::_totalDrawMilliseconds)
      .doc("Milliseconds of drawing so far")
      .field("_frameCount", &P::_frameCount)
      .doc("Frames measured")
      .field("_maxCount", &P::_maxCount)
      .doc("Frames to measure (0: not ready)")
      .endClass();

  using S = SetWindowText;
  // Both handles have only a getter and are converted to double, which holds integers exactly up
  // to 2^53 and keeps 0 as 0, so scripts can test for no window.
  m.beginClass<S, engine::Behaviour>("SetWindowText")
      .doc("Keeps the window title as \"Vastmoor - WxH - working folder\", rewritten when the resolution changes")
      .property("myWindowHandle", [](S& s) { return static_cast<double>(s.myWindowHandle); })
      .doc("The process's window (0: none)")
      .property("hWnd1", [](S& s) { return static_cast<double>(s.hWnd1); })
      .doc("The window whose title is written (0: none)")
      .field("_w", &S::_w)
      .doc("The width last written")
      .field("_h", &S::_h)
      .doc("The height last written")
      .endClass();
}

}  // namespace vastmoor
