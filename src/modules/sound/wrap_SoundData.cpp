/*
 * Binds SoundData to Lua. The getters take the object from stack index 1, call its C++ method and
 * push the one result. Both sample accessors share one index conversion and make their C++ call
 * through luax_catchexcept. Opening the module registers the type first, then runs an embedded Lua
 * chunk on its metatable.
 */
#include "modules/sound/wrap_SoundData.h"
#include "common/embedded.h"
#include "common/wrap_Data.h"

#include <climits>
#include <cmath>

extern const unsigned char voze_sounddata_lua[];
extern const size_t voze_sounddata_lua_size;

namespace voze
{
namespace sound
{

SoundData *luax_checksounddata(lua_State *L, int idx)
{
	return luax_checktype<SoundData>(L, idx, SOUND_SOUND_DATA_ID);
}

int w_SoundData_getChannels(lua_State *L)
{
	lua_pushinteger(L, luax_checksounddata(L, 1)->getChannels());
	return 1;
}

int w_SoundData_getBitDepth(lua_State *L)
{
	lua_pushinteger(L, luax_checksounddata(L, 1)->getBitDepth());
	return 1;
}

int w_SoundData_getSampleRate(lua_State *L)
{
	lua_pushinteger(L, luax_checksounddata(L, 1)->getSampleRate());
	return 1;
}

int w_SoundData_getSampleCount(lua_State *L)
{
	lua_pushinteger(L, luax_checksounddata(L, 1)->getSampleCount());
	return 1;
}

int w_SoundData_getDuration(lua_State *L)
{
	lua_pushnumber(L, luax_checksounddata(L, 1)->getDuration());
	return 1;
}

// The floor of the index; anything outside int range becomes -1, which is
// out of range for every SoundData.
static int checkSampleIndex(lua_State *L, int idx)
{
	double d = std::floor(luaL_checknumber(L, idx));
	// Written as a negated range test so that NaN, which fails both comparisons, also gives -1;
	// casting NaN or an out-of-range double to int is undefined. An index of 2.7 becomes 2, and
	// -0.5 becomes -1.
	if (!(d >= (double) INT_MIN && d <= (double) INT_MAX))
		return -1;
	return (int) d;
}

int w_SoundData_setSample(lua_State *L)
{
	SoundData *sd = luax_checksounddata(L, 1);
	int i = checkSampleIndex(L, 2);
	float sample = (float) luaL_checknumber(L, 3);
	// The arguments are read beforehand, so only the sample write runs inside the wrapper.
	luax_catchexcept(L, [&]() { sd->setSample(i, sample); });
	return 0;
}

int w_SoundData_getSample(lua_State *L)
{
	SoundData *sd = luax_checksounddata(L, 1);
	int i = checkSampleIndex(L, 2);
	float sample = 0.0f;
	luax_catchexcept(L, [&]() { sample = sd->getSample(i); });
	lua_pushnumber(L, sample);
	return 1;
}

static const luaL_Reg w_SoundData_functions[] = {
	{ "getChannels", w_SoundData_getChannels },
	{ "getBitDepth", w_SoundData_getBitDepth },
	{ "getSampleRate", w_SoundData_getSampleRate },
	{ "getSampleCount", w_SoundData_getSampleCount },
	{ "getDuration", w_SoundData_getDuration },
	{ "setSample", w_SoundData_setSample },
	{ "getSample", w_SoundData_getSample },
	{ nullptr, nullptr }
};

extern "C" int luaopen_sounddata(lua_State *L)
{
	int ret = luax_register_type(L, SOUND_SOUND_DATA_ID, "SoundData", w_Data_functions, w_SoundData_functions, nullptr);

	// The chunk swaps in FFI versions of the sample accessors when the JIT
	// is on; it gets the type's method table.
	if (luaL_loadbuffer(L, (const char *) voze_sounddata_lua, voze_sounddata_lua_size, "SoundData.lua") == 0)
	{
		// The chunk's two arguments go above the loaded function, metatable first. The call pops
		// all three and keeps no results, so the stack is again as registration left it and ret
		// still holds.
		luax_gettypemetatable(L, SOUND_SOUND_DATA_ID);
		luax_pushjitffi(L);
		lua_call(L, 2, 0);
	}
	else
		lua_error(L);

	return ret;
}

} // sound
} // voze
