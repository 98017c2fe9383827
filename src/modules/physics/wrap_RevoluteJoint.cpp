/*
 * Exposes a revolute joint's angle, motor and limits to Lua. Wrappers resolve the joint at
 * argument 1 through check, which raises a Lua error if it was destroyed. Angles and angular
 * speeds pass through unchanged in radians, while torques are converted with up2 and down2. Limit
 * setters call the joint's own setLimits inside guarded, and the remaining calls go straight to
 * the Box2D joint.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static RevoluteJoint *check(lua_State *L)
{
	return luax_checkjointtype<RevoluteJoint>(L, 1, PHYSICS_REVOLUTE_JOINT_ID);
}

// Torque holds length squared, so the length scale is applied twice. At 30 pixels per meter, 1
// newton meter would read as 900 in Lua.
static inline float up2(float f)
{
	return Physics::scaleUp(Physics::scaleUp(f));
}

// Inverse of up2, for torques coming from Lua: at 30 pixels per meter, 900 would become 1. Using a
// single scaleDown here would leave the torque 30 times too large.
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


static int w_getJointAngle(lua_State *L) { lua_pushnumber(L, check(L)->rj()->GetJointAngle()); return 1; }
static int w_getJointSpeed(lua_State *L) { lua_pushnumber(L, check(L)->rj()->GetJointSpeed()); return 1; }
static int w_setMotorEnabled(lua_State *L) { check(L)->rj()->EnableMotor(luax_toboolean(L, 2)); return 0; }
static int w_isMotorEnabled(lua_State *L) { luax_pushboolean(L, check(L)->rj()->IsMotorEnabled()); return 1; }
// Infinity is let through and is still infinite after down2; only NaN is refused.
static int w_setMaxMotorTorque(lua_State *L) { RevoluteJoint *j = check(L); j->rj()->SetMaxMotorTorque(down2(luax_checkfloatnotnan(L, 2))); return 0; }
static int w_setMotorSpeed(lua_State *L) { RevoluteJoint *j = check(L); j->rj()->SetMotorSpeed(luax_checkfloat(L, 2)); return 0; }
static int w_getMotorSpeed(lua_State *L) { lua_pushnumber(L, check(L)->rj()->GetMotorSpeed()); return 1; }
// Argument 2 is the inverse time step (60 for a step of 1/60 s). Box2D multiplies the motor
// impulse of the last step by it to get a torque, so only the result is scaled.
static int w_getMotorTorque(lua_State *L) { RevoluteJoint *j = check(L); lua_pushnumber(L, up2(j->rj()->GetMotorTorque(luax_checkfloat(L, 2)))); return 1; }
static int w_getMaxMotorTorque(lua_State *L) { lua_pushnumber(L, up2(check(L)->rj()->GetMaxMotorTorque())); return 1; }
static int w_setLimitsEnabled(lua_State *L) { check(L)->rj()->EnableLimit(luax_toboolean(L, 2)); return 0; }
static int w_hasLimitsEnabled(lua_State *L) { luax_pushboolean(L, check(L)->rj()->IsLimitEnabled()); return 1; }
// Keeps the current lower limit. The argument is checked before guarded starts, so only the joint
// calls run inside the boundary.
static int w_setUpperLimit(lua_State *L) { RevoluteJoint *j = check(L); float u = luax_checkfloat(L, 2); return guarded(L, [&]() { j->setLimits(j->rj()->GetLowerLimit(), u); }); }
static int w_setLowerLimit(lua_State *L) { RevoluteJoint *j = check(L); float l = luax_checkfloat(L, 2); return guarded(L, [&]() { j->setLimits(l, j->rj()->GetUpperLimit()); }); }
// Sets both ends at once, so a move from 0..1 to 2..3 does not pass through 2..1, as setting the
// lower limit first would.
static int w_setLimits(lua_State *L) { RevoluteJoint *j = check(L); float l = luax_checkfloat(L, 2); float u = luax_checkfloat(L, 3); return guarded(L, [&]() { j->setLimits(l, u); }); }
static int w_getLowerLimit(lua_State *L) { lua_pushnumber(L, check(L)->rj()->GetLowerLimit()); return 1; }
static int w_getUpperLimit(lua_State *L) { lua_pushnumber(L, check(L)->rj()->GetUpperLimit()); return 1; }
static int w_getLimits(lua_State *L) { RevoluteJoint *j = check(L); lua_pushnumber(L, j->rj()->GetLowerLimit()); lua_pushnumber(L, j->rj()->GetUpperLimit()); return 2; }
static int w_getReferenceAngle(lua_State *L) { lua_pushnumber(L, check(L)->rj()->GetReferenceAngle()); return 1; }

static const luaL_Reg functions[] = {
	{ "getJointAngle", w_getJointAngle },
	{ "getJointSpeed", w_getJointSpeed },
	{ "setMotorEnabled", w_setMotorEnabled },
	{ "isMotorEnabled", w_isMotorEnabled },
	{ "setMaxMotorTorque", w_setMaxMotorTorque },
	{ "setMotorSpeed", w_setMotorSpeed },
	{ "getMotorSpeed", w_getMotorSpeed },
	{ "getMotorTorque", w_getMotorTorque },
	{ "getMaxMotorTorque", w_getMaxMotorTorque },
	{ "setLimitsEnabled", w_setLimitsEnabled },
	{ "hasLimitsEnabled", w_hasLimitsEnabled },
	{ "setUpperLimit", w_setUpperLimit },
	{ "setLowerLimit", w_setLowerLimit },
	{ "setLimits", w_setLimits },
	{ "getLowerLimit", w_getLowerLimit },
	{ "getUpperLimit", w_getUpperLimit },
	{ "getLimits", w_getLimits },
	{ "getReferenceAngle", w_getReferenceAngle },
	{ nullptr, nullptr }
};

int luaopen_revolutejoint(lua_State *L)
{
	return luax_register_type(L, PHYSICS_REVOLUTE_JOINT_ID, "RevoluteJoint", w_Joint_functions, functions, nullptr);
}

} // box2d
} // physics
} // voze
