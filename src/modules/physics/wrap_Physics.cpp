/*
 * Forms the Lua entry point of the physics module, with the argument helpers the other wrappers
 * rely on. Constructors read and scale their arguments first, build the object inside
 * luax_catchexcept, then push it and drop the creator's reference, leaving Lua as the holder.
 * Helpers for worlds, bodies, fixtures and contacts also refuse objects that have been destroyed,
 * so the callers can use the result directly. Opening the module installs the checks that keep
 * physics objects in their own Lua state, then registers the functions and all types.
 */
#include "wrap_Physics.h"
#include "common/Module.h"

#include <cmath>
#include <memory>
#include <vector>

namespace voze
{
namespace physics
{
namespace box2d
{

float luax_checkfloat(lua_State *L, int idx)
{
	// The test below is made on the float and not on Lua's double, so a number such as 1e300,
	// finite in Lua but too large for a float, is refused as well.
	float f = (float) luaL_checknumber(L, idx);
	if (!std::isfinite(f))
		luaL_argerror(L, idx, lua_pushfstring(L, "finite number expected, got %s", lua_tostring(L, idx)));
	return f;
}

float luax_optfloat(lua_State *L, int idx, float def)
{
	// Only nil or a missing argument gives the default; a value of the wrong type is still an
	// error.
	if (lua_isnoneornil(L, idx))
		return def;
	return luax_checkfloat(L, idx);
}

float luax_checkfloatnotnan(lua_State *L, int idx)
{
	float f = (float) luaL_checknumber(L, idx);
	// Infinity is accepted here, for limits where "no limit" makes sense.
	if (std::isnan(f))
		luaL_argerror(L, idx, "number expected, got nan");
	return f;
}

b2Vec2 luax_checkpoint(lua_State *L, int idx)
{
	// Takes two stack slots, idx and idx + 1, so a caller's next argument is at idx + 2. With 30
	// units to the metre, (60, 90) becomes (2, 3).
	float x = luax_checkfloat(L, idx);
	float y = luax_checkfloat(L, idx + 1);
	return Physics::scaleDown(b2Vec2(x, y));
}

// The reverse of luax_checkpoint. It returns the number of values pushed, so a wrapper that yields
// a single point can return the call itself.
int luax_pushpoint(lua_State *L, b2Vec2 meters)
{
	b2Vec2 p = Physics::scaleUp(meters);
	lua_pushnumber(L, p.x);
	lua_pushnumber(L, p.y);
	return 2;
}

World *luax_checkworld(lua_State *L, int idx)
{
	World *w = luax_checktype<World>(L, idx, PHYSICS_WORLD_ID);
	// The type check comes first, as isValid may only be asked of a real World. The contact, body
	// and fixture helpers below follow the same two steps.
	if (!w->isValid())
		luaL_error(L, "Attempt to use destroyed world.");
	return w;
}

Contact *luax_checkcontact(lua_State *L, int idx)
{
	Contact *c = luax_checktype<Contact>(L, idx, PHYSICS_CONTACT_ID);
	if (!c->isValid())
		luaL_error(L, "Attempt to use destroyed contact.");
	return c;
}

Body *luax_checkbody(lua_State *L, int idx)
{
	Body *b = luax_checktype<Body>(L, idx, PHYSICS_BODY_ID);
	if (!b->isValid())
		luaL_error(L, "Attempt to use destroyed body.");
	return b;
}

Fixture *luax_checkfixture(lua_State *L, int idx)
{
	Fixture *f = luax_checktype<Fixture>(L, idx, PHYSICS_FIXTURE_ID);
	if (!f->isValid())
		luaL_error(L, "Attempt to use destroyed fixture.");
	return f;
}

Shape *luax_checkshape(lua_State *L, int idx)
{
	return luax_checktype<Shape>(L, idx, PHYSICS_SHAPE_ID);
}

Joint *luax_checkjoint(lua_State *L, int idx)
{
	return luax_checkjointtype<Joint>(L, idx, PHYSICS_JOINT_ID);
}

// Pushes a joint under its concrete type, so that the script sees that type's own methods beside
// the shared ones. Exactly one value is pushed in each case: null and unlisted types give nil, so
// INVALID_ID does not reach luax_pushtype.
void luax_pushjoint(lua_State *L, Joint *j)
{
	if (j == nullptr)
	{
		lua_pushnil(L);
		return;
	}
	Type t = INVALID_ID;
	switch (j->getType())
	{
	case Joint::JOINT_DISTANCE: t = PHYSICS_DISTANCE_JOINT_ID; break;
	case Joint::JOINT_REVOLUTE: t = PHYSICS_REVOLUTE_JOINT_ID; break;
	case Joint::JOINT_PRISMATIC: t = PHYSICS_PRISMATIC_JOINT_ID; break;
	case Joint::JOINT_MOUSE: t = PHYSICS_MOUSE_JOINT_ID; break;
	case Joint::JOINT_PULLEY: t = PHYSICS_PULLEY_JOINT_ID; break;
	case Joint::JOINT_GEAR: t = PHYSICS_GEAR_JOINT_ID; break;
	case Joint::JOINT_FRICTION: t = PHYSICS_FRICTION_JOINT_ID; break;
	case Joint::JOINT_WELD: t = PHYSICS_WELD_JOINT_ID; break;
	case Joint::JOINT_WHEEL: t = PHYSICS_WHEEL_JOINT_ID; break;
	case Joint::JOINT_ROPE: t = PHYSICS_ROPE_JOINT_ID; break;
	case Joint::JOINT_MOTOR: t = PHYSICS_MOTOR_JOINT_ID; break;
	default: lua_pushnil(L); return;
	}
	luax_pushtype(L, t, j);
}

// Picks the concrete type as luax_pushjoint does, but an unlisted type falls back to the plain
// Shape. The pointer must not be null, as its type is read at once.
void luax_pushshape(lua_State *L, Shape *s)
{
	Type t = PHYSICS_SHAPE_ID;
	switch (s->getType())
	{
	case Shape::SHAPE_CIRCLE: t = PHYSICS_CIRCLE_SHAPE_ID; break;
	case Shape::SHAPE_POLYGON: t = PHYSICS_POLYGON_SHAPE_ID; break;
	case Shape::SHAPE_EDGE: t = PHYSICS_EDGE_SHAPE_ID; break;
	case Shape::SHAPE_CHAIN: t = PHYSICS_CHAIN_SHAPE_ID; break;
	default: break;
	}
	luax_pushtype(L, t, s);
}

void luax_pushcontact(lua_State *L, b2Contact *contact)
{
	// A raw contact has no wrapper of its own to start from, so the world is found through fixture
	// A; the world then does the pushing.
	Fixture *f = Fixture::fromBox2D(contact->GetFixtureA());
	if (f == nullptr)
		luaL_error(L, "A fixture has escaped Memoizer!");
	f->getBody()->getWorld()->pushContact(L, contact);
}

// Pushes a new engine object, dropping the creator's reference.
template <typename T>
static int pushNew(lua_State *L, Type type, T *object)
{
	// The order matters: releasing first could drop the last reference and destroy the object
	// before Lua holds it.
	luax_pushtype(L, type, object);
	object->release();
	return 1;
}

static int pushNewJoint(lua_State *L, Joint *j)
{
	// Goes through luax_pushjoint and not pushNew, because the Lua type depends on the joint's
	// runtime type.
	luax_pushjoint(L, j);
	j->release();
	return 1;
}

static int pushNewShape(lua_State *L, Shape *s)
{
	luax_pushshape(L, s);
	s->release();
	return 1;
}

// Module functions ----------------------------------------------------------

static int w_newWorld(lua_State *L)
{
	float x = luax_optfloat(L, 1, 0.0f);
	float y = luax_optfloat(L, 2, 0.0f);
	bool sleep = luax_optboolean(L, 3, true);
	World *w = nullptr;
	// Gravity is scaled like a length, so scripts give it in their own units per second squared.
	luax_catchexcept(L, [&]() { w = new World(Physics::scaleDown(b2Vec2(x, y)), sleep); });
	return pushNew(L, PHYSICS_WORLD_ID, w);
}

static int w_newBody(lua_State *L)
{
	World *world = luax_checkworld(L, 1);
	float x = luax_optfloat(L, 2, 0.0f);
	float y = luax_optfloat(L, 3, 0.0f);
	const char *name = luaL_optstring(L, 4, "static");
	Body::Type type;
	// The name is resolved before the body is made, so a bad one leaves the world unchanged.
	if (!Body::getConstant(name, type))
		return luaL_error(L, "Invalid Body type: %s", name);
	Body *b = nullptr;
	luax_catchexcept(L, [&]() { b = new Body(world, Physics::scaleDown(b2Vec2(x, y)), type); });
	return pushNew(L, PHYSICS_BODY_ID, b);
}

static int w_newFixture(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	Shape *shape = luax_checkshape(L, 2);
	// Read without a finiteness test, so judging the density is left to the Fixture constructor,
	// inside the exception boundary.
	float density = (float) luaL_optnumber(L, 3, 1.0);
	Fixture *f = nullptr;
	luax_catchexcept(L, [&]() { f = new Fixture(body, shape, density); });
	return pushNew(L, PHYSICS_FIXTURE_ID, f);
}

static int w_newCircleShape(lua_State *L)
{
	int top = lua_gettop(L);
	b2CircleShape *s = new b2CircleShape();
	std::unique_ptr<b2CircleShape> guard(s);
	// The number of arguments selects the form: one is a radius around the origin, three are x, y
	// and radius.
	if (top == 1)
		s->m_radius = Physics::scaleDown(luax_checkfloat(L, 1));
	else if (top == 3)
	{
		s->m_p = luax_checkpoint(L, 1);
		s->m_radius = Physics::scaleDown(luax_checkfloat(L, 3));
	}
	else
		return luaL_error(L, "Incorrect number of parameters");
	// release hands the Box2D circle to the new wrapper; guard no longer owns it and will not
	// delete it.
	return pushNewShape(L, new CircleShape(guard.release()));
}

static int w_newRectangleShape(lua_State *L)
{
	int top = lua_gettop(L);
	b2Vec2 centre(0.0f, 0.0f);
	float w, h, angle = 0.0f;
	// Two arguments are width and height around the origin. Four or five are the centre x and y,
	// width, height and an optional angle in radians.
	if (top == 2)
	{
		w = luax_checkfloat(L, 1);
		h = luax_checkfloat(L, 2);
	}
	else if (top == 4 || top == 5)
	{
		centre = luax_checkpoint(L, 1);
		w = luax_checkfloat(L, 3);
		h = luax_checkfloat(L, 4);
		angle = luax_optfloat(L, 5, 0.0f);
	}
	else
		return luaL_error(L, "Incorrect number of parameters");

	std::unique_ptr<b2PolygonShape> s(new b2PolygonShape());
	// SetAsBox expects half sizes. With 30 units to the metre, a width of 60 is halved to 30 and
	// passed as 1.
	s->SetAsBox(Physics::scaleDown(w / 2.0f), Physics::scaleDown(h / 2.0f), centre, angle);
	// A box of no area (or negative extents) would trip Box2D's mass check.
	luax_catchexcept(L, [&]() { checkPolygonArea(s->m_vertices, s->m_count); });
	// The wrapper takes over the Box2D polygon, so s must give it up here.
	return pushNewShape(L, new PolygonShape(s.release()));
}

// Reads the vertices at idx..top, or from the table at idx, in pixels.
static std::vector<b2Vec2> checkVertices(lua_State *L, int idx)
{
	std::vector<float> coords;
	if (lua_istable(L, idx))
	{
		size_t n = lua_objlen(L, idx);
		coords.reserve(n);
		for (size_t i = 1; i <= n; i++)
		{
			lua_rawgeti(L, idx, (int) i);
			coords.push_back((float) lua_tonumber(L, -1));
			lua_pop(L, 1);
		}
	}
	else
	{
		int top = lua_gettop(L);
		for (int i = idx; i <= top; i++)
			coords.push_back(luax_checkfloat(L, i));
	}
	// An odd count would leave an x without its y. Six numbers make three vertices; none at all
	// pass this test and give an empty list, which the callers have to deal with.
	if (coords.size() % 2 != 0)
		luaL_error(L, "Number of vertex components must be a multiple of two.");
	std::vector<b2Vec2> v(coords.size() / 2);
	// Pairs neighbouring numbers, so vertex 1 is made from coords[2] and coords[3].
	for (size_t i = 0; i < v.size(); i++)
		v[i] = Physics::scaleDown(b2Vec2(coords[2 * i], coords[2 * i + 1]));
	return v;
}

static int w_newPolygonShape(lua_State *L)
{
	std::vector<b2Vec2> v = checkVertices(L, 1);
	int count = (int) v.size();
	// Both limits are checked before any shape is made, so buildPolygon gets a count that fits
	// Box2D's fixed vertex array.
	if (count < 3)
		return luaL_error(L, "Expected a minimum of 3 vertices, got %d.", count);
	if (count > b2_maxPolygonVertices)
		return luaL_error(L, "Expected a maximum of %d vertices, got %d.", b2_maxPolygonVertices, count);
	Shape *shape = nullptr;
	luax_catchexcept(L, [&]() {
		// buildPolygon may throw; the smart pointer then frees the unfinished polygon while the
		// exception leaves the lambda.
		std::unique_ptr<b2PolygonShape> s(new b2PolygonShape());
		buildPolygon(s.get(), v.data(), count);
		shape = new PolygonShape(s.release());
	});
	return pushNewShape(L, shape);
}

static int w_newEdgeShape(lua_State *L)
{
	b2Vec2 a = luax_checkpoint(L, 1);
	b2Vec2 b = luax_checkpoint(L, 3);
	return pushNewShape(L, new EdgeShape(EdgeShape::create(a, b)));
}

static int w_newChainShape(lua_State *L)
{
	bool loop = luax_toboolean(L, 1);
	// Vertices start at argument 2, after the loop flag, either as a table or as separate numbers.
	std::vector<b2Vec2> v = checkVertices(L, 2);
	Shape *shape = nullptr;
	// The flag is used twice: create needs it to build the chain, and the wrapper receives it as
	// well.
	luax_catchexcept(L, [&]() { shape = new ChainShape(ChainShape::create(v, loop), loop); });
	return pushNewShape(L, shape);
}

// Joint constructors --------------------------------------------------------

// Bodies of a joint: valid, and what the Box2D definition would accept.
static void checkJointBodies(lua_State *L, Body *a, Body *b)
{
	// Box2D keeps its joints per world, so a joint between bodies of two worlds is refused before
	// anything is created.
	if (a->getWorld() != b->getWorld())
		luaL_error(L, "Physics error: the bodies of a joint must belong to the same world");
}

static int w_newDistanceJoint(lua_State *L)
{
	Body *a = luax_checkbody(L, 1);
	Body *b = luax_checkbody(L, 2);
	checkJointBodies(L, a, b);
	b2Vec2 p1 = luax_checkpoint(L, 3);
	b2Vec2 p2 = luax_checkpoint(L, 5);
	bool collide = luax_optboolean(L, 7, false);
	Joint *j = nullptr;
	luax_catchexcept(L, [&]() { j = new DistanceJoint(a, b, p1, p2, collide); });
	return pushNewJoint(L, j);
}

static int w_newMouseJoint(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	b2Vec2 target = luax_checkpoint(L, 2);
	Joint *j = nullptr;
	// A mouse joint takes a single body from the script, so the world is passed along from it and
	// no same-world check is needed.
	luax_catchexcept(L, [&]() { j = new MouseJoint(body->getWorld(), body, target); });
	return pushNewJoint(L, j);
}

// The two anchors of the revolute, friction, weld, prismatic and wheel
// joints: (x, y) for both, or (x1, y1, x2, y2) when there are at least
// `longForm` arguments. Returns the index after the anchors.
static int checkAnchors(lua_State *L, int longForm, b2Vec2 &a, b2Vec2 &b)
{
	a = luax_checkpoint(L, 3);
	// The short form uses one point for both bodies, and the result tells the caller which form it
	// was: 5 for short, 7 for long.
	if (lua_gettop(L) >= longForm)
	{
		b = luax_checkpoint(L, 5);
		return 7;
	}
	b = a;
	return 5;
}

static int w_newRevoluteJoint(lua_State *L)
{
	Body *a = luax_checkbody(L, 1);
	Body *b = luax_checkbody(L, 2);
	checkJointBodies(L, a, b);
	b2Vec2 p1, p2;
	// Two bodies and four coordinates make six arguments. A call with five is the short form with
	// the collide flag at 5.
	int next = checkAnchors(L, 6, p1, p2);
	bool collide = luax_optboolean(L, next, false);
	// The reference angle exists in the long form only, at argument 8 after the collide flag; the
	// short form uses 0.
	float ref = next == 7 ? luax_optfloat(L, 8, 0.0f) : 0.0f;
	Joint *j = nullptr;
	luax_catchexcept(L, [&]() { j = new RevoluteJoint(a, b, p1, p2, collide, ref); });
	return pushNewJoint(L, j);
}

static int w_newPrismaticJoint(lua_State *L)
{
	Body *a = luax_checkbody(L, 1);
	Body *b = luax_checkbody(L, 2);
	checkJointBodies(L, a, b);
	b2Vec2 p1, p2;
	// The axis adds two required numbers, so the long form needs eight arguments. The short form
	// has at most seven: two bodies, x, y, the axis and the flag.
	int next = checkAnchors(L, 8, p1, p2);
	float ax = luax_checkfloat(L, next);
	float ay = luax_checkfloat(L, next + 1);
	bool collide = luax_optboolean(L, next + 2, false);
	float ref = next == 7 ? luax_optfloat(L, 10, 0.0f) : 0.0f;
	Joint *j = nullptr;
	// The axis is a direction, so it is passed without scaling.
	luax_catchexcept(L, [&]() { j = new PrismaticJoint(a, b, p1, p2, b2Vec2(ax, ay), collide, ref); });
	return pushNewJoint(L, j);
}

static int w_newPulleyJoint(lua_State *L)
{
	Body *a = luax_checkbody(L, 1);
	Body *b = luax_checkbody(L, 2);
	checkJointBodies(L, a, b);
	// The two ground anchors come first, at arguments 3 to 6, followed by the anchors on the
	// bodies at 7 to 10.
	b2Vec2 g1 = luax_checkpoint(L, 3);
	b2Vec2 g2 = luax_checkpoint(L, 5);
	b2Vec2 p1 = luax_checkpoint(L, 7);
	b2Vec2 p2 = luax_checkpoint(L, 9);
	float ratio = luax_optfloat(L, 11, 1.0f);
	// Defaults to true, whereas the other joints that take this flag default to false.
	bool collide = luax_optboolean(L, 12, true);
	Joint *j = nullptr;
	luax_catchexcept(L, [&]() { j = new PulleyJoint(a, b, g1, g2, p1, p2, ratio, collide); });
	return pushNewJoint(L, j);
}

static int w_newGearJoint(lua_State *L)
{
	Joint *j1 = luax_checkjoint(L, 1);
	Joint *j2 = luax_checkjoint(L, 2);
	float ratio = luax_optfloat(L, 3, 1.0f);
	bool collide = luax_optboolean(L, 4, false);
	Joint *j = nullptr;
	// The test sits inside the boundary so that its exception becomes a Lua error, and before the
	// construction so that no gear is made from an unsuitable joint.
	luax_catchexcept(L, [&]() {
		// A mouse joint has no engine body B for the gear to take.
		if (j1->getBodyB() == nullptr || j2->getBodyB() == nullptr)
			throw Exception("Box2D assertion failed: %s", "m_typeA == e_revoluteJoint || m_typeA == e_prismaticJoint");
		j = new GearJoint(j1, j2, ratio, collide);
	});
	return pushNewJoint(L, j);
}

static int w_newFrictionJoint(lua_State *L)
{
	Body *a = luax_checkbody(L, 1);
	Body *b = luax_checkbody(L, 2);
	checkJointBodies(L, a, b);
	b2Vec2 p1, p2;
	int next = checkAnchors(L, 6, p1, p2);
	bool collide = luax_optboolean(L, next, false);
	Joint *j = nullptr;
	luax_catchexcept(L, [&]() { j = new FrictionJoint(a, b, p1, p2, collide); });
	return pushNewJoint(L, j);
}

static int w_newWeldJoint(lua_State *L)
{
	Body *a = luax_checkbody(L, 1);
	Body *b = luax_checkbody(L, 2);
	checkJointBodies(L, a, b);
	b2Vec2 p1, p2;
	int next = checkAnchors(L, 6, p1, p2);
	bool collide = luax_optboolean(L, next, false);
	// As with the revolute joint, only the long form can give a reference angle.
	float ref = next == 7 ? luax_optfloat(L, 8, 0.0f) : 0.0f;
	Joint *j = nullptr;
	luax_catchexcept(L, [&]() { j = new WeldJoint(a, b, p1, p2, collide, ref); });
	return pushNewJoint(L, j);
}

static int w_newWheelJoint(lua_State *L)
{
	Body *a = luax_checkbody(L, 1);
	Body *b = luax_checkbody(L, 2);
	checkJointBodies(L, a, b);
	b2Vec2 p1, p2;
	// Uses the prismatic joint's layout, where the axis follows the anchors at 5 and 6 or at 7 and
	// 8, but takes no reference angle.
	int next = checkAnchors(L, 8, p1, p2);
	float ax = luax_checkfloat(L, next);
	float ay = luax_checkfloat(L, next + 1);
	bool collide = luax_optboolean(L, next + 2, false);
	Joint *j = nullptr;
	luax_catchexcept(L, [&]() { j = new WheelJoint(a, b, p1, p2, b2Vec2(ax, ay), collide); });
	return pushNewJoint(L, j);
}

static int w_newRopeJoint(lua_State *L)
{
	Body *a = luax_checkbody(L, 1);
	Body *b = luax_checkbody(L, 2);
	checkJointBodies(L, a, b);
	b2Vec2 p1 = luax_checkpoint(L, 3);
	b2Vec2 p2 = luax_checkpoint(L, 5);
	// A length, so it is scaled once like a coordinate.
	float maxLength = Physics::scaleDown(luax_checkfloat(L, 7));
	bool collide = luax_optboolean(L, 8, false);
	Joint *j = nullptr;
	luax_catchexcept(L, [&]() { j = new RopeJoint(a, b, p1, p2, maxLength, collide); });
	return pushNewJoint(L, j);
}

static int w_newMotorJoint(lua_State *L)
{
	Body *a = luax_checkbody(L, 1);
	Body *b = luax_checkbody(L, 2);
	checkJointBodies(L, a, b);
	float factor = 0.3f;
	bool collide = false;
	// The flag is read only when a correction factor is given; with argument 3 nil or absent, both
	// defaults stand.
	if (!lua_isnoneornil(L, 3))
	{
		factor = luax_checkfloat(L, 3);
		collide = luax_optboolean(L, 4, false);
	}
	Joint *j = nullptr;
	luax_catchexcept(L, [&]() { j = new MotorJoint(a, b, factor, collide); });
	return pushNewJoint(L, j);
}

// Other functions -----------------------------------------------------------

static int w_getDistance(lua_State *L)
{
	Fixture *fa = luax_checkfixture(L, 1);
	Fixture *fb = luax_checkfixture(L, 2);
	b2DistanceInput input;
	// Only child 0 of each shape is measured, which for a chain means its first edge.
	input.proxyA.Set(fa->get()->GetShape(), 0);
	input.proxyB.Set(fb->get()->GetShape(), 0);
	input.transformA = fa->get()->GetBody()->GetTransform();
	input.transformB = fb->get()->GetBody()->GetTransform();
	// Counts the shapes' radii, so for two circles the result is the gap between their rims and
	// not between their centres.
	input.useRadii = true;
	b2SimplexCache cache;
	// b2Distance reads the cache as a starting guess, so it has to be marked empty before the
	// first use.
	cache.count = 0;
	b2DistanceOutput out;
	b2Distance(&out, &cache, &input);
	lua_pushnumber(L, Physics::scaleUp(out.distance));
	luax_pushpoint(L, out.pointA);
	luax_pushpoint(L, out.pointB);
	// One number for the distance and two for each closest point.
	return 5;
}

static int w_getMeter(lua_State *L)
{
	lua_pushinteger(L, Physics::getMeter());
	return 1;
}

static int w_setMeter(lua_State *L)
{
	lua_Number n = luaL_checknumber(L, 1);
	// Truncated to an integer; values outside int's range are invalid too.
	int m = (n >= 1.0 && n < 2147483648.0) ? (int) n : 0;
	// 30.7 arrives here as 30, while NaN, negative and oversized numbers arrive as 0, so setMeter
	// has a single invalid case to refuse.
	luax_catchexcept(L, [&]() { Physics::setMeter(m); });
	return 0;
}

static const luaL_Reg functions[] = {
	{ "newWorld", w_newWorld },
	{ "newBody", w_newBody },
	{ "newFixture", w_newFixture },
	{ "newCircleShape", w_newCircleShape },
	{ "newRectangleShape", w_newRectangleShape },
	{ "newPolygonShape", w_newPolygonShape },
	{ "newEdgeShape", w_newEdgeShape },
	{ "newChainShape", w_newChainShape },
	{ "newDistanceJoint", w_newDistanceJoint },
	{ "newMouseJoint", w_newMouseJoint },
	{ "newRevoluteJoint", w_newRevoluteJoint },
	{ "newPrismaticJoint", w_newPrismaticJoint },
	{ "newPulleyJoint", w_newPulleyJoint },
	{ "newGearJoint", w_newGearJoint },
	{ "newFrictionJoint", w_newFrictionJoint },
	{ "newWeldJoint", w_newWeldJoint },
	{ "newWheelJoint", w_newWheelJoint },
	{ "newRopeJoint", w_newRopeJoint },
	{ "newMotorJoint", w_newMotorJoint },
	{ "getDistance", w_getDistance },
	{ "getMeter", w_getMeter },
	{ "setMeter", w_setMeter },
	{ nullptr, nullptr }
};

// The openers of all physics types, run when the module is registered; the null entry marks the
// end of the list.
static const lua_CFunction types[] = {
	luaopen_world,
	luaopen_contact,
	luaopen_body,
	luaopen_fixture,
	luaopen_shape,
	luaopen_circleshape,
	luaopen_polygonshape,
	luaopen_edgeshape,
	luaopen_chainshape,
	luaopen_joint,
	luaopen_mousejoint,
	luaopen_distancejoint,
	luaopen_prismaticjoint,
	luaopen_revolutejoint,
	luaopen_pulleyjoint,
	luaopen_gearjoint,
	luaopen_frictionjoint,
	luaopen_weldjoint,
	luaopen_ropejoint,
	luaopen_wheeljoint,
	luaopen_motorjoint,
	nullptr
};

// Physics objects live in a world stepped on the thread that made it, and
// hold references into that thread's Lua state: releasing one on a worker
// would touch both from the wrong thread, so they never leave their state.
const char *worldStays(Object *)
{
	return "A World cannot be sent to another thread: it belongs to the Lua state that made it.";
}

const char *bodyStays(Object *)
{
	return "A Body cannot be sent to another thread: it belongs to the Lua state that made its World.";
}

const char *fixtureStays(Object *)
{
	return "A Fixture cannot be sent to another thread: it belongs to the Lua state that made its World.";
}

const char *jointStays(Object *)
{
	return "A Joint cannot be sent to another thread: it belongs to the Lua state that made its World.";
}

const char *contactStays(Object *)
{
	return "A Contact cannot be sent to another thread: it belongs to the Lua state that made its World.";
}

// A shape of its own is plain data; one taken from a fixture is a view of it.
const char *shapeStays(Object *o)
{
	// The cast holds because this check is installed for the shape type only. A null result means
	// the object may be sent; a string is the reason why it may not.
	if (static_cast<Shape *>(o)->ownsShape())
		return nullptr;
	return "A Shape taken from a Fixture cannot be sent to another thread: it belongs to the Lua state that made its World.";
}

} // box2d
} // physics
} // voze

// C linkage keeps the name unmangled, which is how Lua finds a module's luaopen_ function.
extern "C" int luaopen_voze_physics(lua_State *L)
{
	using namespace voze;
	using namespace voze::physics::box2d;

	Physics *instance = luax_instancemodule<Physics>(L, Module::M_PHYSICS, [] { return new Physics(); });
	// The checks are in place before the module's functions are registered, so no script can
	// create an object that is not yet covered.
	setStateBoundCheck(PHYSICS_WORLD_ID, worldStays);
	setStateBoundCheck(PHYSICS_BODY_ID, bodyStays);
	setStateBoundCheck(PHYSICS_FIXTURE_ID, fixtureStays);
	setStateBoundCheck(PHYSICS_JOINT_ID, jointStays);
	setStateBoundCheck(PHYSICS_CONTACT_ID, contactStays);
	setStateBoundCheck(PHYSICS_SHAPE_ID, shapeStays);
	return luax_register_module(L, { instance, "physics", MODULE_ID, functions, types });
}
