/*
 * Holds the functions that all joint types share, such as type name, bodies, anchors, reactions,
 * user data and destruction. The table is registered for the base Joint type here and passed again
 * by the concrete joint types, so a change to it reaches all of them.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static int w_Joint_getType(lua_State *L)
{
	Joint *j = luax_checkjoint(L, 1);
	const char *name = "";
	Joint::getConstant(j->getType(), name);
	lua_pushstring(L, name);
	return 1;
}

static int w_Joint_getBodies(lua_State *L)
{
	Joint *j = luax_checkjoint(L, 1);
	// Pushes the wrapper bodies, so the script gets Body objects and not Box2D pointers.
	luax_pushtype(L, PHYSICS_BODY_ID, j->getBodyA());
	luax_pushtype(L, PHYSICS_BODY_ID, j->getBodyB());
	return 2;
}

static int w_Joint_getAnchors(lua_State *L)
{
	b2Joint *j = luax_checkjoint(L, 1)->get();
	luax_pushpoint(L, j->GetAnchorA());
	luax_pushpoint(L, j->GetAnchorB());
	return 4;
}

static int w_Joint_getReactionForce(lua_State *L)
{
	b2Joint *j = luax_checkjoint(L, 1)->get();
	// The argument is the inverse time step, for example 60 for steps of 1/60 second: Box2D stores
	// impulses and multiplies them by it to get a force.
	return luax_pushpoint(L, j->GetReactionForce(luax_checkfloat(L, 2)));
}

static int w_Joint_getReactionTorque(lua_State *L)
{
	b2Joint *j = luax_checkjoint(L, 1)->get();
	float t = j->GetReactionTorque(luax_checkfloat(L, 2));
	// Torque holds the length unit twice, so it is scaled up twice, where the reaction force above
	// is scaled once.
	lua_pushnumber(L, Physics::scaleUp(Physics::scaleUp(t)));
	return 1;
}

static int w_Joint_getCollideConnected(lua_State *L)
{
	luax_pushboolean(L, luax_checkjoint(L, 1)->get()->GetCollideConnected());
	return 1;
}

static int w_Joint_setUserData(lua_State *L)
{
	Joint *j = luax_checkjoint(L, 1);
	// The count is fixed at two, so a script has to pass nil explicitly to clear the value.
	luax_assert_argc(L, 2, 2);
	lua_pushvalue(L, 2);
	j->setUserData(L);
	return 0;
}

static int w_Joint_getUserData(lua_State *L)
{
	luax_checkjoint(L, 1)->pushUserData(L);
	return 1;
}

static int w_Joint_destroy(lua_State *L)
{
	Joint *j = luax_checkjoint(L, 1);
	luax_catchexcept(L, [&]() { j->destroy(); });
	return 0;
}

static int w_Joint_isDestroyed(lua_State *L)
{
	// Checks the type only, so that the call still answers for a joint that has been destroyed.
	Joint *j = luax_checktype<Joint>(L, 1, PHYSICS_JOINT_ID);
	luax_pushboolean(L, !j->isValid());
	return 1;
}

// Not static, because the files of the concrete joint types name this table when they register
// themselves.
const luaL_Reg w_Joint_functions[] = {
	{ "getType", w_Joint_getType },
	{ "getBodies", w_Joint_getBodies },
	{ "getAnchors", w_Joint_getAnchors },
	{ "getReactionForce", w_Joint_getReactionForce },
	{ "getReactionTorque", w_Joint_getReactionTorque },
	{ "getCollideConnected", w_Joint_getCollideConnected },
	{ "setUserData", w_Joint_setUserData },
	{ "getUserData", w_Joint_getUserData },
	{ "destroy", w_Joint_destroy },
	{ "isDestroyed", w_Joint_isDestroyed },
	{ nullptr, nullptr }
};

int luaopen_joint(lua_State *L)
{
	return luax_register_type(L, PHYSICS_JOINT_ID, "Joint", w_Joint_functions, nullptr);
}

} // box2d
} // physics
} // voze
