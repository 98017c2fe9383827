/*
 * Exposes edge shapes to Lua: their two end points, and the optional neighbouring vertices before
 * and after them. Each function takes the shape from argument 1 and calls into it inside
 * luax_catchexcept, with points converted between script units and metres on the way.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static EdgeShape *luax_checkedgeshape(lua_State *L, int idx)
{
	return luax_checktype<EdgeShape>(L, idx, PHYSICS_EDGE_SHAPE_ID);
}

static int w_EdgeShape_setNextVertex(lua_State *L)
{
	EdgeShape *s = luax_checkedgeshape(L, 1);
	bool set = !lua_isnoneornil(L, 2);
	b2Vec2 v = set ? luax_checkpoint(L, 2) : b2Vec2_zero;
	// A null pointer stands for "no neighbour": it is passed when argument 2 is nil or absent, and
	// v is then ignored.
	luax_catchexcept(L, [&]() { s->setNextVertex(set ? &v : nullptr); });
	return 0;
}

static int w_EdgeShape_setPreviousVertex(lua_State *L)
{
	EdgeShape *s = luax_checkedgeshape(L, 1);
	bool set = !lua_isnoneornil(L, 2);
	b2Vec2 v = set ? luax_checkpoint(L, 2) : b2Vec2_zero;
	luax_catchexcept(L, [&]() { s->setPreviousVertex(set ? &v : nullptr); });
	return 0;
}

static int w_EdgeShape_getNextVertex(lua_State *L)
{
	EdgeShape *s = luax_checkedgeshape(L, 1);
	b2Vec2 v;
	bool has = false;
	luax_catchexcept(L, [&]() { has = s->getNextVertex(v); });
	// Returns two numbers, or none when the edge has no such neighbour.
	return has ? luax_pushpoint(L, v) : 0;
}

static int w_EdgeShape_getPreviousVertex(lua_State *L)
{
	EdgeShape *s = luax_checkedgeshape(L, 1);
	b2Vec2 v;
	bool has = false;
	luax_catchexcept(L, [&]() { has = s->getPreviousVertex(v); });
	return has ? luax_pushpoint(L, v) : 0;
}

static int w_EdgeShape_getPoints(lua_State *L)
{
	EdgeShape *s = luax_checkedgeshape(L, 1);
	b2EdgeShape *e = nullptr;
	// Only the pointer is fetched inside the exception boundary; the pushes come after it, where a
	// Lua error may be raised freely.
	luax_catchexcept(L, [&]() { e = s->edge(); });
	luax_pushpoint(L, e->m_vertex1);
	luax_pushpoint(L, e->m_vertex2);
	// Two points of two numbers each: x1, y1, x2, y2.
	return 4;
}

static const luaL_Reg w_EdgeShape_functions[] = {
	{ "setNextVertex", w_EdgeShape_setNextVertex },
	{ "setPreviousVertex", w_EdgeShape_setPreviousVertex },
	{ "getNextVertex", w_EdgeShape_getNextVertex },
	{ "getPreviousVertex", w_EdgeShape_getPreviousVertex },
	{ "getPoints", w_EdgeShape_getPoints },
	{ nullptr, nullptr }
};

int luaopen_edgeshape(lua_State *L)
{
	return luax_register_type(L, PHYSICS_EDGE_SHAPE_ID, "EdgeShape", w_Shape_functions, w_EdgeShape_functions, nullptr);
}

} // box2d
} // physics
} // voze
