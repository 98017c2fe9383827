/*
 * Exposes BezierCurve objects to Lua as methods. Each method checks the curve at index 1, reads
 * its other arguments, calls the curve and returns the number of values it pushed. Calls that may
 * throw, and the creation of new curves, run inside luax_catchexcept. Points cross the border as
 * separate x and y numbers, and rendered outlines as one flat table.
 */
#include "modules/math/wrap_BezierCurve.h"

#include <cmath>

namespace voze
{
namespace math
{

BezierCurve *luax_checkbeziercurve(lua_State *L, int idx)
{
	return luax_checktype<BezierCurve>(L, idx, MATH_BEZIER_CURVE_ID);
}

namespace
{

// A Lua index: positive ones are 1-based, 0 and negative ones are used as
// they are (then wrapped by the curve).
int checkIndex(lua_State *L, int idx)
{
	double n = luaL_checknumber(L, idx);
	// Checked before the cast, because converting a double that does not fit an int is undefined.
	// NaN and infinities are refused here too.
	if (!std::isfinite(n) || std::fabs(n) > 2147483647.0)
		luaL_argerror(L, idx, "invalid control point index");
	int i = (int) n;
	// Lua's 3 becomes 2 while -1 stays -1, so 0 and 1 both name the first point. A fraction has
	// already been cut off: 2.7 acts as 2.
	return i > 0 ? i - 1 : i;
}

int checkDepth(lua_State *L, int idx)
{
	// NaN has to be refused by name: it fails both comparisons below and would reach the cast.
	// Infinities are simply clamped to 1000 or 0. Without an argument the depth is 5.
	double n = luaL_optnumber(L, idx, 5);
	if (std::isnan(n))
		luaL_argerror(L, idx, "invalid render depth");
	// Depths at or below 0 render the control points themselves.
	return n > 1000.0 ? 1000 : n < 0.0 ? 0 : (int) n;
}

void pushNewCurve(lua_State *L, const BezierCurve &curve)
{
	// Copies the curve to the heap, since the callers pass a temporary that ends with their
	// statement.
	BezierCurve *c = new BezierCurve(curve);
	luax_pushtype(L, MATH_BEZIER_CURVE_ID, c);
	// Drops the reference that came with new, and only once the curve has been pushed.
	c->release();
}

// Writes the points as x, y, x, y: (1, 2) and (3, 4) become {1, 2, 3, 4}. Point i fills the
// 1-based slots 2i + 1 and 2i + 2.
int pushPoints(lua_State *L, const std::vector<Vector> &points)
{
	lua_createtable(L, (int) points.size() * 2, 0);
	for (size_t i = 0; i < points.size(); ++i)
	{
		lua_pushnumber(L, points[i].x);
		lua_rawseti(L, -2, (int) (2 * i + 1));
		lua_pushnumber(L, points[i].y);
		lua_rawseti(L, -2, (int) (2 * i + 2));
	}
	return 1;
}

} // anonymous namespace

int w_BezierCurve_getDegree(lua_State *L)
{
	lua_pushnumber(L, luax_checkbeziercurve(L, 1)->getDegree());
	return 1;
}

int w_BezierCurve_getDerivative(lua_State *L)
{
	BezierCurve *curve = luax_checkbeziercurve(L, 1);
	luax_catchexcept(L, [&]() { pushNewCurve(L, curve->getDerivative()); });
	return 1;
}

int w_BezierCurve_getControlPoint(lua_State *L)
{
	BezierCurve *curve = luax_checkbeziercurve(L, 1);
	int i = checkIndex(L, 2);
	Vector v;
	// The lambda only copies the point out; the two numbers are pushed once it has succeeded.
	luax_catchexcept(L, [&]() { v = curve->getControlPoint(i); });
	lua_pushnumber(L, v.x);
	lua_pushnumber(L, v.y);
	return 2;
}

int w_BezierCurve_setControlPoint(lua_State *L)
{
	BezierCurve *curve = luax_checkbeziercurve(L, 1);
	int i = checkIndex(L, 2);
	// Lua's doubles are narrowed to float, so a coordinate set as 0.1 reads back as about
	// 0.1000000015.
	float x = (float) luaL_checknumber(L, 3);
	float y = (float) luaL_checknumber(L, 4);
	luax_catchexcept(L, [&]() { curve->setControlPoint(i, Vector(x, y)); });
	return 0;
}

int w_BezierCurve_insertControlPoint(lua_State *L)
{
	BezierCurve *curve = luax_checkbeziercurve(L, 1);
	float x = (float) luaL_checknumber(L, 2);
	float y = (float) luaL_checknumber(L, 3);
	// A missing or nil index means the same as passing -1.
	int i = lua_isnoneornil(L, 4) ? -1 : checkIndex(L, 4);
	luax_catchexcept(L, [&]() { curve->insertControlPoint(Vector(x, y), i); });
	return 0;
}

int w_BezierCurve_removeControlPoint(lua_State *L)
{
	BezierCurve *curve = luax_checkbeziercurve(L, 1);
	int i = checkIndex(L, 2);
	luax_catchexcept(L, [&]() { curve->removeControlPoint(i); });
	return 0;
}

int w_BezierCurve_getControlPointCount(lua_State *L)
{
	lua_pushnumber(L, (lua_Number) luax_checkbeziercurve(L, 1)->getControlPointCount());
	return 1;
}

int w_BezierCurve_translate(lua_State *L)
{
	BezierCurve *curve = luax_checkbeziercurve(L, 1);
	float dx = (float) luaL_checknumber(L, 2);
	float dy = (float) luaL_checknumber(L, 3);
	// Changes this curve in place and returns nothing, as rotate and scale do; getDerivative and
	// getSegment push a new curve instead.
	curve->translate(Vector(dx, dy));
	return 0;
}

int w_BezierCurve_rotate(lua_State *L)
{
	BezierCurve *curve = luax_checkbeziercurve(L, 1);
	double phi = luaL_checknumber(L, 2);
	// A missing origin coordinate counts as 0, so by default the curve turns about (0, 0).
	float ox = (float) luaL_optnumber(L, 3, 0);
	float oy = (float) luaL_optnumber(L, 4, 0);
	curve->rotate(phi, Vector(ox, oy));
	return 0;
}

int w_BezierCurve_scale(lua_State *L)
{
	BezierCurve *curve = luax_checkbeziercurve(L, 1);
	double s = luaL_checknumber(L, 2);
	float ox = (float) luaL_optnumber(L, 3, 0);
	float oy = (float) luaL_optnumber(L, 4, 0);
	curve->scale(s, Vector(ox, oy));
	return 0;
}

int w_BezierCurve_evaluate(lua_State *L)
{
	BezierCurve *curve = luax_checkbeziercurve(L, 1);
	double t = luaL_checknumber(L, 2);
	Vector v;
	// The range of t is not checked here; it reaches the curve as given.
	luax_catchexcept(L, [&]() { v = curve->evaluate(t); });
	lua_pushnumber(L, v.x);
	lua_pushnumber(L, v.y);
	return 2;
}

int w_BezierCurve_getSegment(lua_State *L)
{
	BezierCurve *curve = luax_checkbeziercurve(L, 1);
	double t1 = luaL_checknumber(L, 2);
	double t2 = luaL_checknumber(L, 3);
	luax_catchexcept(L, [&]() { pushNewCurve(L, curve->getSegment(t1, t2)); });
	return 1;
}

int w_BezierCurve_render(lua_State *L)
{
	BezierCurve *curve = luax_checkbeziercurve(L, 1);
	int depth = checkDepth(L, 2);
	std::vector<Vector> points;
	luax_catchexcept(L, [&]() { points = curve->render(depth); });
	return pushPoints(L, points);
}

int w_BezierCurve_renderSegment(lua_State *L)
{
	BezierCurve *curve = luax_checkbeziercurve(L, 1);
	double start = luaL_checknumber(L, 2);
	double end = luaL_checknumber(L, 3);
	// Follows the two segment bounds and has the same default and limits as in render.
	int depth = checkDepth(L, 4);
	std::vector<Vector> points;
	luax_catchexcept(L, [&]() { points = curve->renderSegment(start, end, depth); });
	return pushPoints(L, points);
}

// The names on the left are what Lua scripts call; the null pair ends the list.
static const luaL_Reg w_BezierCurve_functions[] = {
	{ "getDegree", w_BezierCurve_getDegree },
	{ "getDerivative", w_BezierCurve_getDerivative },
	{ "getControlPoint", w_BezierCurve_getControlPoint },
	{ "setControlPoint", w_BezierCurve_setControlPoint },
	{ "insertControlPoint", w_BezierCurve_insertControlPoint },
	{ "removeControlPoint", w_BezierCurve_removeControlPoint },
	{ "getControlPointCount", w_BezierCurve_getControlPointCount },
	{ "translate", w_BezierCurve_translate },
	{ "rotate", w_BezierCurve_rotate },
	{ "scale", w_BezierCurve_scale },
	{ "evaluate", w_BezierCurve_evaluate },
	{ "getSegment", w_BezierCurve_getSegment },
	{ "render", w_BezierCurve_render },
	{ "renderSegment", w_BezierCurve_renderSegment },
	{ nullptr, nullptr }
};

extern "C" int luaopen_beziercurve(lua_State *L)
{
	return luax_register_type(L, MATH_BEZIER_CURVE_ID, "BezierCurve", w_BezierCurve_functions, nullptr);
}

} // math
} // voze
