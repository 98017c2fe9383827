/*
 * Lets Lua read and set a gear joint's ratio and fetch the two joints it links. Methods common to
 * all joints come from w_Joint_functions, registered beside this table.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static GearJoint *check(lua_State *L)
{
	return luax_checkjointtype<GearJoint>(L, 1, PHYSICS_GEAR_JOINT_ID);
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


// The ratio is passed on unscaled, and setRatio may refuse it inside the guard.
static int w_setRatio(lua_State *L) { GearJoint *j = check(L); float r = (float) luaL_checknumber(L, 2); return guarded(L, [&]() { j->setRatio(r); }); }
static int w_getRatio(lua_State *L) { lua_pushnumber(L, check(L)->gj()->GetRatio()); return 1; }
static int w_getJoints(lua_State *L)
{
	GearJoint *j = check(L);
	Joint *a = nullptr, *b = nullptr;
	// Used here for the exception boundary alone; its result of 0 is ignored because two values
	// are returned below.
	guarded(L, [&]() { a = j->getJointA(); b = j->getJointB(); });
	// A null joint is pushed as nil, so the script gets two results in either case.
	luax_pushjoint(L, a);
	luax_pushjoint(L, b);
	return 2;
}

static const luaL_Reg functions[] = {
	{ "setRatio", w_setRatio },
	{ "getRatio", w_getRatio },
	{ "getJoints", w_getJoints },
	{ nullptr, nullptr }
};

int luaopen_gearjoint(lua_State *L)
{
	return luax_register_type(L, PHYSICS_GEAR_JOINT_ID, "GearJoint", w_Joint_functions, functions, nullptr);
}

} // box2d
} // physics
} // voze
