#include "World.h"
#include "Body.h"
#include "Contact.h"
#include "Fixture.h"
#include "Joint.h"
#include "common/Memoizer.h"

#include <algorithm>
#include <cmath>

namespace voze
{
namespace physics
{
namespace box2d
{

World::Scope::Scope(World *world, lua_State *L)
	: world(world)
	, previous(world->callL)
{
	world->callL = L;
}

World::Scope::~Scope()
{
	// Work that waited for a callback to return is done once the outermost
	// wrapper call ends (a step flushes on its own), still in this Lua state
	// so that the contacts it ends are reported.
	if (previous == nullptr)
		world->flushIfIdle();
	world->callL = previous;
}

World::World(b2Vec2 gravity, bool sleep)
	: world(nullptr)
	, groundBody(nullptr)
	, pendingWorldDestroy(false)
	, callL(nullptr)
	, callbackDepth(0)
	, busy(0)
	, springJoints(0)
	, hasError(false)
	, hasContactProxies(false)
{
	vozeAssert(gravity.IsValid(), "gravity.IsValid()");
	installTwoSidedContacts();
	world = new b2World(gravity);
	world->SetAllowSleeping(sleep);
	world->SetContactListener(this);
	world->SetContactFilter(this);
	world->SetDestructionListener(this);
	b2BodyDef def;
	groundBody = world->CreateBody(&def);
	Memoizer::add(world, this);
}

World::~World()
{
	// No Lua state is in scope here (the world is being collected), so the
	// EndContact reports of the destruction call no Lua.
	callL = nullptr;
	destroyNow();
}

bool World::protectedCall(lua_State *L, int nargs, int nresults)
{
	callbackDepth++;
	int status = lua_pcall(L, nargs, nresults, 0);
	callbackDepth--;
	if (status != 0)
	{
		if (!hasError)
		{
			errorRef.ref(L);
			hasError = true;
		}
		else
			lua_pop(L, 1);
		return false;
	}
	return true;
}

void World::keepMessage(const std::string &message)
{
	if (!hasError && pendingMessage.empty())
		pendingMessage = message;
}

int World::raiseCallbackError(lua_State *L)
{
	if (hasError)
	{
		errorRef.push(L);
		errorRef.unref();
		hasError = false;
		pendingMessage.clear();
		return lua_error(L);
	}
	if (!pendingMessage.empty())
	{
		luax_pushstring(L, pendingMessage);
		pendingMessage.clear();
		return lua_error(L);
	}
	return 0;
}

void World::runContactCallback(Callback &cb, b2Contact *contact, const b2ContactImpulse *impulse)
{
	if (!cb.set || !canCallLua())
		return;
	lua_State *L = callL;
	if (!lua_checkstack(L, 16))
		return;

	Fixture *a = Fixture::fromBox2D(contact->GetFixtureA());
	Fixture *b = Fixture::fromBox2D(contact->GetFixtureB());
	if (a == nullptr || b == nullptr)
	{
		keepMessage("A fixture has escaped Memoizer!");
		return;
	}

	cb.ref.push(L);
	luax_pushtype(L, PHYSICS_FIXTURE_ID, a);
	luax_pushtype(L, PHYSICS_FIXTURE_ID, b);
	pushContact(L, contact);

	int nargs = 3;
	if (impulse != nullptr)
	{
		for (int i = 0; i < impulse->count; i++)
		{
			lua_pushnumber(L, Physics::scaleUp(impulse->normalImpulses[i]));
			lua_pushnumber(L, Physics::scaleUp(impulse->tangentImpulses[i]));
			nargs += 2;
		}
	}
	protectedCall(L, nargs, 0);
}

void World::pushContact(lua_State *L, b2Contact *contact)
{
	Contact *c = Contact::findOrCreate(contact);
	luax_pushtype(L, PHYSICS_CONTACT_ID, c);
	if (c->anchor != nullptr)
		return;
	if (!hasContactProxies)
	{
		lua_newtable(L);
		contactProxies.ref(L);
		hasContactProxies = true;
	}
	contactProxies.push(L);
	lua_pushlightuserdata(L, c);
	lua_pushvalue(L, -3);
	lua_rawset(L, -3);
	lua_pop(L, 1);
	c->anchor = this;
}

void World::releaseContact(Contact *c)
{
	lua_State *L = contactProxies.getPinnedL();
	if (!hasContactProxies || L == nullptr || !lua_checkstack(L, 3))
		return;
	contactProxies.push(L);
	lua_pushlightuserdata(L, c);
	lua_pushnil(L);
	lua_rawset(L, -3);
	lua_pop(L, 1);
}

void World::BeginContact(b2Contact *contact)
{
	runContactCallback(begin, contact, nullptr);
}

void World::EndContact(b2Contact *contact)
{
	runContactCallback(end, contact, nullptr);
	Contact *c = Contact::find(contact);
	if (c != nullptr)
		c->invalidate();
}

void World::PreSolve(b2Contact *contact, const b2Manifold *)
{
	runContactCallback(preSolve, contact, nullptr);
}

void World::PostSolve(b2Contact *contact, const b2ContactImpulse *impulse)
{
	runContactCallback(postSolve, contact, impulse);
}

bool World::ShouldCollide(b2Fixture *fixtureA, b2Fixture *fixtureB)
{
	const b2Filter &fa = fixtureA->GetFilterData();
	const b2Filter &fb = fixtureB->GetFilterData();

	if (fa.groupIndex != 0 && fa.groupIndex == fb.groupIndex)
		return fa.groupIndex > 0;
	if ((fa.maskBits & fb.categoryBits) == 0 || (fa.categoryBits & fb.maskBits) == 0)
		return false;
	if (!filter.set || !canCallLua())
		return true;

	lua_State *L = callL;
	if (!lua_checkstack(L, 8))
		return true;
	Fixture *a = Fixture::fromBox2D(fixtureA);
	Fixture *b = Fixture::fromBox2D(fixtureB);
	if (a == nullptr || b == nullptr)
	{
		keepMessage("A fixture has escaped Memoizer!");
		return true;
	}
	filter.ref.push(L);
	luax_pushtype(L, PHYSICS_FIXTURE_ID, a);
	luax_pushtype(L, PHYSICS_FIXTURE_ID, b);
	if (!protectedCall(L, 2, 1))
		return true;
	bool collide = lua_toboolean(L, -1) != 0;
	lua_pop(L, 1);
	return collide;
}

void World::SayGoodbye(b2Fixture *fixture)
{
	Fixture *f = Fixture::fromBox2D(fixture);
	if (f != nullptr)
		f->destroyNow(true);
}

void World::SayGoodbye(b2Joint *joint)
{
	Joint *j = Joint::fromBox2D(joint);
	if (j != nullptr)
		j->destroyNow(true);
}

void World::setCallbacks(lua_State *L, int first, int count)
{
	Callback *cbs[] = { &begin, &end, &preSolve, &postSolve };
	for (Callback *cb : cbs)
	{
		cb->ref.unref();
		cb->set = false;
	}
	for (int i = 0; i < count && i < 4; i++)
	{
		if (!lua_isfunction(L, first + i))
			continue;
		lua_pushvalue(L, first + i);
		cbs[i]->ref.ref(L);
		cbs[i]->set = true;
	}
}

int World::getCallbacks(lua_State *L)
{
	begin.ref.push(L);
	end.ref.push(L);
	preSolve.ref.push(L);
	postSolve.ref.push(L);
	return 4;
}

void World::setContactFilter(lua_State *L, int idx)
{
	filter.ref.unref();
	filter.set = false;
	if (lua_isfunction(L, idx))
	{
		lua_pushvalue(L, idx);
		filter.ref.ref(L);
		filter.set = true;
	}
}

int World::getContactFilter(lua_State *L)
{
	filter.ref.push(L);
	return 1;
}

void World::update(float dt)
{
	// A step from inside this world's own callbacks would run Box2D's solver
	// re-entrantly.
	if (isLocked())
		throw Exception("Box2D assertion failed: %s", "IsLocked() == false");
	float step = checkedStep(dt);
	if (springJoints > 0)
		updateSprings();

	// Box2D scales the impulses it carries over from the last step by the
	// ratio of the two steps; a step many orders of magnitude longer than the
	// previous one (1e-37 s, then 100 s) overflows them and ends in an
	// assertion inside the solver. Such a step starts from fresh impulses.
	// The setting is restored before flushPending, which may destroy the
	// Box2D world (a world released inside its own callback).
	bool warm = world->GetWarmStarting();
	bool cold = step > 0.0f && lastStep > 0.0f && step / lastStep > MAX_STEP_RATIO;
	if (cold)
		world->SetWarmStarting(false);
	try
	{
		world->Step(step, 8, 6);
	}
	catch (...)
	{
		if (cold)
			world->SetWarmStarting(warm);
		throw;
	}
	if (cold)
		world->SetWarmStarting(warm);
	if (step > 0.0f)
		lastStep = step;
	flushPending();
}

float World::checkedStep(float dt) const
{
	// Time steps are refused or neutralised here, before Box2D: its checks
	// inside a step would throw out of a half-done step (the assertion bridge
	// is the last resort, not the plan).
	if (!std::isfinite(dt))
		throw Exception("Physics error: invalid time step: %f", dt);
	// Negative and zero steps only find contacts; Box2D solves nothing.
	if (dt <= 0.0f)
		return dt;
	// Below a nanosecond (subnormal floats included) 1/dt is out of range
	// for the solver: such a step moves nothing and only finds contacts.
	if (dt < MIN_STEP)
		return 0.0f;
	// The speed gravity adds in one step must stay a number.
	b2Vec2 g = world->GetGravity();
	float gain = std::max(std::fabs(g.x), std::fabs(g.y)) * dt;
	if (!(gain <= MAX_SPEED_GAIN))
		throw Exception("Physics error: time step of %g s is too long for a gravity of (%g, %g)", dt, g.x, g.y);
	return dt;
}

void World::updateSprings()
{
	for (b2Joint *j = world->GetJointList(); j != nullptr; j = j->GetNext())
	{
		Joint *joint = Joint::fromBox2D(j);
		if (joint != nullptr)
			joint->updateSpring();
	}
}

void World::queueDestroy(Body *body)
{
	pendingBodies.emplace_back(body);
}

void World::queueDestroy(Fixture *fixture)
{
	pendingFixtures.emplace_back(fixture);
}

void World::queueDestroy(Joint *joint)
{
	pendingJoints.emplace_back(joint);
}

void World::flushIfIdle()
{
	if (!isLocked())
		flushPending();
}

void World::flushPending()
{
	// Destruction reports contacts that end, whose callbacks may queue more.
	while (world != nullptr && (!pendingBodies.empty() || !pendingFixtures.empty() || !pendingJoints.empty()))
	{
		std::vector<StrongRef<Body>> bodies;
		std::vector<StrongRef<Fixture>> fixtures;
		std::vector<StrongRef<Joint>> joints;
		bodies.swap(pendingBodies);
		fixtures.swap(pendingFixtures);
		joints.swap(pendingJoints);
		try
		{
			for (auto &b : bodies)
				b->destroyNow();
			for (auto &f : fixtures)
				f->destroyNow(false);
			for (auto &j : joints)
				j->destroyNow(false);
		}
		catch (const std::exception &e)
		{
			keepMessage(e.what());
		}
	}
	if (pendingWorldDestroy)
	{
		pendingWorldDestroy = false;
		destroyNow();
	}
}

void World::destroy()
{
	if (world == nullptr)
		return;
	if (isLocked())
	{
		pendingWorldDestroy = true;
		return;
	}
	destroyNow();
}

void World::destroyNow()
{
	if (world == nullptr)
		return;
	Busy busyGuard(this);

	// Every body but the ground body, through its engine object, which also
	// ends its fixtures and joints.
	for (;;)
	{
		b2Body *b = world->GetBodyList();
		while (b != nullptr && b == groundBody)
			b = b->GetNext();
		if (b == nullptr)
			break;
		Body *body = Body::fromBox2D(b);
		if (body == nullptr)
		{
			// Cannot happen: every body but the ground body has a wrapper.
			// Free it directly rather than loop for ever.
			keepMessage("A body has escaped Memoizer!");
			world->DestroyBody(b);
			continue;
		}
		body->destroyNow();
	}
	world->DestroyBody(groundBody);
	groundBody = nullptr;

	Memoizer::remove(world);
	delete world;
	world = nullptr;

	pendingBodies.clear();
	pendingFixtures.clear();
	pendingJoints.clear();
	pendingWorldDestroy = false;
}

void World::destroyGearsOf(b2Joint *joint)
{
	b2JointType t = joint->GetType();
	if (t != e_revoluteJoint && t != e_prismaticJoint)
		return;
	std::vector<StrongRef<Joint>> gears;
	for (b2Joint *j = world->GetJointList(); j != nullptr; j = j->GetNext())
	{
		if (j->GetType() != e_gearJoint)
			continue;
		b2GearJoint *g = (b2GearJoint *) j;
		if (g->GetJoint1() == joint || g->GetJoint2() == joint)
		{
			Joint *gear = Joint::fromBox2D(j);
			if (gear != nullptr)
				gears.emplace_back(gear);
		}
	}
	for (auto &g : gears)
		g->destroyNow(false);
}

void World::destroyGearsOf(b2Body *body)
{
	std::vector<b2Joint *> joints;
	for (b2JointEdge *e = body->GetJointList(); e != nullptr; e = e->next)
		joints.push_back(e->joint);
	for (b2Joint *j : joints)
		destroyGearsOf(j);
}

void World::translateOrigin(b2Vec2 origin)
{
	vozeAssert(!isLocked(), "m_locked == false");
	world->ShiftOrigin(origin);
}

struct QueryBridge : public b2QueryCallback
{
	World *world;
	lua_State *L;
	int callback;

	bool ReportFixture(b2Fixture *fixture) override
	{
		if (!world->canCallLua() || !lua_checkstack(L, 4))
			return false;
		Fixture *f = Fixture::fromBox2D(fixture);
		if (f == nullptr)
		{
			world->keepMessage("A fixture has escaped Memoizer!");
			return false;
		}
		lua_pushvalue(L, callback);
		luax_pushtype(L, PHYSICS_FIXTURE_ID, f);
		if (!world->protectedCall(L, 1, 1))
			return false;
		bool more = lua_toboolean(L, -1) != 0;
		lua_pop(L, 1);
		return more;
	}
};

void World::queryBoundingBox(lua_State *L, const b2AABB &box, int callback)
{
	QueryBridge bridge;
	bridge.world = this;
	bridge.L = L;
	bridge.callback = callback;
	world->QueryAABB(&bridge, box);
}

struct RayCastBridge : public b2RayCastCallback
{
	World *world;
	lua_State *L;
	int callback;

	float ReportFixture(b2Fixture *fixture, const b2Vec2 &point, const b2Vec2 &normal, float fraction) override
	{
		if (!world->canCallLua() || !lua_checkstack(L, 8))
			return 0.0f;
		Fixture *f = Fixture::fromBox2D(fixture);
		if (f == nullptr)
		{
			world->keepMessage("A fixture has escaped Memoizer!");
			return 0.0f;
		}
		b2Vec2 p = Physics::scaleUp(point);
		lua_pushvalue(L, callback);
		luax_pushtype(L, PHYSICS_FIXTURE_ID, f);
		lua_pushnumber(L, p.x);
		lua_pushnumber(L, p.y);
		lua_pushnumber(L, normal.x);
		lua_pushnumber(L, normal.y);
		lua_pushnumber(L, fraction);
		if (!world->protectedCall(L, 6, 1))
			return 0.0f;
		if (lua_type(L, -1) != LUA_TNUMBER)
		{
			lua_pop(L, 1);
			world->keepMessage("Raycast callback didn't return a number!");
			return 0.0f;
		}
		float value = (float) lua_tonumber(L, -1);
		lua_pop(L, 1);
		return value;
	}
};

void World::rayCast(lua_State *L, b2Vec2 p1, b2Vec2 p2, int callback)
{
	// Box2D asserts a ray of non-zero length; a ray that goes nowhere hits
	// nothing.
	if (!((p2 - p1).LengthSquared() > 0.0f))
		return;
	RayCastBridge bridge;
	bridge.world = this;
	bridge.L = L;
	bridge.callback = callback;
	world->RayCast(&bridge, p1, p2);
}

} // box2d
} // physics
} // voze
