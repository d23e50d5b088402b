// What the script watchdog costs while it does not fire: the same Lua work (arithmetic loops,
// calls of Lua and bound functions, table and string work) with the watchdog off and on, runs
// interleaved. Prints each run's times and `ratio watchdog_hook VALUE` (median on/off; best too),
// and for comparison `ratio standing_count_hook VALUE`: a count hook left set, as a watchdog that
// looked at the clock every 10,000 instructions would need.
//   VM_WATCHDOG_BENCH_RUNS  runs of each side (default 7)
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchUtil.h"
#include "luabind/luabind.h"

namespace {

constexpr const char* kWork = R"(
local function add(a, b) return a + b end
local n = 0
for i = 1, 3000000 do n = add(n, i % 7) end
local t = {}
for i = 1, 300000 do t[i] = i * 2 end
for i = 1, 300000 do n = n + t[i] end
local parts = {}
for i = 1, 50000 do parts[#parts + 1] = tostring(i) end
n = n + #table.concat(parts)
for i = 1, 300000 do n = n + twice(i) end
return n
)";

double runOnce(luabind::State& s) {
  auto start = benchutil::Clock::now();
  auto n = s.eval<double>(kWork, "=bench");
  double t = benchutil::seconds(benchutil::Clock::now() - start);
  if (!n) std::printf("bench: the work gave no result\n");
  return t;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const long runs = std::max(1L, benchutil::envLong("VM_WATCHDOG_BENCH_RUNS", 7));
  luabind::State off, on, hooked;
  for (auto* s : {&off, &on, &hooked}) luabind::Module(*s).function("twice", [](double x) { return 2 * x; });
  on.setWatchdog(30);
  lua_sethook(hooked.lua(), [](lua_State*, lua_Debug*) {}, LUA_MASKCOUNT, 10000);
  runOnce(off);  // warm up all
  runOnce(on);
  runOnce(hooked);
  std::vector<double> offTimes, onTimes, ratios, hookedRatios;
  for (long r = 0; r < runs; ++r) {
    // Alternate which side goes first, so a slow stretch of the machine hits both.
    double a = 0, b = 0;
    if (r % 2 == 0) {
      a = runOnce(off);
      b = runOnce(on);
    } else {
      b = runOnce(on);
      a = runOnce(off);
    }
    offTimes.push_back(a);
    onTimes.push_back(b);
    ratios.push_back(b / a);
    hookedRatios.push_back(runOnce(hooked) / a);
    std::printf("run %ld: off %.4f s, on %.4f s\n", r + 1, a, b);
  }
  std::printf("median: off %.4f s, on %.4f s\n", median(offTimes), median(onTimes));
  std::printf("best ratio %.3f\n", *std::min_element(ratios.begin(), ratios.end()));
  std::printf("ratio watchdog_hook %.3f\n", median(ratios));
  std::printf("ratio standing_count_hook %.3f\n", median(hookedRatios));
  return 0;
}
