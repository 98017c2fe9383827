/*
 * Lets Lua read and change the radius and centre of a circle shape, reaching into the Box2D circle
 * directly. Lengths are scaled on the way in and out, so scripts see their own units while the
 * shape holds metres.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static CircleShape *luax_checkcircleshape(lua_State *L, int idx)
{
	return luax_checktype<CircleShape>(L, idx, PHYSICS_CIRCLE_SHAPE_ID);
}

static int w_CircleShape_getRadius(lua_State *L)
{
	CircleShape *s = luax_checkcircleshape(L, 1);
	float r = 0.0f;
	luax_catchexcept(L, [&]() { r = Physics::scaleUp(s->circle()->m_radius); });
	lua_pushnumber(L, r);
	return 1;
}

static int w_CircleShape_setRadius(lua_State *L)
{
	CircleShape *s = luax_checkcircleshape(L, 1);
	// The argument is read and scaled before the lambda, so a bad number is reported as an
	// argument error before the shape is touched.
	float r = Physics::scaleDown(luax_checkfloat(L, 2));
	luax_catchexcept(L, [&]() { s->circle()->m_radius = r; });
	return 0;
}

static int w_CircleShape_getPoint(lua_State *L)
{
	CircleShape *s = luax_checkcircleshape(L, 1);
	b2Vec2 p;
	luax_catchexcept(L, [&]() { p = s->circle()->m_p; });
	return luax_pushpoint(L, p);
}

static int w_CircleShape_setPoint(lua_State *L)
{
	CircleShape *s = luax_checkcircleshape(L, 1);
	// The centre takes two arguments, x at 2 and y at 3, and both must be finite.
	b2Vec2 p = luax_checkpoint(L, 2);
	luax_catchexcept(L, [&]() { s->circle()->m_p = p; });
	return 0;
}

static const luaL_Reg w_CircleShape_functions[] = {
	{ "getRadius", w_CircleShape_getRadius },
	{ "setRadius", w_CircleShape_setRadius },
	{ "getPoint", w_CircleShape_getPoint },
	{ "setPoint", w_CircleShape_setPoint },
	{ nullptr, nullptr }
};

int luaopen_circleshape(lua_State *L)
{
	return luax_register_type(L, PHYSICS_CIRCLE_SHAPE_ID, "CircleShape", w_Shape_functions, w_CircleShape_functions, nullptr);
}

} // box2d
} // physics
} // voze
