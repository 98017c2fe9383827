#pragma once

#include "common/config.h"
#include "common/runtime.h"

// The engine library's version, for the program entry's check.
VOZE_EXPORT const char *voze_version(void);
VOZE_EXPORT const char *voze_codename(void);

// Builds the global voze table and preloads the engine modules.
extern "C" int luaopen_voze(lua_State *L);

namespace voze
{

// Whether this build has the engine module voze.<name>.
bool isModuleBuilt(const char *name);

// Whether worker threads (voze.thread) of any run are still running.
bool hasRunningWorkers();

} // voze
