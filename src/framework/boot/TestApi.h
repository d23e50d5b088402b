#pragma once
// The Lua side of the test runner: the `test` table and the driver that runs its cases.
namespace vastmoor {

// A chunk called with the runner's native functions (a table: frame, inject, main, fail,
// finish); sets the global `test` and returns the driver {step, abort}.
extern const char* const kTestApiLua;

}  // namespace vastmoor
