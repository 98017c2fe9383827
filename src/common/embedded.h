#pragma once

#include "common/runtime.h"

namespace voze
{

// Runs a Lua chunk held in the program with the nargs values on top of the
// stack as its arguments (they are popped). Returns false, leaving the
// message on standard error, when it fails to load or run.
bool runEmbeddedChunk(lua_State *L, const unsigned char *code, size_t size, const char *chunkname, int nargs);

// Pushes LuaJIT's ffi module when the compiler is on and the module loads,
// else nil. The embedded chunks that swap in FFI versions of functions take
// it as their last argument and keep the C functions when it is nil: without
// the compiler the FFI calls are slower than the C API.
void luax_pushjitffi(lua_State *L);

} // voze
