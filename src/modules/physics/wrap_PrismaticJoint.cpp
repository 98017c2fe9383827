/*
 * Exposes a prismatic joint's motor, limits, translation and axis to Lua. Wrappers resolve the
 * joint at argument 1 through check, which raises a Lua error for a destroyed joint, and convert
 * lengths, speeds and forces between the script's pixels and Box2D's meters. Limit setters go
 * through the joint's own setLimits inside guarded, while the other calls reach the Box2D joint
 * directly. luaopen_prismaticjoint registers these methods along with those all joints share.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static PrismaticJoint *check(lua_State *L)
{
	return luax_checkjointtype<PrismaticJoint>(L, 1, PHYSICS_PRISMATIC_JOINT_ID);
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


static int w_getJointTranslation(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->pj()->GetJointTranslation())); return 1; }
static int w_getJointSpeed(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->pj()->GetJointSpeed())); return 1; }
static int w_setMotorEnabled(lua_State *L) { check(L)->pj()->EnableMotor(luax_toboolean(L, 2)); return 0; }
static int w_isMotorEnabled(lua_State *L) { luax_pushboolean(L, check(L)->pj()->IsMotorEnabled()); return 1; }
// Force holds one length factor (mass times length over time squared), so it is scaled once,
// unlike a torque, which needs two. Infinity is accepted and stays infinite after scaling.
static int w_setMaxMotorForce(lua_State *L) { PrismaticJoint *j = check(L); j->pj()->SetMaxMotorForce(Physics::scaleDown(luax_checkfloatnotnan(L, 2))); return 0; }
static int w_setMotorSpeed(lua_State *L) { PrismaticJoint *j = check(L); j->pj()->SetMotorSpeed(Physics::scaleDown(luax_checkfloat(L, 2))); return 0; }
static int w_getMotorSpeed(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->pj()->GetMotorSpeed())); return 1; }
// Argument 2 reaches Box2D as the inverse time step, so it is not scaled: for a step of 1/60 s the
// script passes 60.
static int w_getMotorForce(lua_State *L) { PrismaticJoint *j = check(L); lua_pushnumber(L, Physics::scaleUp(j->pj()->GetMotorForce(luax_checkfloat(L, 2)))); return 1; }
static int w_getMaxMotorForce(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->pj()->GetMaxMotorForce())); return 1; }
static int w_setLimitsEnabled(lua_State *L) { check(L)->pj()->EnableLimit(luax_toboolean(L, 2)); return 0; }
static int w_hasLimitsEnabled(lua_State *L) { luax_pushboolean(L, check(L)->pj()->IsLimitEnabled()); return 1; }
// The lower limit comes back from Box2D already in meters, so only the new value is scaled.
static int w_setUpperLimit(lua_State *L) { PrismaticJoint *j = check(L); float u = Physics::scaleDown(luax_checkfloat(L, 2)); return guarded(L, [&]() { j->setLimits(j->pj()->GetLowerLimit(), u); }); }
static int w_setLowerLimit(lua_State *L) { PrismaticJoint *j = check(L); float l = Physics::scaleDown(luax_checkfloat(L, 2)); return guarded(L, [&]() { j->setLimits(l, j->pj()->GetUpperLimit()); }); }
// Both limits change in one call. Moving 0..10 to 20..30 with setLowerLimit first would go through
// 20..10, which breaks Box2D's rule that lower must not exceed upper.
static int w_setLimits(lua_State *L) { PrismaticJoint *j = check(L); float l = Physics::scaleDown(luax_checkfloat(L, 2)); float u = Physics::scaleDown(luax_checkfloat(L, 3)); return guarded(L, [&]() { j->setLimits(l, u); }); }
static int w_getLowerLimit(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->pj()->GetLowerLimit())); return 1; }
static int w_getUpperLimit(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->pj()->GetUpperLimit())); return 1; }
static int w_getLimits(lua_State *L) { PrismaticJoint *j = check(L); lua_pushnumber(L, Physics::scaleUp(j->pj()->GetLowerLimit())); lua_pushnumber(L, Physics::scaleUp(j->pj()->GetUpperLimit())); return 2; }
static int w_getAxis(lua_State *L)
{
	PrismaticJoint *j = check(L);
	// Box2D keeps the axis in body A's frame, so it is rotated to world space and turns with that
	// body: a local (1, 0) reads (0, 1) once A has turned 90 degrees. It is a unit direction,
	// hence no scaling.
	b2Vec2 axis = j->get()->GetBodyA()->GetWorldVector(j->pj()->GetLocalAxisA());
	lua_pushnumber(L, axis.x);
	lua_pushnumber(L, axis.y);
	return 2;
}
static int w_getReferenceAngle(lua_State *L) { lua_pushnumber(L, check(L)->pj()->GetReferenceAngle()); return 1; }

static const luaL_Reg functions[] = {
	{ "getJointTranslation", w_getJointTranslation },
	{ "getJointSpeed", w_getJointSpeed },
	{ "setMotorEnabled", w_setMotorEnabled },
	{ "isMotorEnabled", w_isMotorEnabled },
	{ "setMaxMotorForce", w_setMaxMotorForce },
	{ "setMotorSpeed", w_setMotorSpeed },
	{ "getMotorSpeed", w_getMotorSpeed },
	{ "getMotorForce", w_getMotorForce },
	{ "getMaxMotorForce", w_getMaxMotorForce },
	{ "setLimitsEnabled", w_setLimitsEnabled },
	{ "hasLimitsEnabled", w_hasLimitsEnabled },
	{ "setUpperLimit", w_setUpperLimit },
	{ "setLowerLimit", w_setLowerLimit },
	{ "setLimits", w_setLimits },
	{ "getLowerLimit", w_getLowerLimit },
	{ "getUpperLimit", w_getUpperLimit },
	{ "getLimits", w_getLimits },
	{ "getAxis", w_getAxis },
	{ "getReferenceAngle", w_getReferenceAngle },
	{ nullptr, nullptr }
};

int luaopen_prismaticjoint(lua_State *L)
{
	return luax_register_type(L, PHYSICS_PRISMATIC_JOINT_ID, "PrismaticJoint", w_Joint_functions, functions, nullptr);
}

} // box2d
} // physics
} // voze
