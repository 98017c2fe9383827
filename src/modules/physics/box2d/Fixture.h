#pragma once

#include "Physics.h"
#include "common/Reference.h"

#include <memory>

namespace voze
{
namespace physics
{
namespace box2d
{

class Body;
class Shape;

// A Box2D fixture. It holds a reference to itself while the Box2D fixture
// exists; b2Fixture's user data points back here.
class Fixture : public Object
{
public:
	Fixture(Body *body, Shape *shape, float density);
	~Fixture() override;

	bool isValid() const { return fixture != nullptr; }
	b2Fixture *get() const { return fixture; }
	Body *getBody() const { return body; }

	// Whether the chain this fixture was made from is a loop.
	bool isChainLoop() const { return chainLoop; }

	void setUserData(lua_State *L);
	void pushUserData(lua_State *L);

	// Explicit destruction: now, or after the step when the world is locked.
	void destroy();

	static Fixture *fromBox2D(const b2Fixture *f) { return (Fixture *) const_cast<b2Fixture *>(f)->GetUserData().pointer; }

private:
	friend class World;
	friend class Body;
	void destroyNow(bool implicit);

	b2Fixture *fixture;
	Body *body; // valid while fixture is
	bool chainLoop;
	std::unique_ptr<Reference> userData;
};

} // box2d
} // physics
} // voze
