/*
 * Exposes a mouse joint to Lua: the point it pulls its body towards, the force it may use, and the
 * frequency and damping of its spring. The target and force are converted between script units and
 * Box2D's, while frequency and damping pass unscaled through the wrapper, whose setters may refuse
 * them.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static MouseJoint *check(lua_State *L)
{
	return luax_checkjointtype<MouseJoint>(L, 1, PHYSICS_MOUSE_JOINT_ID);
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


static int w_setTarget(lua_State *L) { MouseJoint *j = check(L); j->mj()->SetTarget(luax_checkpoint(L, 2)); return 0; }
static int w_getTarget(lua_State *L) { return luax_pushpoint(L, check(L)->mj()->GetTarget()); }
static int w_setMaxForce(lua_State *L)
{
	MouseJoint *j = check(L);
	// Refuses NaN but lets infinity through, so a script can ask for an unlimited force.
	float f = Physics::scaleDown(luax_checkfloatnotnan(L, 2));
	// Has to run before SetMaxForce: a negative force fails the assertion, and guarded then raises
	// a Lua error, so the joint keeps its old limit.
	guarded(L, [&]() { vozeAssert(f >= 0.0f, "b2IsValid(force) && force >= 0.0f"); });
	j->mj()->SetMaxForce(f);
	return 0;
}
static int w_getMaxForce(lua_State *L) { lua_pushnumber(L, Physics::scaleUp(check(L)->mj()->GetMaxForce())); return 1; }
// The number is known to be finite by now; any further limit is up to setFrequency, inside the
// guard.
static int w_setFrequency(lua_State *L) { MouseJoint *j = check(L); float v = luax_checkfloat(L, 2); return guarded(L, [&]() { j->setFrequency(v); }); }
static int w_getFrequency(lua_State *L) { lua_pushnumber(L, check(L)->getFrequency()); return 1; }
static int w_setDampingRatio(lua_State *L) { MouseJoint *j = check(L); float v = luax_checkfloat(L, 2); return guarded(L, [&]() { j->setDampingRatio(v); }); }
static int w_getDampingRatio(lua_State *L) { lua_pushnumber(L, check(L)->getDampingRatio()); return 1; }

static const luaL_Reg functions[] = {
	{ "setTarget", w_setTarget },
	{ "getTarget", w_getTarget },
	{ "setMaxForce", w_setMaxForce },
	{ "getMaxForce", w_getMaxForce },
	{ "setFrequency", w_setFrequency },
	{ "getFrequency", w_getFrequency },
	{ "setDampingRatio", w_setDampingRatio },
	{ "getDampingRatio", w_getDampingRatio },
	{ nullptr, nullptr }
};

int luaopen_mousejoint(lua_State *L)
{
	return luax_register_type(L, PHYSICS_MOUSE_JOINT_ID, "MouseJoint", w_Joint_functions, functions, nullptr);
}

} // box2d
} // physics
} // voze
