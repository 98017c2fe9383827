#pragma once

// Version facts of the engine library.
#define VOZE_VERSION_STRING "0.10.2"
#define VOZE_VERSION_MAJOR 0
#define VOZE_VERSION_MINOR 10
#define VOZE_VERSION_REVISION 2
#define VOZE_VERSION_CODENAME "Zovad Uvedu"

// Marks a function that must stay visible to LuaJIT's ffi.C.
#define VOZE_EXPORT extern "C" __attribute__((visibility("default"), used))
