/*
 * Lets Lua read and set the two limits of a friction joint, the largest force and the largest
 * torque. A force is scaled once and a torque twice, in opposite directions for setters and
 * getters, so a script reads back what it wrote, up to float rounding.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static FrictionJoint *check(lua_State *L)
{
	return luax_checkjointtype<FrictionJoint>(L, 1, PHYSICS_FRICTION_JOINT_ID);
}

static inline float up2(float f)
{
	return Physics::scaleUp(Physics::scaleUp(f));
}

// Torque is force times distance, so it holds the length unit twice. With 30 units to the metre,
// 900 becomes 30 and then 1.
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


// The number is read without a finiteness test; whether the value is acceptable is left to
// setMaxForce, whose refusal guarded turns into a Lua error.
static int w_setMaxForce(lua_State *L) { FrictionJoint *j = check(L); float f = Physics::scaleDown((float) luaL_checknumber(L, 2)); return guarded(L, [&]() { j->setMaxForce(f); }); }
static int w_getMaxForce(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->fj()->GetMaxForce())); return 1; }
static int w_setMaxTorque(lua_State *L) { FrictionJoint *j = check(L); float t = down2((float) luaL_checknumber(L, 2)); return guarded(L, [&]() { j->setMaxTorque(t); }); }
static int w_getMaxTorque(lua_State *L) { lua_pushnumber(L, up2(check(L)->fj()->GetMaxTorque())); return 1; }

static const luaL_Reg functions[] = {
	{ "setMaxForce", w_setMaxForce },
	{ "getMaxForce", w_getMaxForce },
	{ "setMaxTorque", w_setMaxTorque },
	{ "getMaxTorque", w_getMaxTorque },
	{ nullptr, nullptr }
};

int luaopen_frictionjoint(lua_State *L)
{
	return luax_register_type(L, PHYSICS_FRICTION_JOINT_ID, "FrictionJoint", w_Joint_functions, functions, nullptr);
}

} // box2d
} // physics
} // voze
