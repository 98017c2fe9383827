/*
 * Exposes the methods common to all shapes to Lua. A wrapper checks its Lua arguments first, then
 * calls the shape inside shapeCall, which carries results out through captured variables, and
 * pushes them only after that call has succeeded. Box2D works in meters and scripts in pixels, so
 * the ray and box wrappers convert points on the way in, and the box and mass wrappers convert on
 * the way out.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

// Every Shape method goes through get(), which throws for a view whose
// fixture is gone: run them all inside the exception boundary.
template <typename F>
static int shapeCall(lua_State *L, const F &f)
{
	int n = 0;
	luax_catchexcept(L, [&]() { n = f(); });
	return n;
}

static int w_Shape_getType(lua_State *L)
{
	Shape *s = luax_checkshape(L, 1);
	const char *name = "";
	Shape::getConstant(s->getType(), name);
	lua_pushstring(L, name);
	return 1;
}

static int w_Shape_getRadius(lua_State *L)
{
	Shape *s = luax_checkshape(L, 1);
	float r = 0.0f;
	shapeCall(L, [&]() { r = s->getRadius(); return 0; });
	lua_pushnumber(L, r);
	return 1;
}

static int w_Shape_getChildCount(lua_State *L)
{
	Shape *s = luax_checkshape(L, 1);
	int n = 0;
	shapeCall(L, [&]() { n = s->getChildCount(); return 0; });
	lua_pushinteger(L, n);
	return 1;
}

// The five numbers go to the shape unconverted, unlike the points in rayCast and computeAABB,
// which become meters here.
static int w_Shape_testPoint(lua_State *L)
{
	Shape *s = luax_checkshape(L, 1);
	float x = luax_checkfloat(L, 2);
	float y = luax_checkfloat(L, 3);
	float r = luax_checkfloat(L, 4);
	float px = luax_checkfloat(L, 5);
	float py = luax_checkfloat(L, 6);
	bool inside = false;
	shapeCall(L, [&]() { inside = s->testPoint(x, y, r, px, py); return 0; });
	luax_pushboolean(L, inside);
	return 1;
}

static int w_Shape_rayCast(lua_State *L)
{
	Shape *s = luax_checkshape(L, 1);
	b2RayCastInput input;
	// Each point takes two stack slots, so the arguments run: start 2-3, end 4-5, fraction 6,
	// position 7-8, angle 9, child 10.
	input.p1 = luax_checkpoint(L, 2);
	input.p2 = luax_checkpoint(L, 4);
	input.maxFraction = luax_checkfloat(L, 6);
	b2Transform xf(luax_checkpoint(L, 7), b2Rot(luax_checkfloat(L, 9)));
	int child = luax_optindex(L, 10, 1);
	b2RayCastOutput out;
	bool hit = false;
	shapeCall(L, [&]() { hit = s->rayCast(input, xf, child, out); return 0; });
	// A miss returns no values at all, and out is not read then.
	if (!hit)
		return 0;
	// The normal is a direction and the fraction a ratio, so neither is scaled to pixels.
	lua_pushnumber(L, out.normal.x);
	lua_pushnumber(L, out.normal.y);
	lua_pushnumber(L, out.fraction);
	return 3;
}

static int w_Shape_computeAABB(lua_State *L)
{
	Shape *s = luax_checkshape(L, 1);
	b2Transform xf(luax_checkpoint(L, 2), b2Rot(luax_checkfloat(L, 4)));
	int child = luax_optindex(L, 5, 1);
	b2AABB box;
	shapeCall(L, [&]() { box = s->computeAABB(xf, child); return 0; });
	luax_pushpoint(L, box.lowerBound);
	luax_pushpoint(L, box.upperBound);
	return 4;
}

static int w_Shape_computeMass(lua_State *L)
{
	Shape *s = luax_checkshape(L, 1);
	float density = luax_checkfloat(L, 2);
	b2MassData md;
	shapeCall(L, [&]() { md = s->computeMass(density); return 0; });
	luax_pushpoint(L, md.center);
	lua_pushnumber(L, md.mass);
	// Rotational inertia is mass times length squared, so the length scale applies twice: at 30
	// pixels per meter, 2 becomes 1800.
	lua_pushnumber(L, Physics::scaleUp(Physics::scaleUp(md.I)));
	return 4;
}

// The extern declaration in the header gives this const array external linkage; the null pair ends
// the list.
const luaL_Reg w_Shape_functions[] = {
	{ "getType", w_Shape_getType },
	{ "getRadius", w_Shape_getRadius },
	{ "getChildCount", w_Shape_getChildCount },
	{ "testPoint", w_Shape_testPoint },
	{ "rayCast", w_Shape_rayCast },
	{ "computeAABB", w_Shape_computeAABB },
	{ "computeMass", w_Shape_computeMass },
	{ nullptr, nullptr }
};

int luaopen_shape(lua_State *L)
{
	return luax_register_type(L, PHYSICS_SHAPE_ID, "Shape", w_Shape_functions, nullptr);
}

} // box2d
} // physics
} // voze
