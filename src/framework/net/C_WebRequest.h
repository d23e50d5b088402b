#pragma once
// The HTTP helper: the component singleton on which the scripts' requests run.
#include "framework/boot/ComponentSingleton.h"

namespace vastmoor {

class C_WebRequest : public ComponentSingleton<C_WebRequest> {};

}  // namespace vastmoor
