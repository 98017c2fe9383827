/*
 * Adds a single getter for the maximum length to the methods all joints share, refusing destroyed
 * joints through check.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static RopeJoint *check(lua_State *L)
{
	return luax_checkjointtype<RopeJoint>(L, 1, PHYSICS_ROPE_JOINT_ID);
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


// Calls the wrapper joint's own getMaxLength instead of going to a Box2D joint as the other joint
// wrappers do; that method must return meters, since the result is scaled up to pixels here.
static int w_getMaxLength(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->getMaxLength())); return 1; }

static const luaL_Reg functions[] = {
	{ "getMaxLength", w_getMaxLength },
	{ nullptr, nullptr }
};

int luaopen_ropejoint(lua_State *L)
{
	return luax_register_type(L, PHYSICS_ROPE_JOINT_ID, "RopeJoint", w_Joint_functions, functions, nullptr);
}

} // box2d
} // physics
} // voze
