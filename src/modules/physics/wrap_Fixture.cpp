/*
 * Gives Lua the methods of a fixture, mostly by unwrapping it to its b2Fixture and reading or
 * writing that directly. The category and mask bindings share two helpers that convert between
 * category numbers 1-16 and the 16-bit fields that World::ShouldCollide compares. Destroying a
 * fixture can end contacts and so run Lua callbacks, which is why that binding alone opens a
 * World::Scope and raises a kept callback error afterwards.
 */
#include "wrap_Physics.h"

#include <vector>

namespace voze
{
namespace physics
{
namespace box2d
{

static int w_Fixture_getType(lua_State *L)
{
	Fixture *f = luax_checkfixture(L, 1);
	// Set at the start so that lua_pushstring has a valid pointer even when no case matches.
	const char *name = "";
	switch (f->get()->GetType())
	{
	case b2Shape::e_circle: Shape::getConstant(Shape::SHAPE_CIRCLE, name); break;
	case b2Shape::e_polygon: Shape::getConstant(Shape::SHAPE_POLYGON, name); break;
	case b2Shape::e_edge: Shape::getConstant(Shape::SHAPE_EDGE, name); break;
	case b2Shape::e_chain: Shape::getConstant(Shape::SHAPE_CHAIN, name); break;
	default: break;
	}
	lua_pushstring(L, name);
	return 1;
}

static int w_Fixture_setFriction(lua_State *L)
{
	b2Fixture *f = luax_checkfixture(L, 1)->get();
	// Contacts that already exist keep the friction they were given; new ones, or a call to
	// resetFriction on the contact, pick up this value.
	f->SetFriction(luax_checkfloat(L, 2));
	return 0;
}

static int w_Fixture_setRestitution(lua_State *L)
{
	b2Fixture *f = luax_checkfixture(L, 1)->get();
	f->SetRestitution(luax_checkfloat(L, 2));
	return 0;
}

static int w_Fixture_setDensity(lua_State *L)
{
	b2Fixture *f = luax_checkfixture(L, 1)->get();
	float d = (float) luaL_checknumber(L, 2);
	// Refuses NaN, infinite and negative densities here, before Box2D meets them in its own
	// assertion.
	luax_catchexcept(L, [&]() { vozeAssert(b2IsValid(d) && d >= 0.0f, "b2IsValid(density) && density >= 0.0f"); });
	// Box2D does not recompute the body's mass here; the body keeps its old mass until its mass
	// data is reset.
	f->SetDensity(d);
	return 0;
}

static int w_Fixture_setSensor(lua_State *L)
{
	luax_checkfixture(L, 1)->get()->SetSensor(luax_toboolean(L, 2));
	return 0;
}

static int w_Fixture_getFriction(lua_State *L)
{
	lua_pushnumber(L, luax_checkfixture(L, 1)->get()->GetFriction());
	return 1;
}

static int w_Fixture_getRestitution(lua_State *L)
{
	lua_pushnumber(L, luax_checkfixture(L, 1)->get()->GetRestitution());
	return 1;
}

static int w_Fixture_getDensity(lua_State *L)
{
	lua_pushnumber(L, luax_checkfixture(L, 1)->get()->GetDensity());
	return 1;
}

static int w_Fixture_isSensor(lua_State *L)
{
	luax_pushboolean(L, luax_checkfixture(L, 1)->get()->IsSensor());
	return 1;
}

static int w_Fixture_getBody(lua_State *L)
{
	luax_pushtype(L, PHYSICS_BODY_ID, luax_checkfixture(L, 1)->getBody());
	return 1;
}

static int w_Fixture_getShape(lua_State *L)
{
	Fixture *f = luax_checkfixture(L, 1);
	if (f->get()->GetShape() == nullptr)
		return 0;
	Shape *s = nullptr;
	switch (f->get()->GetType())
	{
	case b2Shape::e_circle: s = new CircleShape(f); break;
	case b2Shape::e_polygon: s = new PolygonShape(f); break;
	case b2Shape::e_edge: s = new EdgeShape(f); break;
	case b2Shape::e_chain: s = new ChainShape(f); break;
	default: return 0;
	}
	luax_pushshape(L, s);
	// The Lua object keeps the shape alive from here on, so the reference from new is given up,
	// and only after the push.
	s->release();
	return 1;
}

static int w_Fixture_testPoint(lua_State *L)
{
	b2Fixture *f = luax_checkfixture(L, 1)->get();
	luax_pushboolean(L, f->TestPoint(luax_checkpoint(L, 2)));
	return 1;
}

static int w_Fixture_rayCast(lua_State *L)
{
	b2Fixture *f = luax_checkfixture(L, 1)->get();
	b2RayCastInput input;
	input.p1 = luax_checkpoint(L, 2);
	input.p2 = luax_checkpoint(L, 4);
	input.maxFraction = luax_checkfloat(L, 6);
	// The index is 0-based from here on and the message adds 1 back: for a chain with 4 children,
	// 5 becomes 4 and is refused as "5 out of range (1-4)". The test must come before RayCast,
	// which uses the index to pick the child.
	int child = luax_optindex(L, 7, 1);
	int count = f->GetShape()->GetChildCount();
	if (child < 0 || child >= count)
		return luaL_error(L, "Physics error: child index %d out of range (1-%d)", child + 1, count);
	b2RayCastOutput out;
	// A miss returns no values. On a hit the point is p1 + fraction * (p2 - p1), so a fraction of
	// 0.25 on a ray from x = 0 to x = 100 means x = 25.
	if (!f->RayCast(&out, input, child))
		return 0;
	lua_pushnumber(L, out.normal.x);
	lua_pushnumber(L, out.normal.y);
	lua_pushnumber(L, out.fraction);
	return 3;
}

static int w_Fixture_setFilterData(lua_State *L)
{
	b2Fixture *f = luax_checkfixture(L, 1)->get();
	b2Filter filter;
	filter.categoryBits = (uint16) luax_checkint(L, 2);
	// These are the raw bits of categories to collide with, the opposite sense of setMask, which
	// takes the categories to ignore.
	filter.maskBits = (uint16) luax_checkint(L, 3);
	filter.groupIndex = (int16) luax_checkint(L, 4);
	// Box2D also flags the fixture's existing contacts, so that the next step filters them again
	// with the new data.
	f->SetFilterData(filter);
	return 0;
}

static int w_Fixture_getFilterData(lua_State *L)
{
	const b2Filter &filter = luax_checkfixture(L, 1)->get()->GetFilterData();
	lua_pushinteger(L, filter.categoryBits);
	lua_pushinteger(L, filter.maskBits);
	lua_pushinteger(L, filter.groupIndex);
	return 3;
}

// Category numbers 1-16 given as arguments from idx on, or as one table.
static uint16 checkCategories(lua_State *L, int idx)
{
	std::vector<lua_Number> values;
	if (lua_istable(L, idx))
	{
		size_t n = lua_objlen(L, idx);
		for (size_t i = 1; i <= n; i++)
		{
			lua_rawgeti(L, idx, (int) i);
			values.push_back(luax_checknumberelement(L, -1, idx, (int) i));
			lua_pop(L, 1);
		}
	}
	else
	{
		for (int i = idx; i <= lua_gettop(L); i++)
			values.push_back(luaL_checknumber(L, i));
	}
	uint16 bits = 0;
	for (lua_Number v : values)
	{
		// Written as a negated range so that NaN fails too, and tested on the Lua number before
		// the cast to int. 16.5 is refused, while 2.9 passes and is cut to 2.
		if (!(v >= 1 && v <= 16))
			luaL_error(L, "Values must be in range 1-16.");
		// Category n is bit n - 1: 1 and 3 give 1 | 4 = 5. Duplicates change nothing, and an empty
		// list leaves 0.
		bits |= (uint16) (1u << ((int) v - 1));
	}
	return bits;
}

// Undoes checkCategories, in ascending order: 5 pushes 1 and 3 and returns 2, the number of Lua
// results. At most 16 values are pushed, which fits the 20 free slots Lua guarantees a C function.
static int pushCategories(lua_State *L, uint16 bits)
{
	int n = 0;
	for (int i = 0; i < 16; i++)
	{
		if (bits & (1u << i))
		{
			lua_pushinteger(L, i + 1);
			n++;
		}
	}
	return n;
}

static int w_Fixture_setCategory(lua_State *L)
{
	b2Fixture *f = luax_checkfixture(L, 1)->get();
	// Works on a copy of the whole filter, so the mask and group index are written back unchanged.
	b2Filter filter = f->GetFilterData();
	filter.categoryBits = checkCategories(L, 2);
	f->SetFilterData(filter);
	return 0;
}

static int w_Fixture_getCategory(lua_State *L)
{
	return pushCategories(L, luax_checkfixture(L, 1)->get()->GetFilterData().categoryBits);
}

static int w_Fixture_setMask(lua_State *L)
{
	b2Fixture *f = luax_checkfixture(L, 1)->get();
	b2Filter filter = f->GetFilterData();
	// The arguments name categories to ignore, so the bits are inverted: 1 and 3 give 5, stored as
	// 0xFFFA. No arguments store 0xFFFF, which accepts every category. The cast drops the high
	// bits that ~ sets after promotion to int.
	filter.maskBits = (uint16) ~checkCategories(L, 2);
	f->SetFilterData(filter);
	return 0;
}

static int w_Fixture_getMask(lua_State *L)
{
	return pushCategories(L, (uint16) ~luax_checkfixture(L, 1)->get()->GetFilterData().maskBits);
}

static int w_Fixture_setUserData(lua_State *L)
{
	Fixture *f = luax_checkfixture(L, 1);
	// Exactly two arguments are required, so storing nil takes an explicit nil.
	luax_assert_argc(L, 2, 2);
	lua_pushvalue(L, 2);
	f->setUserData(L);
	return 0;
}

static int w_Fixture_getUserData(lua_State *L)
{
	luax_checkfixture(L, 1)->pushUserData(L);
	return 1;
}

static int w_Fixture_getBoundingBox(lua_State *L)
{
	b2Fixture *f = luax_checkfixture(L, 1)->get();
	int child = luax_optindex(L, 2, 1);
	// The proxy count is 0 while the body is inactive.
	int proxies = f->GetBody()->IsEnabled() ? f->GetShape()->GetChildCount() : 0;
	luax_catchexcept(L, [&]() {
		// With the body disabled the count is 0 and every index fails, the default included,
		// before GetAABB could look up a proxy that does not exist.
		vozeAssert(0 <= child && child < proxies, "0 <= childIndex && childIndex < m_proxyCount");
	});
	b2AABB box = f->GetAABB(child);
	luax_pushpoint(L, box.lowerBound);
	luax_pushpoint(L, box.upperBound);
	return 4;
}

static int w_Fixture_getMassData(lua_State *L)
{
	b2Fixture *f = luax_checkfixture(L, 1)->get();
	b2MassData md;
	// Computed from the shape and the fixture's current density, so a new density shows here
	// before the body's mass is reset.
	f->GetMassData(&md);
	luax_pushpoint(L, md.center);
	lua_pushnumber(L, md.mass);
	lua_pushnumber(L, md.I);
	return 4;
}

static int w_Fixture_getGroupIndex(lua_State *L)
{
	lua_pushinteger(L, luax_checkfixture(L, 1)->get()->GetFilterData().groupIndex);
	return 1;
}

static int w_Fixture_setGroupIndex(lua_State *L)
{
	b2Fixture *f = luax_checkfixture(L, 1)->get();
	b2Filter filter = f->GetFilterData();
	// In World::ShouldCollide two fixtures with the same non-zero group skip the mask test: a
	// positive group collides, a negative one does not.
	filter.groupIndex = (int16) luax_checkint(L, 2);
	f->SetFilterData(filter);
	return 0;
}

static int w_Fixture_destroy(lua_State *L)
{
	Fixture *f = luax_checkfixture(L, 1);
	// Fetched before the fixture is destroyed, since the world is still needed afterwards. The
	// strong reference keeps it alive should a callback release it.
	World *w = f->getBody()->getWorld();
	StrongRef<World> keep(w);
	luax_catchexcept(L, [&]() {
		// Contacts ended by the destruction report to Lua in this state. When the outermost scope
		// closes, it also flushes queued destruction, so errors from that work are kept in time
		// for raiseCallbackError below.
		World::Scope scope(w, L);
		f->destroy();
	});
	return w->raiseCallbackError(L);
}

static int w_Fixture_isDestroyed(lua_State *L)
{
	// Checks only the type, so that a fixture already destroyed can still be asked.
	Fixture *f = luax_checktype<Fixture>(L, 1, PHYSICS_FIXTURE_ID);
	luax_pushboolean(L, !f->isValid());
	return 1;
}

static const luaL_Reg w_Fixture_functions[] = {
	{ "getType", w_Fixture_getType },
	{ "setFriction", w_Fixture_setFriction },
	{ "setRestitution", w_Fixture_setRestitution },
	{ "setDensity", w_Fixture_setDensity },
	{ "setSensor", w_Fixture_setSensor },
	{ "getFriction", w_Fixture_getFriction },
	{ "getRestitution", w_Fixture_getRestitution },
	{ "getDensity", w_Fixture_getDensity },
	{ "isSensor", w_Fixture_isSensor },
	{ "getBody", w_Fixture_getBody },
	{ "getShape", w_Fixture_getShape },
	{ "testPoint", w_Fixture_testPoint },
	{ "rayCast", w_Fixture_rayCast },
	{ "setFilterData", w_Fixture_setFilterData },
	{ "getFilterData", w_Fixture_getFilterData },
	{ "setCategory", w_Fixture_setCategory },
	{ "getCategory", w_Fixture_getCategory },
	{ "setMask", w_Fixture_setMask },
	{ "getMask", w_Fixture_getMask },
	{ "setUserData", w_Fixture_setUserData },
	{ "getUserData", w_Fixture_getUserData },
	{ "getBoundingBox", w_Fixture_getBoundingBox },
	{ "getMassData", w_Fixture_getMassData },
	{ "getGroupIndex", w_Fixture_getGroupIndex },
	{ "setGroupIndex", w_Fixture_setGroupIndex },
	{ "destroy", w_Fixture_destroy },
	{ "isDestroyed", w_Fixture_isDestroyed },
	{ nullptr, nullptr }
};

int luaopen_fixture(lua_State *L)
{
	return luax_register_type(L, PHYSICS_FIXTURE_ID, "Fixture", w_Fixture_functions, nullptr);
}

} // box2d
} // physics
} // voze
