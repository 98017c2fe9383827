/*
 * Gives Lua scripts a weld joint's spring settings and reference angle. The wrappers resolve the
 * joint from argument 1 through check and then read or write it; the two setters hand their work
 * to guarded, which runs it under luax_catchexcept. luaopen_weldjoint registers them together with
 * the shared w_Joint_functions table.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static WeldJoint *check(lua_State *L)
{
	return luax_checkjointtype<WeldJoint>(L, 1, PHYSICS_WELD_JOINT_ID);
}

static inline float up2(float f)
{
	return Physics::scaleUp(Physics::scaleUp(f));
}

static inline float down2(float f)
{
	return Physics::scaleDown(Physics::scaleDown(f));
}

// Runs a setter that may refuse its value inside the exception boundary.
template <typename F>
static int guarded(lua_State *L, const F &f)
{
	luax_catchexcept(L, f);
	return 0;
}


// The number is read before the lambda is built, so a bad argument raises its Lua error outside
// the exception boundary.
static int w_setFrequency(lua_State *L) { WeldJoint *j = check(L); float v = luax_checkfloat(L, 2); return guarded(L, [&]() { j->setFrequency(v); }); }
static int w_getFrequency(lua_State *L) { lua_pushnumber(L, check(L)->getFrequency()); return 1; }
static int w_setDampingRatio(lua_State *L) { WeldJoint *j = check(L); float v = luax_checkfloat(L, 2); return guarded(L, [&]() { j->setDampingRatio(v); }); }
static int w_getDampingRatio(lua_State *L) { lua_pushnumber(L, check(L)->getDampingRatio()); return 1; }
static int w_getReferenceAngle(lua_State *L) { lua_pushnumber(L, check(L)->wj()->GetReferenceAngle()); return 1; }

static const luaL_Reg functions[] = {
	{ "setFrequency", w_setFrequency },
	{ "getFrequency", w_getFrequency },
	{ "setDampingRatio", w_setDampingRatio },
	{ "getDampingRatio", w_getDampingRatio },
	{ "getReferenceAngle", w_getReferenceAngle },
	{ nullptr, nullptr }
};

int luaopen_weldjoint(lua_State *L)
{
	return luax_register_type(L, PHYSICS_WELD_JOINT_ID, "WeldJoint", w_Joint_functions, functions, nullptr);
}

} // box2d
} // physics
} // voze
