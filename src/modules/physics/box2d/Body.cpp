#include "Body.h"
#include "World.h"
#include "Fixture.h"
#include "common/Memoizer.h"

namespace voze
{
namespace physics
{
namespace box2d
{

static b2BodyType toBox2D(Body::Type type)
{
	switch (type)
	{
	case Body::BODY_DYNAMIC:
		return b2_dynamicBody;
	case Body::BODY_KINEMATIC:
		return b2_kinematicBody;
	default:
		return b2_staticBody;
	}
}

Body::Body(World *world, b2Vec2 position, Type type)
	: body(nullptr)
	, world(world)
{
	vozeAssert(!world->isChangeLocked(), "IsLocked() == false");
	vozeAssert(position.IsValid(), "bd->position.IsValid()");

	b2BodyDef def;
	def.position = position;
	def.type = toBox2D(type);
	// 2.4 keeps a pointer-sized integer as user data: the engine body.
	def.userData.pointer = (uintptr_t) this;
	body = world->getBox2DWorld()->CreateBody(&def);

	// The world's reference, dropped when the body leaves Box2D.
	retain();
	Memoizer::add(body, this);
}

Body::~Body()
{
}

void Body::setType(Type type)
{
	vozeAssert(!world->isChangeLocked(), "m_world->IsLocked() == false");
	b2BodyType t = toBox2D(type);
	checkResetMassData(body, t, body->IsFixedRotation(), nullptr, 0.0f, nullptr);
	World::Busy busy(world);
	body->SetType(t);
}

Body::Type Body::getType() const
{
	switch (body->GetType())
	{
	case b2_dynamicBody:
		return BODY_DYNAMIC;
	case b2_kinematicBody:
		return BODY_KINEMATIC;
	default:
		return BODY_STATIC;
	}
}

void Body::setTransform(b2Vec2 position, float angle)
{
	vozeAssert(!world->isBox2DLocked(), "m_world->IsLocked() == false");
	vozeAssert(position.IsValid() && b2IsValid(angle), "position.IsValid() && b2IsValid(angle)");
	body->SetTransform(position, angle);
}

void Body::setMassData(const b2MassData &data)
{
	vozeAssert(!world->isChangeLocked(), "m_world->IsLocked() == false");
	checkSetMassData(body, data);
	body->SetMassData(&data);
}

void Body::resetMassData()
{
	vozeAssert(!world->isChangeLocked(), "m_world->IsLocked() == false");
	checkResetMassData(body, body->GetType(), body->IsFixedRotation(), nullptr, 0.0f, nullptr);
	body->ResetMassData();
}

void Body::setFixedRotation(bool fixed)
{
	if (fixed == body->IsFixedRotation())
		return;
	vozeAssert(!world->isChangeLocked(), "m_world->IsLocked() == false");
	checkResetMassData(body, body->GetType(), fixed, nullptr, 0.0f, nullptr);
	body->SetFixedRotation(fixed);
}

void Body::setActive(bool active)
{
	// Disabling a body frees its broad-phase proxies, which a query or the
	// contact filter running in Lua may be walking: refused in every
	// callback, not only during the step.
	vozeAssert(!world->isLocked() && !world->isChangeLocked(), "m_world->IsLocked() == false");
	World::Busy busy(world);
	body->SetEnabled(active); // 2.4's name for 2.3's SetActive
}

void Body::setUserData(lua_State *L)
{
	if (!userData)
		userData.reset(new Reference());
	userData->ref(L);
}

void Body::pushUserData(lua_State *L)
{
	if (userData)
		userData->push(L);
	else
		lua_pushnil(L);
}

void Body::destroy()
{
	if (body == nullptr)
		return;
	if (world->isLocked())
	{
		world->queueDestroy(this);
		return;
	}
	destroyNow();
}

void Body::destroyNow()
{
	if (body == nullptr)
		return;
	world->destroyGearsOf(body);
	World::Busy busy(world);
	b2Body *b = body;
	// Box2D ends the body's joints and fixtures first and reports each to the
	// world's destruction listener, which invalidates their engine objects.
	world->getBox2DWorld()->DestroyBody(b);
	Memoizer::remove(b);
	body = nullptr;
	userData.reset();
	// The world's reference; this may be the last one.
	release();
}

} // box2d
} // physics
} // voze
