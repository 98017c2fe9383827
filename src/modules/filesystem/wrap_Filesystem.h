#pragma once

// Helpers for modules that load files: images, sounds, fonts, shaders and
// videos accept a file name, a File or a FileData wherever they take a file.

#include "common/runtime.h"
#include "modules/filesystem/File.h"
#include "modules/filesystem/FileData.h"

namespace voze
{
namespace filesystem
{

// A string at idx becomes a new closed File of that name; otherwise a File
// (or DroppedFile) is required. The caller owns one reference to the result
// in both cases and releases it.
File *luax_getfile(lua_State *L, int idx);

// A string or File at idx is read whole into a new FileData; a FileData is
// returned as it is. The caller owns one reference to the result. Anything
// else raises "filename, File, or FileData expected"; a read failure raises
// its message as a Lua error.
FileData *luax_getfiledata(lua_State *L, int idx);

// Whether idx holds something luax_getfiledata accepts.
bool luax_cangetfiledata(lua_State *L, int idx);

} // filesystem
} // voze

extern "C" int luaopen_voze_filesystem(lua_State *L);
