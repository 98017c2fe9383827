/*
 * Lets Lua read and adjust a Box2D contact through the proxy that World::pushContact hands to
 * callbacks. The bindings fetch the b2Contact anew on each call and work on it directly, so
 * nothing is cached here. World::EndContact invalidates the proxy once the end callback has run,
 * and isDestroyed is the binding that can still be asked after that.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static int w_Contact_getPositions(lua_State *L)
{
	// The contact first: a released or destroyed one gives its own error
	// whatever else is passed.
	b2Contact *c = luax_checkcontact(L, 1)->get();
	luax_assert_argc(L, 1, 1);
	b2WorldManifold wm;
	c->GetWorldManifold(&wm);
	// Box2D fills only the first pointCount entries of the world manifold, so the loop must stop
	// there: 0, 1 or 2 points return 0, 2 or 4 numbers.
	int points = c->GetManifold()->pointCount;
	for (int i = 0; i < points; i++)
		luax_pushpoint(L, wm.points[i]);
	return points * 2;
}

static int w_Contact_getNormal(lua_State *L)
{
	b2Contact *c = luax_checkcontact(L, 1)->get();
	luax_assert_argc(L, 1, 1);
	b2WorldManifold wm;
	c->GetWorldManifold(&wm);
	lua_pushnumber(L, wm.normal.x);
	lua_pushnumber(L, wm.normal.y);
	return 2;
}

static int w_Contact_getFriction(lua_State *L)
{
	lua_pushnumber(L, luax_checkcontact(L, 1)->get()->GetFriction());
	return 1;
}

static int w_Contact_getRestitution(lua_State *L)
{
	lua_pushnumber(L, luax_checkcontact(L, 1)->get()->GetRestitution());
	return 1;
}

static int w_Contact_isEnabled(lua_State *L)
{
	luax_pushboolean(L, luax_checkcontact(L, 1)->get()->IsEnabled());
	return 1;
}

static int w_Contact_isTouching(lua_State *L)
{
	luax_pushboolean(L, luax_checkcontact(L, 1)->get()->IsTouching());
	return 1;
}

static int w_Contact_setFriction(lua_State *L)
{
	b2Contact *c = luax_checkcontact(L, 1)->get();
	// The value replaces the friction mixed from the two fixtures and stays on this contact until
	// it is set again or reset.
	c->SetFriction(luax_checkfloat(L, 2));
	return 0;
}

static int w_Contact_setRestitution(lua_State *L)
{
	b2Contact *c = luax_checkcontact(L, 1)->get();
	c->SetRestitution(luax_checkfloat(L, 2));
	return 0;
}

static int w_Contact_setEnabled(lua_State *L)
{
	// Box2D enables every contact again when it updates it in a step, so disabling one works from
	// the preSolve callback and lasts for that step only.
	luax_checkcontact(L, 1)->get()->SetEnabled(luax_toboolean(L, 2));
	return 0;
}

static int w_Contact_resetFriction(lua_State *L)
{
	// Mixes the friction again from the fixtures' present values, as a geometric mean: 0.4 and 0.9
	// give 0.6.
	luax_checkcontact(L, 1)->get()->ResetFriction();
	return 0;
}

static int w_Contact_resetRestitution(lua_State *L)
{
	// Restitution is mixed differently from friction: the larger of the two fixtures' values wins.
	luax_checkcontact(L, 1)->get()->ResetRestitution();
	return 0;
}

static int w_Contact_setTangentSpeed(lua_State *L)
{
	b2Contact *c = luax_checkcontact(L, 1)->get();
	c->SetTangentSpeed(luax_checkfloat(L, 2));
	return 0;
}

static int w_Contact_getTangentSpeed(lua_State *L)
{
	lua_pushnumber(L, luax_checkcontact(L, 1)->get()->GetTangentSpeed());
	return 1;
}

static int w_Contact_getChildren(lua_State *L)
{
	b2Contact *c = luax_checkcontact(L, 1)->get();
	// Box2D counts children from 0 and Lua from 1, so the third edge of a chain, index 2, is
	// reported as 3.
	lua_pushinteger(L, c->GetChildIndexA() + 1);
	lua_pushinteger(L, c->GetChildIndexB() + 1);
	return 2;
}

static int w_Contact_getFixtures(lua_State *L)
{
	b2Contact *c = luax_checkcontact(L, 1)->get();
	Fixture *a = Fixture::fromBox2D(c->GetFixtureA());
	Fixture *b = Fixture::fromBox2D(c->GetFixtureB());
	if (a == nullptr || b == nullptr)
		return luaL_error(L, "A fixture has escaped Memoizer!");
	luax_pushtype(L, PHYSICS_FIXTURE_ID, a);
	luax_pushtype(L, PHYSICS_FIXTURE_ID, b);
	return 2;
}

static int w_Contact_isDestroyed(lua_State *L)
{
	// Checks the type alone instead of using luax_checkcontact, which raises an error for a
	// contact that has ended.
	Contact *c = luax_checktype<Contact>(L, 1, PHYSICS_CONTACT_ID);
	luax_pushboolean(L, !c->isValid());
	return 1;
}

static const luaL_Reg w_Contact_functions[] = {
	{ "getPositions", w_Contact_getPositions },
	{ "getNormal", w_Contact_getNormal },
	{ "getFriction", w_Contact_getFriction },
	{ "getRestitution", w_Contact_getRestitution },
	{ "isEnabled", w_Contact_isEnabled },
	{ "isTouching", w_Contact_isTouching },
	{ "setFriction", w_Contact_setFriction },
	{ "setRestitution", w_Contact_setRestitution },
	{ "setEnabled", w_Contact_setEnabled },
	{ "resetFriction", w_Contact_resetFriction },
	{ "resetRestitution", w_Contact_resetRestitution },
	{ "setTangentSpeed", w_Contact_setTangentSpeed },
	{ "getTangentSpeed", w_Contact_getTangentSpeed },
	{ "getChildren", w_Contact_getChildren },
	{ "getFixtures", w_Contact_getFixtures },
	{ "isDestroyed", w_Contact_isDestroyed },
	{ nullptr, nullptr }
};

int luaopen_contact(lua_State *L)
{
	return luax_register_type(L, PHYSICS_CONTACT_ID, "Contact", w_Contact_functions, nullptr);
}

} // box2d
} // physics
} // voze
