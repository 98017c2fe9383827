#pragma once

#include "common/runtime.h"

namespace voze
{
namespace image
{

// voze.image.newImageData(file) for a file name, File or FileData at idx:
// pushes the decoded ImageData.
int luax_newimagedatafromfile(lua_State *L, int idx);

extern "C" int luaopen_voze_image(lua_State *L);

} // image
} // voze
