/*
 * Lets Lua read a pulley joint's ground anchors, segment lengths and ratio; it adds no setters,
 * and each getter refuses a destroyed joint through check.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static PulleyJoint *check(lua_State *L)
{
	return luax_checkjointtype<PulleyJoint>(L, 1, PHYSICS_PULLEY_JOINT_ID);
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


static int w_getGroundAnchors(lua_State *L)
{
	PulleyJoint *j = check(L);
	luax_pushpoint(L, j->pj()->GetGroundAnchorA());
	luax_pushpoint(L, j->pj()->GetGroundAnchorB());
	// Two points of two numbers each: x and y of ground anchor A, then those of B.
	return 4;
}
// This is the length Box2D stored when the joint was created; the present distance, which Box2D
// offers as GetCurrentLengthA, can differ.
static int w_getLengthA(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->pj()->GetLengthA())); return 1; }
static int w_getLengthB(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->pj()->GetLengthB())); return 1; }
// A ratio has no unit, so it is passed on unscaled.
static int w_getRatio(lua_State *L) { lua_pushnumber(L, check(L)->pj()->GetRatio()); return 1; }

static const luaL_Reg functions[] = {
	{ "getGroundAnchors", w_getGroundAnchors },
	{ "getLengthA", w_getLengthA },
	{ "getLengthB", w_getLengthB },
	{ "getRatio", w_getRatio },
	{ nullptr, nullptr }
};

int luaopen_pulleyjoint(lua_State *L)
{
	return luax_register_type(L, PHYSICS_PULLEY_JOINT_ID, "PulleyJoint", w_Joint_functions, functions, nullptr);
}

} // box2d
} // physics
} // voze
