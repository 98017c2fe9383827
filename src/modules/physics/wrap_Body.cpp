/*
 * Exposes a Box2D body to Lua as a table of C functions, each taking the body from stack slot 1.
 * Simple reads, velocities, damping and forces go straight to the b2Body, while changes to
 * transform, mass, type, active state, fixed rotation and lifetime go through the Body wrapper
 * inside luax_catchexcept. Lengths are converted between Lua's units and Box2D's on the way in and
 * out; angles and masses pass unchanged. Calls that can end contacts open a World::Scope so
 * callbacks may run in the caller's state, and raise any callback error once that scope has
 * closed.
 */
#include "wrap_Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

// Rotational inertia is mass times length squared, so the length scale applies twice. With a scale
// of 30 units per metre, an inertia of 2 becomes 2 * 30 * 30 = 1800.
static inline float scaleUp2(float f)
{
	return Physics::scaleUp(Physics::scaleUp(f));
}

// Inverse of scaleUp2, for inertia as well as torque and angular impulse, which also carry length
// squared. With a scale of 30, 1800 comes back to 2.
static inline float scaleDown2(float f)
{
	return Physics::scaleDown(Physics::scaleDown(f));
}

static int w_Body_getX(lua_State *L)
{
	lua_pushnumber(L, Physics::scaleUp(luax_checkbody(L, 1)->get()->GetPosition().x));
	return 1;
}

static int w_Body_getY(lua_State *L)
{
	lua_pushnumber(L, Physics::scaleUp(luax_checkbody(L, 1)->get()->GetPosition().y));
	return 1;
}

static int w_Body_getAngle(lua_State *L)
{
	lua_pushnumber(L, luax_checkbody(L, 1)->get()->GetAngle());
	return 1;
}

static int w_Body_getPosition(lua_State *L)
{
	return luax_pushpoint(L, luax_checkbody(L, 1)->get()->GetPosition());
}

static int w_Body_getLinearVelocity(lua_State *L)
{
	return luax_pushpoint(L, luax_checkbody(L, 1)->get()->GetLinearVelocity());
}

static int w_Body_getWorldCenter(lua_State *L)
{
	return luax_pushpoint(L, luax_checkbody(L, 1)->get()->GetWorldCenter());
}

static int w_Body_getLocalCenter(lua_State *L)
{
	return luax_pushpoint(L, luax_checkbody(L, 1)->get()->GetLocalCenter());
}

static int w_Body_getAngularVelocity(lua_State *L)
{
	lua_pushnumber(L, luax_checkbody(L, 1)->get()->GetAngularVelocity());
	return 1;
}

static int w_Body_getMass(lua_State *L)
{
	lua_pushnumber(L, luax_checkbody(L, 1)->get()->GetMass());
	return 1;
}

// Box2D reports this about the body's local origin, not its centre of mass, so a body with an
// off-centre mass shows a larger value than its spin about the centre would suggest.
static int w_Body_getInertia(lua_State *L)
{
	lua_pushnumber(L, scaleUp2(luax_checkbody(L, 1)->get()->GetInertia()));
	return 1;
}

// Returns centre x, centre y, mass and inertia, in the order setMassData takes them, so a script
// can pass the results straight back. The fixed count of 4 relies on luax_pushpoint pushing two
// values.
static int w_Body_getMassData(lua_State *L)
{
	b2MassData md;
	luax_checkbody(L, 1)->get()->GetMassData(&md);
	luax_pushpoint(L, md.center);
	lua_pushnumber(L, md.mass);
	lua_pushnumber(L, scaleUp2(md.I));
	return 4;
}

static int w_Body_getAngularDamping(lua_State *L)
{
	lua_pushnumber(L, luax_checkbody(L, 1)->get()->GetAngularDamping());
	return 1;
}

static int w_Body_getLinearDamping(lua_State *L)
{
	lua_pushnumber(L, luax_checkbody(L, 1)->get()->GetLinearDamping());
	return 1;
}

static int w_Body_getGravityScale(lua_State *L)
{
	lua_pushnumber(L, luax_checkbody(L, 1)->get()->GetGravityScale());
	return 1;
}

static int w_Body_getType(lua_State *L)
{
	// Gives lua_pushstring a valid pointer even if getConstant finds no name for the type.
	const char *name = "";
	Body::getConstant(luax_checkbody(L, 1)->getType(), name);
	lua_pushstring(L, name);
	return 1;
}

// The wake flag of the force and impulse methods: with exactly `boolAt`
// stack slots the last one must be a boolean (the short form with wake).
static bool checkWake(lua_State *L, int boolAt, bool &pointForm)
{
	int top = lua_gettop(L);
	pointForm = false;
	// For boolAt 4 the slots are body, x, y, wake: the call acts on the centre of mass. A number
	// or an explicit nil in slot 4 is an error rather than a default, since it is more likely half
	// of a point.
	if (top == boolAt)
	{
		if (!lua_isboolean(L, boolAt))
			luaL_error(L, "Wrong number of parameters.");
		return lua_toboolean(L, boolAt) != 0;
	}
	// With five or more slots, boolAt and boolAt + 1 hold the point, so the optional flag moves to
	// boolAt + 2: for boolAt 4, the point is in 4 and 5 and wake in 6.
	if (top > boolAt)
	{
		pointForm = true;
		return luax_optboolean(L, boolAt + 2, true);
	}
	// Only the vector was given: act on the centre and wake the body.
	return true;
}

// Changes velocity at once, and adds spin too when the point is off the centre of mass. Box2D
// ignores it for bodies that are not dynamic, and drops it for a sleeping body when wake is false.
static int w_Body_applyLinearImpulse(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	b2Vec2 impulse = luax_checkpoint(L, 2);
	bool pointForm;
	bool wake = checkWake(L, 4, pointForm);
	if (pointForm)
		b->ApplyLinearImpulse(impulse, luax_checkpoint(L, 4), wake);
	else
		b->ApplyLinearImpulseToCenter(impulse, wake);
	return 0;
}

// Same argument forms as applyLinearImpulse, but the force is accumulated and takes effect in the
// next step, so a lasting push has to be applied again for each step. A sleeping body with wake
// false accumulates nothing.
static int w_Body_applyForce(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	b2Vec2 force = luax_checkpoint(L, 2);
	bool pointForm;
	bool wake = checkWake(L, 4, pointForm);
	if (pointForm)
		b->ApplyForce(force, luax_checkpoint(L, 4), wake);
	else
		b->ApplyForceToCenter(force, wake);
	return 0;
}

// There is no point form here, so the wake flag sits in slot 3 and defaults to true without
// checkWake.
static int w_Body_applyAngularImpulse(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	float i = scaleDown2(luax_checkfloat(L, 2));
	b->ApplyAngularImpulse(i, luax_optboolean(L, 3, true));
	return 0;
}

static int w_Body_applyTorque(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	float t = scaleDown2(luax_checkfloat(L, 2));
	b->ApplyTorque(t, luax_optboolean(L, 3, true));
	return 0;
}

// Shared end of the position and angle setters. Box2D sets position and angle together, so a
// caller changing one must pass the current value of the other. The point is in Box2D units and
// the angle in radians.
static int setTransform(lua_State *L, Body *body, b2Vec2 p, float angle)
{
	luax_catchexcept(L, [&]() { body->setTransform(p, angle); });
	return 0;
}

// Only x is converted from Lua units; y and the angle are read back from Box2D already in its own
// units and must not be scaled again.
static int w_Body_setX(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	b2Body *b = body->get();
	float x = Physics::scaleDown(luax_checkfloat(L, 2));
	return setTransform(L, body, b2Vec2(x, b->GetPosition().y), b->GetAngle());
}

static int w_Body_setY(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	b2Body *b = body->get();
	float y = Physics::scaleDown(luax_checkfloat(L, 2));
	return setTransform(L, body, b2Vec2(b->GetPosition().x, y), b->GetAngle());
}

// Box2D ignores this for static bodies, and a non-zero velocity wakes a sleeping one.
static int w_Body_setLinearVelocity(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	b->SetLinearVelocity(luax_checkpoint(L, 2));
	return 0;
}

static int w_Body_setAngle(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	float a = luax_checkfloat(L, 2);
	return setTransform(L, body, body->get()->GetPosition(), a);
}

static int w_Body_setAngularVelocity(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	b->SetAngularVelocity(luax_checkfloat(L, 2));
	return 0;
}

// The point from luax_checkpoint is handed on as it is, unlike the single number in setX, which is
// scaled by hand.
static int w_Body_setPosition(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	b2Vec2 p = luax_checkpoint(L, 2);
	return setTransform(L, body, p, body->get()->GetAngle());
}

// Box2D recomputes mass, centre and inertia from the fixtures and their densities, which discards
// values given earlier through setMass, setInertia or setMassData.
static int w_Body_resetMassData(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	luax_catchexcept(L, [&]() { body->resetMassData(); });
	return 0;
}

static int setMassData(lua_State *L, Body *body, const b2MassData &md)
{
	luax_catchexcept(L, [&]() { body->setMassData(md); });
	return 0;
}

// Slots 2 and 3 hold the centre, 4 the mass and 5 the inertia about the body's local origin. Mass
// has no length in it and is not scaled.
static int w_Body_setMassData(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	b2MassData md;
	md.center = luax_checkpoint(L, 2);
	md.mass = luax_checkfloat(L, 4);
	md.I = scaleDown2(luax_checkfloat(L, 5));
	return setMassData(L, body, md);
}

// Starts from the current mass data so that the centre and inertia keep their values; inertia does
// not follow the new mass. Doubling the mass leaves the resistance to rotation as it was unless
// setInertia is called too.
static int w_Body_setMass(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	b2MassData md;
	body->get()->GetMassData(&md);
	md.mass = luax_checkfloat(L, 2);
	return setMassData(L, body, md);
}

// The counterpart of setMass: centre and mass are read back unchanged and only the inertia, scaled
// twice, is replaced.
static int w_Body_setInertia(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	b2MassData md;
	body->get()->GetMassData(&md);
	md.I = scaleDown2(luax_checkfloat(L, 2));
	return setMassData(L, body, md);
}

static int w_Body_setAngularDamping(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	b->SetAngularDamping(luax_checkfloat(L, 2));
	return 0;
}

static int w_Body_setLinearDamping(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	b->SetLinearDamping(luax_checkfloat(L, 2));
	return 0;
}

static int w_Body_setGravityScale(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	b->SetGravityScale(luax_checkfloat(L, 2));
	return 0;
}

// Box2D drops the body's contacts when its type changes, so end-contact callbacks may run inside
// this call. An unknown type name raises an error before anything is touched.
static int w_Body_setType(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	const char *name = luaL_checkstring(L, 2);
	Body::Type type;
	if (!Body::getConstant(name, type))
		return luaL_error(L, "Invalid Body type: %s", name);
	World *w = body->getWorld();
	// A callback may let go of the last other reference to the world; this one keeps w usable for
	// the scope's destructor and raiseCallbackError.
	StrongRef<World> keep(w);
	luax_catchexcept(L, [&]() {
		World::Scope scope(w, L);
		body->setType(type);
	});
	// Runs after the lambda has returned, so the Scope is closed and Box2D's frames are gone
	// before a kept callback error is raised.
	return w->raiseCallbackError(L);
}

static int w_Body_getWorldPoint(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	return luax_pushpoint(L, b->GetWorldPoint(luax_checkpoint(L, 2)));
}

// Rotates only: a vector is a direction, so the body's position is not added as it is in
// getWorldPoint.
static int w_Body_getWorldVector(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	return luax_pushpoint(L, b->GetWorldVector(luax_checkpoint(L, 2)));
}

// Takes any number of x, y pairs and returns as many. A trailing odd coordinate is ignored: five
// numbers give argc 5, pairs 2 and four results.
static int w_Body_getWorldPoints(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	int argc = lua_gettop(L) - 1;
	if (argc < 2)
		return luaL_error(L, "Incorrect number of arguments. Got [%d], expected at least [%d]", argc + 1, 3);
	int pairs = argc / 2;
	// Lua guarantees a C function only a small number of free slots, so room for all results is
	// reserved before the loop pushes them.
	luaL_checkstack(L, pairs * 2, "Too many return values");
	for (int i = 0; i < pairs; i++)
	{
		// The index counts from the bottom of the stack, so results pushed on top do not shift the
		// arguments still to be read: pair 0 is at 2 and 3, pair 1 at 4 and 5.
		b2Vec2 p = luax_checkpoint(L, 2 + 2 * i);
		luax_pushpoint(L, b->GetWorldPoint(p));
	}
	return pairs * 2;
}

static int w_Body_getLocalPoint(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	return luax_pushpoint(L, b->GetLocalPoint(luax_checkpoint(L, 2)));
}

static int w_Body_getLocalVector(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	return luax_pushpoint(L, b->GetLocalVector(luax_checkpoint(L, 2)));
}

static int w_Body_getLinearVelocityFromWorldPoint(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	return luax_pushpoint(L, b->GetLinearVelocityFromWorldPoint(luax_checkpoint(L, 2)));
}

static int w_Body_getLinearVelocityFromLocalPoint(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	return luax_pushpoint(L, b->GetLinearVelocityFromLocalPoint(luax_checkpoint(L, 2)));
}

static int w_Body_isBullet(lua_State *L)
{
	luax_pushboolean(L, luax_checkbody(L, 1)->get()->IsBullet());
	return 1;
}

static int w_Body_setBullet(lua_State *L)
{
	luax_checkbody(L, 1)->get()->SetBullet(luax_toboolean(L, 2));
	return 0;
}

static int w_Body_isActive(lua_State *L)
{
	luax_pushboolean(L, luax_checkbody(L, 1)->get()->IsEnabled());
	return 1;
}

static int w_Body_isAwake(lua_State *L)
{
	luax_pushboolean(L, luax_checkbody(L, 1)->get()->IsAwake());
	return 1;
}

// Disallowing sleep also wakes the body in Box2D.
static int w_Body_setSleepingAllowed(lua_State *L)
{
	luax_checkbody(L, 1)->get()->SetSleepingAllowed(luax_toboolean(L, 2));
	return 0;
}

static int w_Body_isSleepingAllowed(lua_State *L)
{
	luax_pushboolean(L, luax_checkbody(L, 1)->get()->IsSleepingAllowed());
	return 1;
}

// Disabling a body makes Box2D destroy its contacts, so this needs the same world reference, Scope
// and late error raising as setType.
static int w_Body_setActive(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	bool active = luax_toboolean(L, 2);
	World *w = body->getWorld();
	StrongRef<World> keep(w);
	luax_catchexcept(L, [&]() {
		World::Scope scope(w, L);
		body->setActive(active);
	});
	return w->raiseCallbackError(L);
}

// Putting a body to sleep this way also clears its velocities and accumulated forces in Box2D, so
// waking it later does not resume the motion.
static int w_Body_setAwake(lua_State *L)
{
	luax_checkbody(L, 1)->get()->SetAwake(luax_toboolean(L, 2));
	return 0;
}

// Goes through Body like the mass setters, because changing this flag in Box2D zeroes the angular
// velocity and recomputes the mass data.
static int w_Body_setFixedRotation(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	bool fixed = luax_toboolean(L, 2);
	luax_catchexcept(L, [&]() { body->setFixedRotation(fixed); });
	return 0;
}

static int w_Body_isFixedRotation(lua_State *L)
{
	luax_pushboolean(L, luax_checkbody(L, 1)->get()->IsFixedRotation());
	return 1;
}

static int w_Body_getWorld(lua_State *L)
{
	luax_pushtype(L, PHYSICS_WORLD_ID, luax_checkbody(L, 1)->getWorld());
	return 1;
}

// Builds a new array on each call, so a script can destroy fixtures while looping over it. A body
// without fixtures gives an empty table.
static int w_Body_getFixtureList(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	lua_newtable(L);
	int i = 1;
	for (b2Fixture *f = b->GetFixtureList(); f != nullptr; f = f->GetNext())
	{
		Fixture *fixture = Fixture::fromBox2D(f);
		// Each Box2D fixture must map back to its wrapper; one without a wrapper cannot be given
		// to Lua and stops the whole call.
		if (fixture == nullptr)
			return luaL_error(L, "A fixture has escaped Memoizer!");
		luax_pushtype(L, PHYSICS_FIXTURE_ID, fixture);
		lua_rawseti(L, -2, i++);
	}
	return 1;
}

static int w_Body_getJointList(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	lua_newtable(L);
	int i = 1;
	// The edges belong to this body's own list, one per attached joint. Following e->next stays on
	// this body, while the joint's own next pointer would walk all joints of the world.
	for (b2JointEdge *e = b->GetJointList(); e != nullptr; e = e->next)
	{
		Joint *joint = Joint::fromBox2D(e->joint);
		if (joint == nullptr)
			return luaL_error(L, "A joint has escaped Memoizer!");
		luax_pushjoint(L, joint);
		lua_rawseti(L, -2, i++);
	}
	return 1;
}

// Box2D creates a contact once the bounding boxes of two fixtures overlap, so the list can hold
// contacts whose shapes do not touch.
static int w_Body_getContactList(lua_State *L)
{
	b2Body *b = luax_checkbody(L, 1)->get();
	lua_newtable(L);
	int i = 1;
	for (b2ContactEdge *e = b->GetContactList(); e != nullptr; e = e->next)
	{
		luax_pushcontact(L, e->contact);
		lua_rawseti(L, -2, i++);
	}
	return 1;
}

static int w_Body_destroy(lua_State *L)
{
	Body *body = luax_checkbody(L, 1);
	// Taken before the destroy, so nothing has to be asked of the body afterwards.
	World *w = body->getWorld();
	// The world may be collected while this call ends the body's contacts.
	StrongRef<World> keep(w);
	luax_catchexcept(L, [&]() {
		// Lets end-contact callbacks run in L while the body goes; without a Scope the world would
		// call no Lua.
		World::Scope scope(w, L);
		body->destroy();
	});
	return w->raiseCallbackError(L);
}

// Checks only the object's type, then returns validity as the answer, so a script can ask about a
// body that is already destroyed.
static int w_Body_isDestroyed(lua_State *L)
{
	Body *b = luax_checktype<Body>(L, 1, PHYSICS_BODY_ID);
	luax_pushboolean(L, !b->isValid());
	return 1;
}

static int w_Body_setUserData(lua_State *L)
{
	Body *b = luax_checkbody(L, 1);
	luax_assert_argc(L, 2, 2);
	// Puts a copy of the value on top of the stack for Body::setUserData, leaving the argument in
	// slot 2.
	lua_pushvalue(L, 2);
	b->setUserData(L);
	return 0;
}

static int w_Body_getUserData(lua_State *L)
{
	luax_checkbody(L, 1)->pushUserData(L);
	return 1;
}

// Maps method names seen by scripts to the functions above; a new function is unreachable from Lua
// until it has an entry here. The null pair ends the list and must stay last.
static const luaL_Reg w_Body_functions[] = {
	{ "getX", w_Body_getX },
	{ "getY", w_Body_getY },
	{ "getAngle", w_Body_getAngle },
	{ "getPosition", w_Body_getPosition },
	{ "getLinearVelocity", w_Body_getLinearVelocity },
	{ "getWorldCenter", w_Body_getWorldCenter },
	{ "getLocalCenter", w_Body_getLocalCenter },
	{ "getAngularVelocity", w_Body_getAngularVelocity },
	{ "getMass", w_Body_getMass },
	{ "getInertia", w_Body_getInertia },
	{ "getMassData", w_Body_getMassData },
	{ "getAngularDamping", w_Body_getAngularDamping },
	{ "getLinearDamping", w_Body_getLinearDamping },
	{ "getGravityScale", w_Body_getGravityScale },
	{ "getType", w_Body_getType },
	{ "applyLinearImpulse", w_Body_applyLinearImpulse },
	{ "applyAngularImpulse", w_Body_applyAngularImpulse },
	{ "applyTorque", w_Body_applyTorque },
	{ "applyForce", w_Body_applyForce },
	{ "setX", w_Body_setX },
	{ "setY", w_Body_setY },
	{ "setLinearVelocity", w_Body_setLinearVelocity },
	{ "setAngle", w_Body_setAngle },
	{ "setAngularVelocity", w_Body_setAngularVelocity },
	{ "setPosition", w_Body_setPosition },
	{ "resetMassData", w_Body_resetMassData },
	{ "setMassData", w_Body_setMassData },
	{ "setMass", w_Body_setMass },
	{ "setInertia", w_Body_setInertia },
	{ "setAngularDamping", w_Body_setAngularDamping },
	{ "setLinearDamping", w_Body_setLinearDamping },
	{ "setGravityScale", w_Body_setGravityScale },
	{ "setType", w_Body_setType },
	{ "getWorldPoint", w_Body_getWorldPoint },
	{ "getWorldVector", w_Body_getWorldVector },
	{ "getWorldPoints", w_Body_getWorldPoints },
	{ "getLocalPoint", w_Body_getLocalPoint },
	{ "getLocalVector", w_Body_getLocalVector },
	{ "getLinearVelocityFromWorldPoint", w_Body_getLinearVelocityFromWorldPoint },
	{ "getLinearVelocityFromLocalPoint", w_Body_getLinearVelocityFromLocalPoint },
	{ "isBullet", w_Body_isBullet },
	{ "setBullet", w_Body_setBullet },
	{ "isActive", w_Body_isActive },
	{ "isAwake", w_Body_isAwake },
	{ "setSleepingAllowed", w_Body_setSleepingAllowed },
	{ "isSleepingAllowed", w_Body_isSleepingAllowed },
	{ "setActive", w_Body_setActive },
	{ "setAwake", w_Body_setAwake },
	{ "setFixedRotation", w_Body_setFixedRotation },
	{ "isFixedRotation", w_Body_isFixedRotation },
	{ "getWorld", w_Body_getWorld },
	{ "getFixtureList", w_Body_getFixtureList },
	{ "getJointList", w_Body_getJointList },
	{ "getContactList", w_Body_getContactList },
	{ "destroy", w_Body_destroy },
	{ "isDestroyed", w_Body_isDestroyed },
	{ "setUserData", w_Body_setUserData },
	{ "getUserData", w_Body_getUserData },
	{ nullptr, nullptr }
};

// Registers the method table under the same type id that isDestroyed checks its argument against.
int luaopen_body(lua_State *L)
{
	return luax_register_type(L, PHYSICS_BODY_ID, "Body", w_Body_functions, nullptr);
}

} // box2d
} // physics
} // voze
