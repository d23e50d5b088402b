// The input timeline parser on arbitrary bytes: a bad file must end in InputTimelineError,
// never a crash or another exception; a good one must come out sorted and deliverable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/InputTimeline.h"

using engine::Input;
using engine::InputTimeline;
using engine::InputTimelineError;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  InputTimeline timeline;
  try {
    timeline = InputTimeline::parse(text);
  } catch (const InputTimelineError&) {
    return 0;
  }
  const auto& events = timeline.events();
  int previous = 1;
  for (const auto& e : events) {
    if (e.frame < previous || e.line < 1) std::abort();
    previous = e.frame;
  }
  if (timeline.lastFrame() != (events.empty() ? 0 : events.back().frame)) std::abort();

  // Deliver every frame that holds events; the counts must add up.
  Input input;
  InputTimeline::Sinks sinks;
  std::size_t delivered = 0;
  int hosts = 0;
  sinks.focus = [](bool) {};
  sinks.host = [&](const std::string&, const std::string& method, const std::string&) { hosts += !method.empty(); };
  for (std::size_t i = 0; i < events.size();) {
    int frame = events[i].frame;
    input.beginFrame();
    int n = timeline.deliver(frame, input, sinks);
    if (n <= 0) std::abort();
    delivered += static_cast<std::size_t>(n);
    i += static_cast<std::size_t>(n);
    if (input.touchCount() < 0) std::abort();
  }
  if (delivered != events.size()) std::abort();
  (void)hosts;
  return 0;
}
