#pragma once

#include "common/runtime.h"
#include "modules/math/RandomGenerator.h"

namespace voze
{
namespace math
{

// A seed from one number (all 64 bits) or two (low and high 32-bit halves)
// starting at idx; raises "invalid random seed" for NaN or infinity.
RandomGenerator::Seed luax_checkrandomseed(lua_State *L, int idx);
RandomGenerator *luax_checkrandomgenerator(lua_State *L, int idx);
extern "C" int luaopen_randomgenerator(lua_State *L);

} // math
} // voze
