/*
 * Ties an engine fixture to the Box2D fixture it creates: the constructor checks, creates and
 * registers, and destroyNow undoes this. Destruction requested while the world is locked is queued
 * there instead. Between creation and destroyNow the object owns a reference to itself, so Box2D's
 * user data keeps pointing at a live object even when Lua drops its own.
 */
#include "Fixture.h"
#include "Body.h"
#include "Shape.h"
#include "World.h"
#include "common/Memoizer.h"

namespace voze
{
namespace physics
{
namespace box2d
{

Fixture::Fixture(Body *body, Shape *shape, float density)
	: fixture(nullptr)
	, body(body)
	, chainLoop(false)
{
	World *world = body->getWorld();
	vozeAssert(!world->isChangeLocked(), "m_world->IsLocked() == false");
	vozeAssert(b2IsValid(density) && density >= 0.0f, "b2IsValid(density) && density >= 0.0f");

	b2Shape *s = shape->get();
	b2Body *b = body->get();
	// Box2D recomputes the body's mass only for a fixture with density, so only then is the
	// outcome checked beforehand.
	if (density > 0.0f)
		checkResetMassData(b, b->GetType(), b->IsFixedRotation(), s, density, nullptr);

	b2FixtureDef def;
	def.shape = s;
	def.userData.pointer = (uintptr_t) this;
	def.density = density;
	def.friction = 0.2f;
	def.restitution = 0.0f;
	def.isSensor = false;
	fixture = b->CreateFixture(&def);

	if (s->GetType() == b2Shape::e_chain)
		chainLoop = ((ChainShape *) shape)->isLoop();

	// The fixture's reference to itself, dropped when it leaves Box2D.
	retain();
	Memoizer::add(fixture, this);
}

Fixture::~Fixture()
{
}

void Fixture::setUserData(lua_State *L)
{
	if (!userData)
		userData.reset(new Reference());
	userData->ref(L);
}

void Fixture::pushUserData(lua_State *L)
{
	if (userData)
		userData->push(L);
	else
		lua_pushnil(L);
}

void Fixture::destroy()
{
	if (fixture == nullptr)
		return;
	World *world = body->getWorld();
	if (world->isLocked())
	{
		world->queueDestroy(this);
		return;
	}
	destroyNow(false);
}

void Fixture::destroyNow(bool implicit)
{
	if (fixture == nullptr)
		return;
	b2Fixture *f = fixture;
	// An implicit end leaves the Box2D side alone and only detaches this object.
	if (!implicit)
	{
		b2Body *b = body->get();
		checkResetMassData(b, b->GetType(), b->IsFixedRotation(), nullptr, 0.0f, f);
		World::Busy busy(body->getWorld());
		b->DestroyFixture(f);
	}
	Memoizer::remove(f);
	fixture = nullptr;
	userData.reset();
	// May delete this object, so it has to come last.
	release();
}

} // box2d
} // physics
} // voze
