/*
 * Exposes a motor joint to Lua: the target offset between its bodies, the force and torque it may
 * use to get there, and how strongly it corrects errors. Offsets go straight to the Box2D joint,
 * because their arguments are already checked as finite. The limits and the correction factor go
 * through the wrapper's setters inside guarded, since those may refuse a value.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static MotorJoint *check(lua_State *L)
{
	return luax_checkjointtype<MotorJoint>(L, 1, PHYSICS_MOTOR_JOINT_ID);
}

static inline float up2(float f)
{
	return Physics::scaleUp(Physics::scaleUp(f));
}

// Two length factors are removed, as torque is force times distance: with 30 units to the metre,
// 1800 becomes 60 and then 2.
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


// The offset is a position, so x and y are scaled to metres by luax_checkpoint.
static int w_setLinearOffset(lua_State *L) { MotorJoint *j = check(L); j->mj()->SetLinearOffset(luax_checkpoint(L, 2)); return 0; }
static int w_getLinearOffset(lua_State *L) { return luax_pushpoint(L, check(L)->mj()->GetLinearOffset()); }
// An angle in radians has no length in it and is passed unscaled.
static int w_setAngularOffset(lua_State *L) { MotorJoint *j = check(L); j->mj()->SetAngularOffset(luax_checkfloat(L, 2)); return 0; }
static int w_getAngularOffset(lua_State *L) { lua_pushnumber(L, check(L)->mj()->GetAngularOffset()); return 1; }
static int w_setMaxForce(lua_State *L) { MotorJoint *j = check(L); float f = Physics::scaleDown((float) luaL_checknumber(L, 2)); return guarded(L, [&]() { j->setMaxForce(f); }); }
static int w_getMaxForce(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->mj()->GetMaxForce())); return 1; }
// Scaled before the guard, so setMaxTorque judges the value in Box2D's units.
static int w_setMaxTorque(lua_State *L) { MotorJoint *j = check(L); float t = down2((float) luaL_checknumber(L, 2)); return guarded(L, [&]() { j->setMaxTorque(t); }); }
static int w_getMaxTorque(lua_State *L) { lua_pushnumber(L, up2(check(L)->mj()->GetMaxTorque())); return 1; }
// A plain factor without units; the range check is left to setCorrectionFactor.
static int w_setCorrectionFactor(lua_State *L) { MotorJoint *j = check(L); float f = (float) luaL_checknumber(L, 2); return guarded(L, [&]() { j->setCorrectionFactor(f); }); }
static int w_getCorrectionFactor(lua_State *L) { lua_pushnumber(L, check(L)->mj()->GetCorrectionFactor()); return 1; }

static const luaL_Reg functions[] = {
	{ "setLinearOffset", w_setLinearOffset },
	{ "getLinearOffset", w_getLinearOffset },
	{ "setAngularOffset", w_setAngularOffset },
	{ "getAngularOffset", w_getAngularOffset },
	{ "setMaxForce", w_setMaxForce },
	{ "getMaxForce", w_getMaxForce },
	{ "setMaxTorque", w_setMaxTorque },
	{ "getMaxTorque", w_getMaxTorque },
	{ "setCorrectionFactor", w_setCorrectionFactor },
	{ "getCorrectionFactor", w_getCorrectionFactor },
	{ nullptr, nullptr }
};

int luaopen_motorjoint(lua_State *L)
{
	return luax_register_type(L, PHYSICS_MOTOR_JOINT_ID, "MotorJoint", w_Joint_functions, functions, nullptr);
}

} // box2d
} // physics
} // voze
