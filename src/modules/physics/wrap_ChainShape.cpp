/*
 * Gives Lua the methods of a chain shape. Each binding checks its receiver and arguments first,
 * then makes the shape call inside luax_catchexcept, with results carried out through locals
 * captured by reference and pushed only after the guarded call has returned. luaopen_chainshape
 * registers these bindings together with the general shape methods.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static ChainShape *luax_checkchainshape(lua_State *L, int idx)
{
	return luax_checktype<ChainShape>(L, idx, PHYSICS_CHAIN_SHAPE_ID);
}

static int w_ChainShape_setNextVertex(lua_State *L)
{
	ChainShape *s = luax_checkchainshape(L, 1);
	bool set = !lua_isnoneornil(L, 2);
	// With nil or no argument the shape gets nullptr; the zero vector is then only a filler that
	// it never sees.
	b2Vec2 v = set ? luax_checkpoint(L, 2) : b2Vec2_zero;
	luax_catchexcept(L, [&]() { s->setNextVertex(set ? &v : nullptr); });
	return 0;
}

static int w_ChainShape_setPreviousVertex(lua_State *L)
{
	ChainShape *s = luax_checkchainshape(L, 1);
	bool set = !lua_isnoneornil(L, 2);
	b2Vec2 v = set ? luax_checkpoint(L, 2) : b2Vec2_zero;
	luax_catchexcept(L, [&]() { s->setPreviousVertex(set ? &v : nullptr); });
	return 0;
}

static int w_ChainShape_getNextVertex(lua_State *L)
{
	ChainShape *s = luax_checkchainshape(L, 1);
	b2Vec2 v;
	bool has = false;
	luax_catchexcept(L, [&]() { has = s->getNextVertex(v); });
	// A chain without this vertex returns no values at all, not nil.
	return has ? luax_pushpoint(L, v) : 0;
}

static int w_ChainShape_getPreviousVertex(lua_State *L)
{
	ChainShape *s = luax_checkchainshape(L, 1);
	b2Vec2 v;
	bool has = false;
	luax_catchexcept(L, [&]() { has = s->getPreviousVertex(v); });
	return has ? luax_pushpoint(L, v) : 0;
}

static int w_ChainShape_getChildEdge(lua_State *L)
{
	ChainShape *s = luax_checkchainshape(L, 1);
	int i = luax_checkindex(L, 2);
	Shape *edge = nullptr;
	luax_catchexcept(L, [&]() { edge = new EdgeShape(s->getChildEdge(i)); });
	luax_pushshape(L, edge);
	// Drops the reference held since new, leaving the pushed Lua object to keep the edge alive;
	// releasing before the push could free it too early.
	edge->release();
	return 1;
}

static int w_ChainShape_getVertexCount(lua_State *L)
{
	ChainShape *s = luax_checkchainshape(L, 1);
	int n = 0;
	luax_catchexcept(L, [&]() { n = s->getVertexCount(); });
	lua_pushinteger(L, n);
	return 1;
}

static int w_ChainShape_getPoint(lua_State *L)
{
	ChainShape *s = luax_checkchainshape(L, 1);
	int i = luax_checkindex(L, 2);
	b2Vec2 p;
	luax_catchexcept(L, [&]() { p = s->getPoint(i); });
	return luax_pushpoint(L, p);
}

static int w_ChainShape_getPoints(lua_State *L)
{
	ChainShape *s = luax_checkchainshape(L, 1);
	b2ChainShape *c = nullptr;
	luax_catchexcept(L, [&]() { c = s->chain(); });
	// Every vertex takes two stack slots, so 3 vertices return 6 numbers. The count is tested
	// before the multiplication, which bounds the request at 2,000,000 slots, and lua_checkstack
	// must succeed before the loop pushes anything.
	if (c->m_count > 1000000 || !lua_checkstack(L, c->m_count * 2))
		return luaL_error(L, "Too many return values");
	for (int i = 0; i < c->m_count; i++)
		luax_pushpoint(L, c->m_vertices[i]);
	return c->m_count * 2;
}

static const luaL_Reg w_ChainShape_functions[] = {
	{ "setNextVertex", w_ChainShape_setNextVertex },
	{ "setPreviousVertex", w_ChainShape_setPreviousVertex },
	{ "getNextVertex", w_ChainShape_getNextVertex },
	{ "getPreviousVertex", w_ChainShape_getPreviousVertex },
	{ "getChildEdge", w_ChainShape_getChildEdge },
	{ "getVertexCount", w_ChainShape_getVertexCount },
	{ "getPoint", w_ChainShape_getPoint },
	{ "getPoints", w_ChainShape_getPoints },
	{ nullptr, nullptr }
};

int luaopen_chainshape(lua_State *L)
{
	return luax_register_type(L, PHYSICS_CHAIN_SHAPE_ID, "ChainShape", w_Shape_functions, w_ChainShape_functions, nullptr);
}

} // box2d
} // physics
} // voze
