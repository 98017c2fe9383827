#include "modules/math/wrap_RandomGenerator.h"
#include "common/embedded.h"

#include "common/config.h"

#include <cmath>

extern const unsigned char voze_wrap_randomgenerator_lua[];
extern const size_t voze_wrap_randomgenerator_lua_size;

namespace voze
{
namespace math
{

namespace
{

// A finite number as an unsigned integer of `bits` bits: the fraction is
// dropped and the value wraps like C's unsigned arithmetic (-1 gives all
// ones), without the undefined behaviour of converting out-of-range doubles.
uint64_t wrapToUnsigned(double n, int bits)
{
	const double two64 = 18446744073709551616.0;
	bool negative = n < 0;
	double m = std::fmod(std::trunc(std::fabs(n)), two64);
	uint64_t v = m >= 9223372036854775808.0 ? (uint64_t) (m - 9223372036854775808.0) + (1ull << 63) : (uint64_t) m;
	if (negative)
		v = 0 - v;
	return bits >= 64 ? v : v & ((1ull << bits) - 1);
}

double checkSeedPart(lua_State *L, int idx)
{
	double n = luaL_checknumber(L, idx);
	if (!std::isfinite(n))
		luaL_argerror(L, idx, "invalid random seed");
	return n;
}

} // anonymous namespace

RandomGenerator::Seed luax_checkrandomseed(lua_State *L, int idx)
{
	RandomGenerator::Seed s;
	if (lua_isnoneornil(L, idx + 1))
		s.b64 = wrapToUnsigned(checkSeedPart(L, idx), 64);
	else
	{
		s.b32.low = (uint32_t) wrapToUnsigned(checkSeedPart(L, idx), 32);
		s.b32.high = (uint32_t) wrapToUnsigned(checkSeedPart(L, idx + 1), 32);
	}
	return s;
}

RandomGenerator *luax_checkrandomgenerator(lua_State *L, int idx)
{
	return luax_checktype<RandomGenerator>(L, idx, MATH_RANDOM_GENERATOR_ID);
}

int w_RandomGenerator__random(lua_State *L)
{
	lua_pushnumber(L, luax_checkrandomgenerator(L, 1)->random());
	return 1;
}

int w_RandomGenerator_randomNormal(lua_State *L)
{
	RandomGenerator *rng = luax_checkrandomgenerator(L, 1);
	double stddev = luaL_optnumber(L, 2, 1.0);
	double mean = luaL_optnumber(L, 3, 0.0);
	lua_pushnumber(L, mean + rng->randomNormal(stddev));
	return 1;
}

int w_RandomGenerator_setSeed(lua_State *L)
{
	RandomGenerator *rng = luax_checkrandomgenerator(L, 1);
	rng->setSeed(luax_checkrandomseed(L, 2));
	return 0;
}

int w_RandomGenerator_getSeed(lua_State *L)
{
	RandomGenerator::Seed s = luax_checkrandomgenerator(L, 1)->getSeed();
	lua_pushnumber(L, (lua_Number) s.b32.low);
	lua_pushnumber(L, (lua_Number) s.b32.high);
	return 2;
}

int w_RandomGenerator_setState(lua_State *L)
{
	RandomGenerator *rng = luax_checkrandomgenerator(L, 1);
	std::string state = luax_checkstring(L, 2);
	luax_catchexcept(L, [&]() { rng->setState(state); });
	return 0;
}

int w_RandomGenerator_getState(lua_State *L)
{
	luax_pushstring(L, luax_checkrandomgenerator(L, 1)->getState());
	return 1;
}

static const luaL_Reg w_RandomGenerator_functions[] = {
	{ "_random", w_RandomGenerator__random },
	{ "randomNormal", w_RandomGenerator_randomNormal },
	{ "setSeed", w_RandomGenerator_setSeed },
	{ "getSeed", w_RandomGenerator_getSeed },
	{ "setState", w_RandomGenerator_setState },
	{ "getState", w_RandomGenerator_getState },
	{ nullptr, nullptr }
};

// For the FFI path: a draw from the generator behind a proxy, or -1 (never a
// draw) when the pointer is not a live RandomGenerator proxy, so the caller
// can raise the error instead of using a made-up value.
static double ffi_random(Proxy *p)
{
	if (p == nullptr || p->tag != PROXY_TAG || p->object == nullptr || p->type <= INVALID_ID || p->type >= TYPE_MAX_ENUM
	    || !typeFlags[p->type][MATH_RANDOM_GENERATOR_ID])
		return -1.0;
	return ((RandomGenerator *) p->object)->random();
}

struct FFI_RandomGenerator
{
	double (*random)(Proxy *p);
};

static const FFI_RandomGenerator ffifuncs = { ffi_random };

extern "C" int luaopen_randomgenerator(lua_State *L)
{
	int ret = luax_register_type(L, MATH_RANDOM_GENERATOR_ID, "RandomGenerator", w_RandomGenerator_functions, nullptr);

	if (luaL_loadbuffer(L, (const char *) voze_wrap_randomgenerator_lua, voze_wrap_randomgenerator_lua_size, "wrap_RandomGenerator.lua") != 0)
		return lua_error(L);
	luax_gettypemetatable(L, MATH_RANDOM_GENERATOR_ID);
	lua_pushlightuserdata(L, (void *) &ffifuncs);
	luax_pushjitffi(L);
	lua_call(L, 3, 0);

	return ret;
}

} // math
} // voze
