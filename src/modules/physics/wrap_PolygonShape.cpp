/*
 * Gives Lua the two polygon-only shape methods, reading the vertices and validating the polygon,
 * and registers them together with the methods all shapes share.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static PolygonShape *luax_checkpolygonshape(lua_State *L, int idx)
{
	return luax_checktype<PolygonShape>(L, idx, PHYSICS_POLYGON_SHAPE_ID);
}

static int w_PolygonShape_getPoints(lua_State *L)
{
	PolygonShape *s = luax_checkpolygonshape(L, 1);
	luax_assert_argc(L, 1, 1);
	b2PolygonShape *p = nullptr;
	// Runs inside the boundary because a shape whose fixture is gone throws; the loop below relies
	// on a throw not coming back here with p still null.
	luax_catchexcept(L, [&]() { p = s->polygon(); });
	for (int i = 0; i < p->m_count; i++)
		luax_pushpoint(L, p->m_vertices[i]);
	// Each vertex gives an x, y pair, so a triangle returns 6 values.
	return p->m_count * 2;
}

static int w_PolygonShape_validate(lua_State *L)
{
	PolygonShape *s = luax_checkpolygonshape(L, 1);
	bool valid = false;
	luax_catchexcept(L, [&]() { valid = s->polygon()->Validate(); });
	luax_pushboolean(L, valid);
	return 1;
}

static const luaL_Reg w_PolygonShape_functions[] = {
	{ "getPoints", w_PolygonShape_getPoints },
	{ "validate", w_PolygonShape_validate },
	{ nullptr, nullptr }
};

int luaopen_polygonshape(lua_State *L)
{
	return luax_register_type(L, PHYSICS_POLYGON_SHAPE_ID, "PolygonShape", w_Shape_functions, w_PolygonShape_functions, nullptr);
}

} // box2d
} // physics
} // voze
