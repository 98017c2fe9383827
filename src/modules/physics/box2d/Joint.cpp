#include "Joint.h"
#include "Body.h"
#include "World.h"
#include "common/Memoizer.h"

namespace voze
{
namespace physics
{
namespace box2d
{

Joint::Joint(Type type, Body *a, Body *b)
	: joint(nullptr)
	, world(a->getWorld())
	, bodyA(a)
	, bodyB(b)
	, type(type)
	, springActive(false)
{
}

Joint::~Joint()
{
}

void Joint::create(b2JointDef &def)
{
	vozeAssert(!world->isChangeLocked(), "IsLocked() == false");
	// Box2D links the joint into both bodies' lists: bodies of two worlds
	// would corrupt both.
	if (def.bodyA->GetWorld() != def.bodyB->GetWorld())
		throw Exception("Physics error: the bodies of a joint must belong to the same world");
	vozeAssert(def.bodyA != def.bodyB, "def->bodyA != def->bodyB");

	def.userData.pointer = (uintptr_t) this;
	joint = world->getBox2DWorld()->CreateJoint(&def);

	// The world's reference, dropped when the joint leaves Box2D.
	retain();
	Memoizer::add(joint, this);
}

void Joint::setSpringActive(bool active)
{
	if (active == springActive || joint == nullptr)
		return;
	springActive = active;
	if (active)
		world->addSpring();
	else
		world->removeSpring();
}

void Joint::setUserData(lua_State *L)
{
	if (!userData)
		userData.reset(new Reference());
	userData->ref(L);
}

void Joint::pushUserData(lua_State *L)
{
	if (userData)
		userData->push(L);
	else
		lua_pushnil(L);
}

void Joint::destroy()
{
	if (joint == nullptr)
		return;
	if (world->isLocked())
	{
		world->queueDestroy(this);
		return;
	}
	destroyNow(false);
}

void Joint::destroyNow(bool implicit)
{
	if (joint == nullptr)
		return;
	b2Joint *j = joint;
	if (!implicit)
	{
		// A gear joint would keep pointing at this joint (and its bodies).
		world->destroyGearsOf(j);
		world->getBox2DWorld()->DestroyJoint(j);
	}
	setSpringActive(false);
	Memoizer::remove(j);
	joint = nullptr;
	userData.reset();
	release();
}

} // box2d
} // physics
} // voze
