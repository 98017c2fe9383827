#include "modules/math/Math.h"
#include "modules/math/wrap_BezierCurve.h"
#include "modules/math/wrap_CompressedData.h"
#include "modules/math/wrap_RandomGenerator.h"
#include "common/wrap_Data.h"
#include "common/embedded.h"

#include <cmath>
#include <cstdlib>

extern const unsigned char voze_wrap_math_lua[];
extern const size_t voze_wrap_math_lua_size;

namespace voze
{
namespace math
{

// Looks the module up at each use, so the wrappers keep no pointer of their own.
#define instance() (Module::getInstance<Math>(Module::M_MATH))

namespace
{

// Points as x1, y1, x2, y2, ... from a table at idx or from the arguments
// from idx on; an odd last number is ignored.
std::vector<Vector> checkPoints(lua_State *L, int idx)
{
	std::vector<Vector> points;
	if (lua_istable(L, idx))
	{
		// Counts pairs, not numbers: a table of 7 numbers gives n = 3 and its last element is
		// never read.
		int n = (int) lua_objlen(L, idx) / 2;
		points.reserve(n);
		for (int i = 0; i < n; ++i)
		{
			lua_rawgeti(L, idx, 2 * i + 1);
			lua_rawgeti(L, idx, 2 * i + 2);
			// Both numbers of the pair are on the stack here, x at -2 and y at -1. If x is fine, y
			// is the bad one, hence 2 * i + 2 in the message; for the second pair (i = 1) that
			// names element 3 or 4.
			if (!lua_isnumber(L, -2) || !lua_isnumber(L, -1))
				luaL_error(L, "bad argument #%d (table of numbers expected, element %d is not a number)", idx,
				           lua_isnumber(L, -2) ? 2 * i + 2 : 2 * i + 1);
			points.push_back(Vector((float) lua_tonumber(L, -2), (float) lua_tonumber(L, -1)));
			lua_pop(L, 2);
		}
	}
	else
	{
		// Arguments from idx to the top, in pairs. An idx far enough past the top makes this
		// negative, which the next line must not pass to reserve as a huge unsigned size.
		int n = (lua_gettop(L) - idx + 1) / 2;
		points.reserve(n > 0 ? n : 0);
		for (int i = 0; i < n; ++i)
			points.push_back(Vector((float) luaL_checknumber(L, idx + 2 * i), (float) luaL_checknumber(L, idx + 2 * i + 1)));
	}
	return points;
}

Compressor::Format checkFormat(lua_State *L, int idx)
{
	const char *name = luaL_checkstring(L, idx);
	Compressor::Format format;
	// The name must be one the compressor knows; otherwise the error leaves this function before
	// the unset format could be returned.
	if (!Compressor::getConstant(name, format))
		luaL_error(L, "Invalid compressed data format: %s", name);
	return format;
}

// One component in 0 to 255, converted; the FFI path uses the same functions.
float gammaToLinear255(float c)
{
	return gammaToLinear(c / 255.0f) * 255.0f;
}

float linearToGamma255(float c)
{
	return linearToGamma(c / 255.0f) * 255.0f;
}

// Applies f to the first three of up to four components in 0 to 255 (the
// fourth, alpha, is linear already).
int convertGamma(lua_State *L, float (*f)(float))
{
	float components[4];
	int count = 0;
	if (lua_istable(L, 1))
	{
		for (int i = 1; i <= 4; ++i)
		{
			lua_rawgeti(L, 1, i);
			// The first nil ends the list, so {r, g, b} gives three components and a hole hides
			// what follows it.
			if (lua_isnil(L, -1))
			{
				lua_pop(L, 1);
				break;
			}
			if (!lua_isnumber(L, -1))
				return luaL_error(L, "bad argument #1 (table of numbers expected, element %d is not a number)", i);
			components[count++] = (float) lua_tonumber(L, -1);
			lua_pop(L, 1);
		}
		if (count == 0)
			return luaL_error(L, "bad argument #1 (table of numbers expected, the table is empty)");
	}
	else
	{
		// Arguments past the fourth are ignored. Argument 1 is checked even when n is 0, so a call
		// without arguments raises an error.
		int n = lua_gettop(L) < 4 ? lua_gettop(L) : 4;
		components[count++] = (float) luaL_checknumber(L, 1);
		for (int i = 2; i <= n; ++i)
			components[count++] = (float) luaL_checknumber(L, i);
	}

	for (int i = 0; i < count; ++i)
	{
		float c = components[i];
		// With (200, 100, 50, 128) the first three go through f and 128 is pushed as it came.
		if (i < 3)
			c = f(c);
		lua_pushnumber(L, c);
	}
	// As many results as components read, so alpha comes back only if it was given.
	return count;
}

// The bytes of a string or of any Data at idx.
const char *checkBytes(lua_State *L, int idx, size_t &size)
{
	// lua_isstring also accepts numbers, which lua_tolstring turns into strings in place. In both
	// branches the bytes are borrowed: they are usable only while the value at idx stays alive.
	if (lua_isstring(L, idx))
		return lua_tolstring(L, idx, &size);
	Data *data = luax_checkdata(L, idx);
	size = data->getSize();
	return (const char *) data->getData();
}

} // anonymous namespace

int w__getRandomGenerator(lua_State *L)
{
	// No release after the push, unlike in the functions that create objects: this generator
	// belongs to the module.
	luax_pushtype(L, MATH_RANDOM_GENERATOR_ID, instance()->getRandomGenerator());
	return 1;
}

int w_newRandomGenerator(lua_State *L)
{
	RandomGenerator::Seed seed;
	// Without a seed argument, setSeed is not called and the generator keeps the state its
	// constructor gave it.
	bool seeded = !lua_isnoneornil(L, 1);
	if (seeded)
		seed = luax_checkrandomseed(L, 1);

	// Created only after the seed has been read, since a bad seed raises a Lua error and would
	// leave the object behind.
	RandomGenerator *rng = new RandomGenerator();
	if (seeded)
		rng->setSeed(seed);
	luax_pushtype(L, MATH_RANDOM_GENERATOR_ID, rng);
	// Drops the reference that came with new, once the push is done; releasing before it could
	// destroy the object.
	rng->release();
	return 1;
}

int w_newBezierCurve(lua_State *L)
{
	std::vector<Vector> points = checkPoints(L, 1);
	BezierCurve *curve = new BezierCurve(points);
	luax_pushtype(L, MATH_BEZIER_CURVE_ID, curve);
	curve->release();
	return 1;
}

int w_triangulate(lua_State *L)
{
	std::vector<Vector> vertices = checkPoints(L, 1);
	if (vertices.size() < 3)
		return luaL_error(L, "Need at least 3 vertices to triangulate");

	std::vector<Triangle> triangles;
	// A C++ exception must not travel through Lua's C frames, so calls that may throw run inside
	// luax_catchexcept.
	luax_catchexcept(L, [&]() { triangles = triangulate(vertices); });

	lua_createtable(L, (int) triangles.size(), 0);
	for (size_t i = 0; i < triangles.size(); ++i)
	{
		const Triangle &t = triangles[i];
		lua_createtable(L, 6, 0);
		// One flat table per triangle, {ax, ay, bx, by, cx, cy}, so the result is a list of
		// six-number lists.
		const float values[6] = { t.a.x, t.a.y, t.b.x, t.b.y, t.c.x, t.c.y };
		for (int k = 0; k < 6; ++k)
		{
			lua_pushnumber(L, values[k]);
			lua_rawseti(L, -2, k + 1);
		}
		lua_rawseti(L, -2, (int) i + 1);
	}
	return 1;
}

int w_isConvex(lua_State *L)
{
	lua_pushboolean(L, isConvex(checkPoints(L, 1)));
	return 1;
}

int w_gammaToLinear(lua_State *L)
{
	return convertGamma(L, gammaToLinear255);
}

int w_linearToGamma(lua_State *L)
{
	return convertGamma(L, linearToGamma255);
}

int w_noise(lua_State *L)
{
	// The argument count picks the noise function, and arguments past the fourth are ignored. With
	// none, the check of argument 1 raises an error before the switch, so its default case means
	// exactly four.
	int dimensions = lua_gettop(L) > 4 ? 4 : lua_gettop(L);
	float c[4];
	c[0] = (float) luaL_checknumber(L, 1);
	for (int i = 1; i < dimensions; ++i)
		c[i] = (float) luaL_checknumber(L, i + 1);

	float value = 0.0f;
	switch (dimensions)
	{
	case 1: value = noise1(c[0]); break;
	case 2: value = noise2(c[0], c[1]); break;
	case 3: value = noise3(c[0], c[1], c[2]); break;
	default: value = noise4(c[0], c[1], c[2], c[3]); break;
	}
	lua_pushnumber(L, value);
	return 1;
}

int w_compress(lua_State *L)
{
	Compressor::Format format = Compressor::FORMAT_LZ4;
	if (!lua_isnoneornil(L, 2))
		format = checkFormat(L, 2);
	// Levels past either end act like the end (and NaN like the default),
	// without converting an out-of-range double.
	double levelArg = luaL_optnumber(L, 3, -1);
	// 3.7 becomes 3, 50 becomes 10, and -5 or NaN becomes -1.
	int level = levelArg >= 0.0 ? (levelArg <= 10.0 ? (int) levelArg : 10) : -1;

	size_t size;
	const char *bytes = checkBytes(L, 1, size);

	CompressedData *cdata = nullptr;
	luax_catchexcept(L, [&]() { cdata = instance()->compress(format, bytes, size, level); });
	luax_pushtype(L, MATH_COMPRESSED_DATA_ID, cdata);
	cdata->release();
	return 1;
}

int w_decompress(lua_State *L)
{
	char *raw = nullptr;
	size_t rawSize = 0;

	// Such an object is decompressed without a format argument, so argument 2 is not read. A
	// string or other Data needs its format named there.
	if (luax_istype(L, 1, MATH_COMPRESSED_DATA_ID))
	{
		CompressedData *cdata = luax_checkcompresseddata(L, 1);
		luax_catchexcept(L, [&]() { raw = instance()->decompress(cdata, rawSize); });
	}
	else
	{
		Compressor::Format format = checkFormat(L, 2);
		size_t size;
		const char *bytes = checkBytes(L, 1, size);
		luax_catchexcept(L, [&]() { raw = instance()->decompress(format, bytes, size, rawSize); });
	}

	// Lua makes its own copy of the bytes, with the length given because they may contain zeros.
	// The buffer is ours and is freed right after.
	lua_pushlstring(L, raw, rawSize);
	free(raw);
	return 1;
}

static const luaL_Reg functions[] = {
	{ "_getRandomGenerator", w__getRandomGenerator },
	{ "newRandomGenerator", w_newRandomGenerator },
	{ "newBezierCurve", w_newBezierCurve },
	{ "triangulate", w_triangulate },
	{ "isConvex", w_isConvex },
	{ "gammaToLinear", w_gammaToLinear },
	{ "linearToGamma", w_linearToGamma },
	{ "noise", w_noise },
	{ "compress", w_compress },
	{ "decompress", w_decompress },
	{ nullptr, nullptr }
};

// Openers that register the module's object types; the null entry ends the list.
static const lua_CFunction types[] = {
	luaopen_randomgenerator,
	luaopen_beziercurve,
	luaopen_compresseddata,
	nullptr
};

// Plain functions for the FFI path of wrap_Math.lua.
struct FFI_Math
{
	// The Lua side reaches these fields through a raw pointer, so their order and signatures must
	// match its own declaration, and the initializer of ffifuncs must follow the same order.
	float (*noise1)(float x);
	float (*noise2)(float x, float y);
	float (*noise3)(float x, float y, float z);
	float (*noise4)(float x, float y, float z, float w);
	float (*gammaToLinear)(float c); // components in 0 to 255
	float (*linearToGamma)(float c);
};

static const FFI_Math ffifuncs = { noise1, noise2, noise3, noise4, gammaToLinear255, linearToGamma255 };

extern "C" int luaopen_voze_math(lua_State *L)
{
	Math *inst = luax_instancemodule<Math>(L, Module::M_MATH, [] {
		// Lives for the whole process: the global generator's sequence
		// carries on across game restarts and worker states.
		Math *m = new Math();
		m->retain();
		return m;
	});
	luax_register_module(L, { inst, "math", MODULE_ID, functions, types });

	lua_pushvalue(L, -1);
	lua_pushlightuserdata(L, (void *) &ffifuncs);
	luax_pushjitffi(L);
	runEmbeddedChunk(L, voze_wrap_math_lua, voze_wrap_math_lua_size, "wrap_Math.lua", 3);
	return 1;
}

} // math
} // voze
