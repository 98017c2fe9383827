/*
 * Gives Lua scripts the physics world: stepping, callbacks, settings, listings, spatial queries
 * and destruction. Arguments are checked first, then the work is passed to World or straight to
 * the b2World beneath it. The wrappers for update, queryBoundingBox, rayCast and destroy share one
 * pattern: hold a strong reference, open a World::Scope inside luax_catchexcept, and call
 * raiseCallbackError once the scope has closed.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static int w_World_update(lua_State *L)
{
	World *w = luax_checkworld(L, 1);
	float dt = luax_checkfloat(L, 2);
	// A callback may release the world's last proxy: the world then goes
	// when the step is over, not under Box2D's feet.
	StrongRef<World> keep(w);
	luax_catchexcept(L, [&]() {
		World::Scope scope(w, L);
		w->update(dt);
	});
	// This runs after the scope has ended, and keep still holds the world, so w can be read here
	// even if a callback dropped the last other reference.
	return w->raiseCallbackError(L);
}

static int w_World_setCallbacks(lua_State *L)
{
	World *w = luax_checkworld(L, 1);
	// The world itself is argument 1 and is not counted. With six arguments on the stack n is 5,
	// cut to 4, and the loop checks indices 2 to 5; further arguments are ignored.
	int n = lua_gettop(L) - 1;
	if (n > 4)
		n = 4;
	// All callbacks are checked before setCallbacks runs, so one wrong type leaves the previous
	// set in place. A nil is let through for a slot without a callback.
	for (int i = 2; i <= n + 1; i++)
		if (!lua_isnoneornil(L, i))
			luaL_checktype(L, i, LUA_TFUNCTION);
	w->setCallbacks(L, 2, n);
	return 0;
}

static int w_World_getCallbacks(lua_State *L)
{
	return luax_checkworld(L, 1)->getCallbacks(L);
}

static int w_World_setContactFilter(lua_State *L)
{
	World *w = luax_checkworld(L, 1);
	if (!lua_isnoneornil(L, 2))
		luaL_checktype(L, 2, LUA_TFUNCTION);
	w->setContactFilter(L, 2);
	return 0;
}

static int w_World_getContactFilter(lua_State *L)
{
	return luax_checkworld(L, 1)->getContactFilter(L);
}

static int w_World_setGravity(lua_State *L)
{
	World *w = luax_checkworld(L, 1);
	w->getBox2DWorld()->SetGravity(luax_checkpoint(L, 2));
	return 0;
}

static int w_World_getGravity(lua_State *L)
{
	return luax_pushpoint(L, luax_checkworld(L, 1)->getBox2DWorld()->GetGravity());
}

static int w_World_translateOrigin(lua_State *L)
{
	World *w = luax_checkworld(L, 1);
	b2Vec2 o = luax_checkpoint(L, 2);
	// The point was read above, so a bad argument raises its Lua error before the lambda is
	// entered.
	luax_catchexcept(L, [&]() { w->translateOrigin(o); });
	return 0;
}

static int w_World_setSleepingAllowed(lua_State *L)
{
	luax_checkworld(L, 1)->getBox2DWorld()->SetAllowSleeping(luax_toboolean(L, 2));
	return 0;
}

static int w_World_isSleepingAllowed(lua_State *L)
{
	luax_pushboolean(L, luax_checkworld(L, 1)->getBox2DWorld()->GetAllowSleeping());
	return 1;
}

static int w_World_isLocked(lua_State *L)
{
	luax_pushboolean(L, luax_checkworld(L, 1)->isLocked());
	return 1;
}

static int w_World_getBodyCount(lua_State *L)
{
	// Box2D also counts the hidden ground body.
	lua_pushinteger(L, luax_checkworld(L, 1)->getBox2DWorld()->GetBodyCount() - 1);
	return 1;
}

static int w_World_getJointCount(lua_State *L)
{
	lua_pushinteger(L, luax_checkworld(L, 1)->getBox2DWorld()->GetJointCount());
	return 1;
}

static int w_World_getContactCount(lua_State *L)
{
	lua_pushinteger(L, luax_checkworld(L, 1)->getBox2DWorld()->GetContactCount());
	return 1;
}

static int w_World_getBodyList(lua_State *L)
{
	World *w = luax_checkworld(L, 1);
	lua_newtable(L);
	int i = 1;
	// Box2D puts new bodies at the head of its list, so the table starts with the newest body.
	for (b2Body *b = w->getBox2DWorld()->GetBodyList(); b != nullptr; b = b->GetNext())
	{
		// The ground body is internal and is left out, which keeps the table's length equal to
		// getBodyCount. The index advances only when a body is stored, so the skip leaves no hole.
		if (b == w->getGroundBody())
			continue;
		Body *body = Body::fromBox2D(b);
		if (body == nullptr)
			return luaL_error(L, "A body has escaped Memoizer!");
		luax_pushtype(L, PHYSICS_BODY_ID, body);
		lua_rawseti(L, -2, i++);
	}
	return 1;
}

static int w_World_getJointList(lua_State *L)
{
	World *w = luax_checkworld(L, 1);
	lua_newtable(L);
	int i = 1;
	for (b2Joint *j = w->getBox2DWorld()->GetJointList(); j != nullptr; j = j->GetNext())
	{
		Joint *joint = Joint::fromBox2D(j);
		if (joint == nullptr)
			return luaL_error(L, "A joint has escaped Memoizer!");
		luax_pushjoint(L, joint);
		lua_rawseti(L, -2, i++);
	}
	return 1;
}

static int w_World_getContactList(lua_State *L)
{
	World *w = luax_checkworld(L, 1);
	lua_newtable(L);
	int i = 1;
	for (b2Contact *c = w->getBox2DWorld()->GetContactList(); c != nullptr; c = c->GetNext())
	{
		luax_pushcontact(L, c);
		lua_rawseti(L, -2, i++);
	}
	return 1;
}

static int w_World_queryBoundingBox(lua_State *L)
{
	World *w = luax_checkworld(L, 1);
	// A point takes two stack slots: the corners are at 2 and 4, and the callback at 6.
	b2Vec2 a = luax_checkpoint(L, 2);
	b2Vec2 b = luax_checkpoint(L, 4);
	luaL_checktype(L, 6, LUA_TFUNCTION);
	b2AABB box;
	// The script may give any two opposite corners, while Box2D needs the lower bound not above
	// the upper. Corners (5, 1) and (2, 4) become (2, 1) and (5, 4).
	box.lowerBound = b2Vec2(std::min(a.x, b.x), std::min(a.y, b.y));
	box.upperBound = b2Vec2(std::max(a.x, b.x), std::max(a.y, b.y));
	StrongRef<World> keep(w);
	luax_catchexcept(L, [&]() {
		World::Scope scope(w, L);
		w->queryBoundingBox(L, box, 6);
	});
	return w->raiseCallbackError(L);
}

static int w_World_rayCast(lua_State *L)
{
	World *w = luax_checkworld(L, 1);
	b2Vec2 a = luax_checkpoint(L, 2);
	b2Vec2 b = luax_checkpoint(L, 4);
	luaL_checktype(L, 6, LUA_TFUNCTION);
	StrongRef<World> keep(w);
	luax_catchexcept(L, [&]() {
		World::Scope scope(w, L);
		// The 6 is the stack index of the callback checked above, so the stack must not be shifted
		// before this call.
		w->rayCast(L, a, b, 6);
	});
	return w->raiseCallbackError(L);
}

static int w_World_destroy(lua_State *L)
{
	// Validity is tested by hand here, before the world is retained and torn down, so a second
	// destroy raises this error instead of repeating the teardown.
	World *w = luax_checktype<World>(L, 1, PHYSICS_WORLD_ID);
	if (!w->isValid())
		return luaL_error(L, "Attempt to use destroyed world.");
	StrongRef<World> keep(w);
	luax_catchexcept(L, [&]() {
		World::Scope scope(w, L);
		w->destroy();
	});
	return w->raiseCallbackError(L);
}

static int w_World_isDestroyed(lua_State *L)
{
	// Only the type is checked, because a destroyed world must get an answer here and not an
	// error.
	World *w = luax_checktype<World>(L, 1, PHYSICS_WORLD_ID);
	luax_pushboolean(L, !w->isValid());
	return 1;
}

static const luaL_Reg w_World_functions[] = {
	{ "update", w_World_update },
	{ "setCallbacks", w_World_setCallbacks },
	{ "getCallbacks", w_World_getCallbacks },
	{ "setContactFilter", w_World_setContactFilter },
	{ "getContactFilter", w_World_getContactFilter },
	{ "setGravity", w_World_setGravity },
	{ "getGravity", w_World_getGravity },
	{ "translateOrigin", w_World_translateOrigin },
	{ "setSleepingAllowed", w_World_setSleepingAllowed },
	{ "isSleepingAllowed", w_World_isSleepingAllowed },
	{ "isLocked", w_World_isLocked },
	{ "getBodyCount", w_World_getBodyCount },
	{ "getJointCount", w_World_getJointCount },
	{ "getContactCount", w_World_getContactCount },
	{ "getBodyList", w_World_getBodyList },
	{ "getJointList", w_World_getJointList },
	{ "getContactList", w_World_getContactList },
	{ "queryBoundingBox", w_World_queryBoundingBox },
	{ "rayCast", w_World_rayCast },
	{ "destroy", w_World_destroy },
	{ "isDestroyed", w_World_isDestroyed },
	{ nullptr, nullptr }
};

int luaopen_world(lua_State *L)
{
	return luax_register_type(L, PHYSICS_WORLD_ID, "World", w_World_functions, nullptr);
}

} // box2d
} // physics
} // voze
