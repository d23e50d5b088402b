#pragma once
// Gives FunctionUtil the engine's animation state machine and timeline director.

namespace vastmoor {

struct FunctionUtilHooks;

void InstallAnimatorHooks(FunctionUtilHooks& hooks);
// The same on the hooks FunctionUtil uses.
void InstallAnimatorHooks();

}  // namespace vastmoor
