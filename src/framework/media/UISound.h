#pragma once
// The UI toolkit's click sounds (a button's own, or FunctionUtil.SetDefaultButtonAudio's) go to
// the engine's mixer as one-shots of a source on a kept object "UISound". Main thread only.
namespace vastmoor {

void InstallUISoundPlayer();

}  // namespace vastmoor
