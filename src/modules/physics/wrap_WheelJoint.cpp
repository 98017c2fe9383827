/*
 * Gives Lua scripts a wheel joint's motor, spring, axis and motion along that axis. The wrappers
 * take the joint from argument 1 through check and convert between Box2D's units and the game's on
 * the way in and out: lengths are scaled once, torques twice, angular speeds not at all. Only the
 * spring setters go through guarded; the motor setters call Box2D directly.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static WheelJoint *check(lua_State *L)
{
	return luax_checkjointtype<WheelJoint>(L, 1, PHYSICS_WHEEL_JOINT_ID);
}

// Torque contains length squared, so the length scale is applied once for each of the two factors;
// down2 is the inverse for values going into Box2D.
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


static int w_getJointTranslation(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->wj()->GetJointTranslation())); return 1; }
// 2.4 renamed the wheel joint's speed along its axis GetJointLinearSpeed.
static int w_getJointSpeed(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->wj()->GetJointLinearSpeed())); return 1; }
static int w_setMotorEnabled(lua_State *L) { check(L)->wj()->EnableMotor(luax_toboolean(L, 2)); return 0; }
static int w_isMotorEnabled(lua_State *L) { luax_pushboolean(L, check(L)->wj()->IsMotorEnabled()); return 1; }
// An angular speed has no length in it, so it passes unscaled.
static int w_setMotorSpeed(lua_State *L) { WheelJoint *j = check(L); j->wj()->SetMotorSpeed(luax_checkfloat(L, 2)); return 0; }
static int w_getMotorSpeed(lua_State *L) { lua_pushnumber(L, check(L)->wj()->GetMotorSpeed()); return 1; }
static int w_setMaxMotorTorque(lua_State *L) { WheelJoint *j = check(L); j->wj()->SetMaxMotorTorque(down2(luax_checkfloatnotnan(L, 2))); return 0; }
static int w_getMaxMotorTorque(lua_State *L) { lua_pushnumber(L, up2(check(L)->wj()->GetMaxMotorTorque())); return 1; }
// Box2D keeps the motor's impulse and multiplies it by argument 2, the inverse time step, to get a
// torque: for steps of 1/60 second the script passes 60.
static int w_getMotorTorque(lua_State *L) { WheelJoint *j = check(L); lua_pushnumber(L, up2(j->wj()->GetMotorTorque(luax_checkfloat(L, 2)))); return 1; }
static int w_setSpringFrequency(lua_State *L) { WheelJoint *j = check(L); float v = luax_checkfloat(L, 2); return guarded(L, [&]() { j->setSpringFrequency(v); }); }
static int w_getSpringFrequency(lua_State *L) { lua_pushnumber(L, check(L)->getSpringFrequency()); return 1; }
static int w_setSpringDampingRatio(lua_State *L) { WheelJoint *j = check(L); float v = luax_checkfloat(L, 2); return guarded(L, [&]() { j->setSpringDampingRatio(v); }); }
static int w_getSpringDampingRatio(lua_State *L) { lua_pushnumber(L, check(L)->getSpringDampingRatio()); return 1; }
static int w_getAxis(lua_State *L)
{
	WheelJoint *j = check(L);
	// The axis is stored in body A's local frame, so it is rotated by that body's current angle
	// and changes as the body turns. It is a direction, not a position, and is therefore returned
	// without scaling.
	b2Vec2 axis = j->get()->GetBodyA()->GetWorldVector(j->wj()->GetLocalAxisA());
	lua_pushnumber(L, axis.x);
	lua_pushnumber(L, axis.y);
	return 2;
}

static const luaL_Reg functions[] = {
	{ "getJointTranslation", w_getJointTranslation },
	{ "getJointSpeed", w_getJointSpeed },
	{ "setMotorEnabled", w_setMotorEnabled },
	{ "isMotorEnabled", w_isMotorEnabled },
	{ "setMotorSpeed", w_setMotorSpeed },
	{ "getMotorSpeed", w_getMotorSpeed },
	{ "setMaxMotorTorque", w_setMaxMotorTorque },
	{ "getMaxMotorTorque", w_getMaxMotorTorque },
	{ "getMotorTorque", w_getMotorTorque },
	{ "setSpringFrequency", w_setSpringFrequency },
	{ "getSpringFrequency", w_getSpringFrequency },
	{ "setSpringDampingRatio", w_setSpringDampingRatio },
	{ "getSpringDampingRatio", w_getSpringDampingRatio },
	{ "getAxis", w_getAxis },
	{ nullptr, nullptr }
};

int luaopen_wheeljoint(lua_State *L)
{
	return luax_register_type(L, PHYSICS_WHEEL_JOINT_ID, "WheelJoint", w_Joint_functions, functions, nullptr);
}

} // box2d
} // physics
} // voze
