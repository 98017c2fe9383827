// Lua methods of ParticleSystem.

#include "modules/graphics/wrap_Graphics.h"
#include "modules/graphics/ParticleSystem.h"

#include <cmath>

namespace voze
{
namespace graphics
{

namespace
{

// The check nearly every method here starts with: argument 1 has to be a ParticleSystem, or a Lua
// error ends the call.
ParticleSystem *luax_checkparticlesystem(lua_State *L, int idx)
{
	return luax_checktype<ParticleSystem>(L, idx, GRAPHICS_PARTICLE_SYSTEM_ID);
}

// Numeric strings are accepted, as luaL_checknumber does, and the value is narrowed from double to
// float.
float checkFloat(lua_State *L, int idx)
{
	return (float) luaL_checknumber(L, idx);
}

// min, max (max defaults to min).
void checkRange(lua_State *L, float &min, float &max)
{
	// The positions are fixed: the range is read from arguments 2 and 3, directly after the
	// object.
	min = checkFloat(L, 2);
	// The default is min after narrowing to float, so a call with one number gives two exactly
	// equal ends and thus a fixed value.
	max = (float) luaL_optnumber(L, 3, min);
}

// Returns the number of values pushed, so a method with just these two results can return it
// directly; methods that push more ignore it and return their own total.
int pushPair(lua_State *L, float a, float b)
{
	lua_pushnumber(L, a);
	lua_pushnumber(L, b);
	return 2;
}

// Makes a second system through the object's own clone and returns it as a new Lua object.
int w_ParticleSystem_clone(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	ParticleSystem *clone = nullptr;
	luax_catchexcept(L, [&]() { clone = t->clone(); });
	luax_pushtype(L, GRAPHICS_PARTICLE_SYSTEM_ID, clone);
	// Drops the reference held by this function. It has to come after the push, so that the object
	// is still alive when its proxy is made.
	clone->release();
	return 1;
}

int w_ParticleSystem_setTexture(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	Texture *tex = luax_checktexture(L, 2);
	t->setTexture(tex);
	return 0;
}

int w_ParticleSystem_getTexture(lua_State *L)
{
	luax_pushtexture(L, luax_checkparticlesystem(L, 1)->getTexture());
	return 1;
}

int w_ParticleSystem_setBufferSize(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	lua_Number size = luaL_checknumber(L, 2);
	// The negated test also rejects NaN, and it runs before the cast because converting a double
	// outside the uint32_t range is undefined. A size of 1.9 passes and is cut to 1, while 0.5 is
	// refused.
	if (!(size >= 1 && size <= ParticleSystem::MAX_PARTICLES))
		return luaL_error(L, "Invalid buffer size");
	luax_catchexcept(L, [&]() { t->setBufferSize((uint32_t) size); });
	return 0;
}

int w_ParticleSystem_getBufferSize(lua_State *L)
{
	lua_pushinteger(L, luax_checkparticlesystem(L, 1)->getBufferSize());
	return 1;
}

int w_ParticleSystem_setInsertMode(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	const char *str = luaL_checkstring(L, 2);
	ParticleSystem::InsertMode mode;
	// The name is turned into the enum value here; mode stays unset when the lookup fails, which
	// is why the error returns before it is used.
	if (!ParticleSystem::getConstant(str, mode))
		return luaL_error(L, "Invalid insert mode: '%s'", str);
	t->setInsertMode(mode);
	return 0;
}

int w_ParticleSystem_getInsertMode(lua_State *L)
{
	const char *str = nullptr;
	// The reverse lookup, from enum value to name, so a script gets back a string of the kind
	// setInsertMode takes.
	if (!ParticleSystem::getConstant(luax_checkparticlesystem(L, 1)->getInsertMode(), str))
		return luaL_error(L, "Unknown insert mode");
	lua_pushstring(L, str);
	return 1;
}

int w_ParticleSystem_setEmissionRate(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	// Read outside the lambda, so an argument that is not a number raises Lua's own error before
	// setEmissionRate is reached.
	float rate = checkFloat(L, 2);
	luax_catchexcept(L, [&]() { t->setEmissionRate(rate); });
	return 0;
}

int w_ParticleSystem_getEmissionRate(lua_State *L)
{
	lua_pushnumber(L, luax_checkparticlesystem(L, 1)->getEmissionRate());
	return 1;
}

int w_ParticleSystem_setEmitterLifetime(lua_State *L)
{
	luax_checkparticlesystem(L, 1)->setEmitterLifetime(checkFloat(L, 2));
	return 0;
}

int w_ParticleSystem_getEmitterLifetime(lua_State *L)
{
	lua_pushnumber(L, luax_checkparticlesystem(L, 1)->getEmitterLifetime());
	return 1;
}

// With one number, both ends are equal: setParticleLifetime(2) sets 2 and 2.
int w_ParticleSystem_setParticleLifetime(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	float min, max;
	checkRange(L, min, max);
	t->setParticleLifetime(min, max);
	return 0;
}

int w_ParticleSystem_getParticleLifetime(lua_State *L)
{
	float min, max;
	// The two locals need no initial values, as they are output parameters filled by this call.
	luax_checkparticlesystem(L, 1)->getParticleLifetime(min, max);
	return pushPair(L, min, max);
}

int w_ParticleSystem_setPosition(lua_State *L)
{
	luax_checkparticlesystem(L, 1)->setPosition(checkFloat(L, 2), checkFloat(L, 3));
	return 0;
}

int w_ParticleSystem_getPosition(lua_State *L)
{
	const Vector &p = luax_checkparticlesystem(L, 1)->getPosition();
	return pushPair(L, p.x, p.y);
}

int w_ParticleSystem_moveTo(lua_State *L)
{
	luax_checkparticlesystem(L, 1)->moveTo(checkFloat(L, 2), checkFloat(L, 3));
	return 0;
}

// Takes a distribution name and two sizes. Nil or no name means DISTRIBUTION_NONE, and then the
// sizes are not read at all.
int w_ParticleSystem_setAreaSpread(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);

	// Starts as the value for a missing name; getConstant replaces it only when a name was given.
	ParticleSystem::AreaSpreadDistribution distribution = ParticleSystem::DISTRIBUTION_NONE;
	if (!lua_isnoneornil(L, 2))
	{
		const char *str = luaL_checkstring(L, 2);
		if (!ParticleSystem::getConstant(str, distribution))
			return luaL_error(L, "Invalid particle distribution: %s", str);
	}

	float x = 0.0f, y = 0.0f;
	// The sizes are required for every real distribution, so leaving one out raises here. With
	// DISTRIBUTION_NONE, whatever stands in arguments 3 and 4 is ignored and both are passed as 0.
	if (distribution != ParticleSystem::DISTRIBUTION_NONE)
	{
		x = checkFloat(L, 3);
		y = checkFloat(L, 4);
		if (x < 0.0f || y < 0.0f)
			return luaL_error(L, "Invalid area spread parameters (must be >= 0)");
	}

	// Reached only after all arguments were accepted, so a rejected call leaves the previous
	// spread in place.
	t->setAreaSpread(distribution, x, y);
	return 0;
}

int w_ParticleSystem_getAreaSpread(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	const char *str = nullptr;
	ParticleSystem::getConstant(t->getAreaSpreadDistribution(), str);
	lua_pushstring(L, str);
	const Vector &p = t->getAreaSpreadParameters();
	pushPair(L, p.x, p.y);
	// The name plus the two numbers from pushPair, in the order setAreaSpread takes them.
	return 3;
}

int w_ParticleSystem_setDirection(lua_State *L)
{
	luax_checkparticlesystem(L, 1)->setDirection(checkFloat(L, 2));
	return 0;
}

int w_ParticleSystem_getDirection(lua_State *L)
{
	lua_pushnumber(L, luax_checkparticlesystem(L, 1)->getDirection());
	return 1;
}

int w_ParticleSystem_setSpread(lua_State *L)
{
	luax_checkparticlesystem(L, 1)->setSpread(checkFloat(L, 2));
	return 0;
}

int w_ParticleSystem_getSpread(lua_State *L)
{
	lua_pushnumber(L, luax_checkparticlesystem(L, 1)->getSpread());
	return 1;
}

// setSpeed, setRadialAcceleration, ... share this shape: min, max (min).
template <void (ParticleSystem::*set)(float, float)>
int setRange(lua_State *L)
{
	// The setter is a template argument, so each instantiation is an ordinary function of
	// lua_State with the member call fixed when compiling. Arguments are read before the call, so
	// a bad one leaves the system unchanged.
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	float min, max;
	checkRange(L, min, max);
	(t->*set)(min, max);
	return 0;
}

// The counterpart of setRange, for getters that fill two float references. It returns both ends
// even when only one number was set, so setSpeed(5) reads back as 5, 5.
template <void (ParticleSystem::*get)(float &, float &) const>
int getRange(lua_State *L)
{
	float min, max;
	(luax_checkparticlesystem(L, 1)->*get)(min, max);
	return pushPair(L, min, max);
}

// These wrappers give each instantiation a plain name for the function table below. A further min
// and max property needs a pair like these and two table entries, provided its methods have the
// signatures the templates expect.
int w_ParticleSystem_setSpeed(lua_State *L) { return setRange<&ParticleSystem::setSpeed>(L); }
int w_ParticleSystem_getSpeed(lua_State *L) { return getRange<&ParticleSystem::getSpeed>(L); }
int w_ParticleSystem_setRadialAcceleration(lua_State *L) { return setRange<&ParticleSystem::setRadialAcceleration>(L); }
int w_ParticleSystem_getRadialAcceleration(lua_State *L) { return getRange<&ParticleSystem::getRadialAcceleration>(L); }
int w_ParticleSystem_setTangentialAcceleration(lua_State *L) { return setRange<&ParticleSystem::setTangentialAcceleration>(L); }
int w_ParticleSystem_getTangentialAcceleration(lua_State *L) { return getRange<&ParticleSystem::getTangentialAcceleration>(L); }
int w_ParticleSystem_setLinearDamping(lua_State *L) { return setRange<&ParticleSystem::setLinearDamping>(L); }
int w_ParticleSystem_getLinearDamping(lua_State *L) { return getRange<&ParticleSystem::getLinearDamping>(L); }
int w_ParticleSystem_setRotation(lua_State *L) { return setRange<&ParticleSystem::setRotation>(L); }
int w_ParticleSystem_getRotation(lua_State *L) { return getRange<&ParticleSystem::getRotation>(L); }
int w_ParticleSystem_setSpin(lua_State *L) { return setRange<&ParticleSystem::setSpin>(L); }
int w_ParticleSystem_getSpin(lua_State *L) { return getRange<&ParticleSystem::getSpin>(L); }

// Reads both lower ends first and then both upper ends, not a min and max pair per axis.
int w_ParticleSystem_setLinearAcceleration(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	float xmin = checkFloat(L, 2);
	float ymin = checkFloat(L, 3);
	// Each upper end falls back to the lower end of its own axis: (5, 10) gives x from 5 to 5 and
	// y from 10 to 10, and (5, 10, 8) widens only x, to 5 to 8.
	float xmax = (float) luaL_optnumber(L, 4, xmin);
	float ymax = (float) luaL_optnumber(L, 5, ymin);
	t->setLinearAcceleration(xmin, ymin, xmax, ymax);
	return 0;
}

int w_ParticleSystem_getLinearAcceleration(lua_State *L)
{
	Vector min, max;
	luax_checkparticlesystem(L, 1)->getLinearAcceleration(min, max);
	// Pushes xmin, ymin, xmax, ymax, the order setLinearAcceleration takes, so the results can be
	// passed straight back.
	pushPair(L, min.x, min.y);
	pushPair(L, max.x, max.y);
	return 4;
}

// Takes one to eight sizes as separate arguments, not as a table.
int w_ParticleSystem_setSizes(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	int n = lua_gettop(L) - 1;
	if (n > 8)
		return luaL_error(L, "At most eight (8) sizes may be used.");

	std::vector<float> sizes;
	// Read without looking at n, so a call without any size raises for argument 2 instead of
	// setting an empty list.
	sizes.push_back(checkFloat(L, 2));
	// Starts at 1 because the first size is already stored; size i is argument i + 2.
	for (int i = 1; i < n; i++)
		sizes.push_back(checkFloat(L, i + 2));

	luax_catchexcept(L, [&]() { t->setSizes(sizes); });
	return 0;
}

int w_ParticleSystem_getSizes(lua_State *L)
{
	// Returns the sizes as separate results. With the limit of eight in setSizes they fit the
	// stack slots Lua guarantees to a C function, so no luaL_checkstack is needed.
	const std::vector<float> &sizes = luax_checkparticlesystem(L, 1)->getSizes();
	for (float s : sizes)
		lua_pushnumber(L, s);
	return (int) sizes.size();
}

int w_ParticleSystem_setSizeVariation(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	float v = checkFloat(L, 2);
	// Both limits are allowed, and the negated form makes NaN fail as well.
	if (!(v >= 0.0f && v <= 1.0f))
		return luaL_error(L, "Size variation has to be between 0 and 1, inclusive.");
	t->setSizeVariation(v);
	return 0;
}

int w_ParticleSystem_getSizeVariation(lua_State *L)
{
	lua_pushnumber(L, luax_checkparticlesystem(L, 1)->getSizeVariation());
	return 1;
}

int w_ParticleSystem_setSpinVariation(lua_State *L)
{
	luax_checkparticlesystem(L, 1)->setSpinVariation(checkFloat(L, 2));
	return 0;
}

int w_ParticleSystem_getSpinVariation(lua_State *L)
{
	lua_pushnumber(L, luax_checkparticlesystem(L, 1)->getSpinVariation());
	return 1;
}

// Accepts one table per colour or a flat list of numbers, chosen by the type of argument 2 alone.
// The two forms cannot be mixed: after a first table, every further argument has to be a table
// too.
int w_ParticleSystem_setColors(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	std::vector<Colorf> colors;

	if (lua_istable(L, 2))
	{
		// In this form each argument after the object is one colour.
		int n = lua_gettop(L) - 1;
		if (n > 8)
			return luaL_error(L, "At most eight (8) colors may be used.");

		for (int i = 0; i < n; i++)
		{
			int idx = i + 2;
			luaL_checktype(L, idx, LUA_TTABLE);
			// Three entries are enough because alpha has a default; entries after the fourth are
			// not read.
			if (luax_objlen(L, idx) < 3)
				return luaL_argerror(L, idx, "expected 4 color components");

			// After these four pushes red is at -4 and alpha at -1. An absent fourth entry is
			// pushed as nil, which lets luaL_optnumber below supply 255.
			for (int j = 1; j <= 4; j++)
				lua_rawgeti(L, idx, j);
			Colorf c;
			c.r = (float) luaL_checknumber(L, -4);
			c.g = (float) luaL_checknumber(L, -3);
			c.b = (float) luaL_checknumber(L, -2);
			c.a = (float) luaL_optnumber(L, -1, 255);
			// Keeps the stack level from one colour to the next, so the argument indexes stay
			// valid and at most four extra slots are in use.
			lua_pop(L, 4);
			colors.push_back(c);
		}
	}
	else
	{
		// Counts the numbers after the object. Zero needs its own test below, since 0 % 4 is 0 and
		// would otherwise pass as a whole number of colours.
		int cargs = lua_gettop(L) - 1;
		// Rounds up to whole colours: 8 numbers give 2 and 3 give 1. Five numbers would give 2,
		// but the next check stops them, reporting 1 of 4 components.
		int n = (cargs + 3) / 4;

		// Three numbers pass these checks and then miss their alpha.
		if (cargs != 3 && (cargs % 4 != 0 || cargs == 0))
			return luaL_error(L, "Expected red, green, blue, and alpha. Only got %d of 4 components.", cargs % 4);
		if (n > 8)
			return luaL_error(L, "At most eight (8) colors may be used.");

		for (int i = 0; i < n; i++)
		{
			// Colour 0 starts at argument 2, colour 1 at argument 6.
			int idx = 2 + i * 4;
			Colorf c;
			c.r = checkFloat(L, idx);
			c.g = checkFloat(L, idx + 1);
			c.b = checkFloat(L, idx + 2);
			c.a = checkFloat(L, idx + 3);
			colors.push_back(c);
		}
	}

	// Both forms end here with a complete list, so an error in a later colour means that none of
	// them is applied.
	luax_catchexcept(L, [&]() { t->setColor(colors); });
	return 0;
}

// Returns one table per colour as separate results, each with all four components. That is the
// table form of setColors, so the results can be passed back to it.
int w_ParticleSystem_getColors(lua_State *L)
{
	std::vector<Colorf> colors = luax_checkparticlesystem(L, 1)->getColor();
	for (const Colorf &c : colors)
	{
		lua_createtable(L, 4, 0);
		lua_pushnumber(L, c.r);
		lua_rawseti(L, -2, 1);
		lua_pushnumber(L, c.g);
		lua_rawseti(L, -2, 2);
		lua_pushnumber(L, c.b);
		lua_rawseti(L, -2, 3);
		lua_pushnumber(L, c.a);
		lua_rawseti(L, -2, 4);
	}
	return (int) colors.size();
}

// Takes the quads as one table or as separate arguments. An empty table and a call without quads
// both end in the setQuads overload without a list.
int w_ParticleSystem_setQuads(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	std::vector<Quad *> quads;

	if (lua_istable(L, 2))
	{
		// Runs over the table's length, so every entry in that range has to be a Quad.
		size_t n = luax_objlen(L, 2);
		for (size_t i = 1; i <= n; i++)
		{
			lua_rawgeti(L, 2, (int) i);
			quads.push_back(luax_checktype<Quad>(L, -1, GRAPHICS_QUAD_ID));
			// getQuads gives back these very proxies.
			luax_recordproxy(L, -1);
			// Popped only after the proxy has been recorded, because both calls above refer to it
			// as the top value.
			lua_pop(L, 1);
		}
	}
	else
	{
		// The stack height is read again on each pass, so the calls in the loop must leave it
		// unchanged.
		for (int i = 2; i <= lua_gettop(L); i++)
		{
			quads.push_back(luax_checktype<Quad>(L, i, GRAPHICS_QUAD_ID));
			luax_recordproxy(L, i);
		}
	}

	// No quads is a call of its own, so the overload with a list never gets an empty one from
	// here.
	if (quads.empty())
		t->setQuads();
	else
		t->setQuads(quads);
	return 0;
}

int w_ParticleSystem_getQuads(lua_State *L)
{
	// Works on a local copy of the list while the Lua table is built.
	std::vector<Quad *> quads = luax_checkparticlesystem(L, 1)->getQuads();
	// Returns a single table, even for one quad, and an empty one when there are none. setQuads
	// accepts this table as it is.
	lua_createtable(L, (int) quads.size(), 0);
	for (size_t i = 0; i < quads.size(); i++)
	{
		luax_pushtype(L, GRAPHICS_QUAD_ID, quads[i]);
		lua_rawseti(L, -2, (int) i + 1);
	}
	return 1;
}

int w_ParticleSystem_setOffset(lua_State *L)
{
	luax_checkparticlesystem(L, 1)->setOffset(checkFloat(L, 2), checkFloat(L, 3));
	return 0;
}

int w_ParticleSystem_getOffset(lua_State *L)
{
	Vector o = luax_checkparticlesystem(L, 1)->getOffset();
	return pushPair(L, o.x, o.y);
}

int w_ParticleSystem_setRelativeRotation(lua_State *L)
{
	luax_checkparticlesystem(L, 1)->setRelativeRotation(luax_toboolean(L, 2));
	return 0;
}

int w_ParticleSystem_hasRelativeRotation(lua_State *L)
{
	luax_pushboolean(L, luax_checkparticlesystem(L, 1)->hasRelativeRotation());
	return 1;
}

int w_ParticleSystem_getCount(lua_State *L)
{
	lua_pushinteger(L, luax_checkparticlesystem(L, 1)->getCount());
	return 1;
}

int w_ParticleSystem_start(lua_State *L)
{
	luax_checkparticlesystem(L, 1)->start();
	return 0;
}

int w_ParticleSystem_stop(lua_State *L)
{
	luax_checkparticlesystem(L, 1)->stop();
	return 0;
}

int w_ParticleSystem_pause(lua_State *L)
{
	luax_checkparticlesystem(L, 1)->pause();
	return 0;
}

int w_ParticleSystem_reset(lua_State *L)
{
	luax_checkparticlesystem(L, 1)->reset();
	return 0;
}

int w_ParticleSystem_emit(lua_State *L)
{
	// The count is cut to a whole number and limited first: 2.9 emits 2, NaN gives 0 and 3e9
	// becomes 2147483647.
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	// A 32-bit integer taken as unsigned.
	uint32_t n = (uint32_t) luax_toint(luaL_checknumber(L, 2));
	t->emit(n);
	return 0;
}

int w_ParticleSystem_isActive(lua_State *L)
{
	luax_pushboolean(L, luax_checkparticlesystem(L, 1)->isActive());
	return 1;
}

int w_ParticleSystem_isPaused(lua_State *L)
{
	luax_pushboolean(L, luax_checkparticlesystem(L, 1)->isPaused());
	return 1;
}

int w_ParticleSystem_isStopped(lua_State *L)
{
	luax_pushboolean(L, luax_checkparticlesystem(L, 1)->isStopped());
	return 1;
}

int w_ParticleSystem_update(lua_State *L)
{
	ParticleSystem *t = luax_checkparticlesystem(L, 1);
	// The time step is read before the lambda; inside it, an exception thrown by update is turned
	// into a Lua error.
	float dt = checkFloat(L, 2);
	luax_catchexcept(L, [&]() { t->update(dt); });
	return 0;
}

// A method is visible to scripts only through its entry here. The null pair marks the end, so new
// entries go above it.
const luaL_Reg w_ParticleSystem_functions[] = {
	{ "clone", w_ParticleSystem_clone },
	{ "setTexture", w_ParticleSystem_setTexture },
	{ "getTexture", w_ParticleSystem_getTexture },
	{ "setBufferSize", w_ParticleSystem_setBufferSize },
	{ "getBufferSize", w_ParticleSystem_getBufferSize },
	{ "setInsertMode", w_ParticleSystem_setInsertMode },
	{ "getInsertMode", w_ParticleSystem_getInsertMode },
	{ "setEmissionRate", w_ParticleSystem_setEmissionRate },
	{ "getEmissionRate", w_ParticleSystem_getEmissionRate },
	{ "setEmitterLifetime", w_ParticleSystem_setEmitterLifetime },
	{ "getEmitterLifetime", w_ParticleSystem_getEmitterLifetime },
	{ "setParticleLifetime", w_ParticleSystem_setParticleLifetime },
	{ "getParticleLifetime", w_ParticleSystem_getParticleLifetime },
	{ "setPosition", w_ParticleSystem_setPosition },
	{ "getPosition", w_ParticleSystem_getPosition },
	{ "moveTo", w_ParticleSystem_moveTo },
	{ "setAreaSpread", w_ParticleSystem_setAreaSpread },
	{ "getAreaSpread", w_ParticleSystem_getAreaSpread },
	{ "setDirection", w_ParticleSystem_setDirection },
	{ "getDirection", w_ParticleSystem_getDirection },
	{ "setSpread", w_ParticleSystem_setSpread },
	{ "getSpread", w_ParticleSystem_getSpread },
	{ "setSpeed", w_ParticleSystem_setSpeed },
	{ "getSpeed", w_ParticleSystem_getSpeed },
	{ "setLinearAcceleration", w_ParticleSystem_setLinearAcceleration },
	{ "getLinearAcceleration", w_ParticleSystem_getLinearAcceleration },
	{ "setRadialAcceleration", w_ParticleSystem_setRadialAcceleration },
	{ "getRadialAcceleration", w_ParticleSystem_getRadialAcceleration },
	{ "setTangentialAcceleration", w_ParticleSystem_setTangentialAcceleration },
	{ "getTangentialAcceleration", w_ParticleSystem_getTangentialAcceleration },
	{ "setLinearDamping", w_ParticleSystem_setLinearDamping },
	{ "getLinearDamping", w_ParticleSystem_getLinearDamping },
	{ "setSizes", w_ParticleSystem_setSizes },
	{ "getSizes", w_ParticleSystem_getSizes },
	{ "setSizeVariation", w_ParticleSystem_setSizeVariation },
	{ "getSizeVariation", w_ParticleSystem_getSizeVariation },
	{ "setRotation", w_ParticleSystem_setRotation },
	{ "getRotation", w_ParticleSystem_getRotation },
	{ "setSpin", w_ParticleSystem_setSpin },
	{ "getSpin", w_ParticleSystem_getSpin },
	{ "setSpinVariation", w_ParticleSystem_setSpinVariation },
	{ "getSpinVariation", w_ParticleSystem_getSpinVariation },
	{ "setColors", w_ParticleSystem_setColors },
	{ "getColors", w_ParticleSystem_getColors },
	{ "setQuads", w_ParticleSystem_setQuads },
	{ "getQuads", w_ParticleSystem_getQuads },
	{ "setOffset", w_ParticleSystem_setOffset },
	{ "getOffset", w_ParticleSystem_getOffset },
	{ "setRelativeRotation", w_ParticleSystem_setRelativeRotation },
	{ "hasRelativeRotation", w_ParticleSystem_hasRelativeRotation },
	{ "getCount", w_ParticleSystem_getCount },
	{ "start", w_ParticleSystem_start },
	{ "stop", w_ParticleSystem_stop },
	{ "pause", w_ParticleSystem_pause },
	{ "reset", w_ParticleSystem_reset },
	{ "emit", w_ParticleSystem_emit },
	{ "isActive", w_ParticleSystem_isActive },
	{ "isPaused", w_ParticleSystem_isPaused },
	{ "isStopped", w_ParticleSystem_isStopped },
	{ "update", w_ParticleSystem_update },
	{ nullptr, nullptr }
};

} // anonymous namespace

// Uses the type id that luax_checkparticlesystem tests and clone pushes; all three have to agree
// for the methods to accept the objects.
int luaopen_particlesystem(lua_State *L)
{
	return luax_register_type(L, GRAPHICS_PARTICLE_SYSTEM_ID, "ParticleSystem", w_ParticleSystem_functions, nullptr);
}

} // graphics
} // voze
