#pragma once
// The Lua binding in one include.

#include "luabind/ApiDump.h"
#include "luabind/Call.h"
#include "luabind/Convert.h"
#include "luabind/Error.h"
#include "luabind/Function.h"
#include "luabind/Log.h"
#include "luabind/Module.h"
#include "luabind/Ref.h"
#include "luabind/StackGuard.h"
#include "luabind/State.h"
