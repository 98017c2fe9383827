#pragma once

#include "common/runtime.h"

namespace voze
{

// Runs a Lua chunk held in the program with the nargs values on top of the
// stack as its arguments (they are popped). Returns false, leaving the
// message on standard error, when it fails to load or run.
bool runEmbeddedChunk(lua_State *L, const unsigned char *code, size_t size, const char *chunkname, int nargs);

} // voze
