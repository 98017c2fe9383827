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
// While the compiler is on it also notes the tables among the values below
// the top (the chunk and its arguments), so that the C functions a chunk
// replaces come back when the game switches the compiler off later, and the
// FFI versions when it switches it on again.
void luax_pushjitffi(lua_State *L);

// Pushes a table whose field "on" follows jit.on()/jit.off() (nil when the
// compiler was off from the start). Functions swapped in by a chunk test it
// per call, for callers that kept a reference from before the switch.
void luax_pushjitstate(lua_State *L);

} // voze
