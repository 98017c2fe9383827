#pragma once

#include "modules/physics/Body.h"
#include "Physics.h"
#include "common/Reference.h"

#include <memory>

namespace voze
{
namespace physics
{
namespace box2d
{

class World;
class Fixture;

// A Box2D body. While the body exists in Box2D its world holds one reference
// to this object; b2Body's user data points back here.
class Body : public physics::Body
{
public:
	Body(World *world, b2Vec2 position, Type type);
	~Body() override;

	bool isValid() const { return body != nullptr; }
	b2Body *get() const { return body; }
	World *getWorld() const { return world; }

	void setType(Type type);
	Type getType() const;

	void setTransform(b2Vec2 position, float angle);
	void setMassData(const b2MassData &data);
	void resetMassData();
	void setFixedRotation(bool fixed);
	void setActive(bool active);

	void setUserData(lua_State *L);
	void pushUserData(lua_State *L);

	// Destroys the body now, or after the step when the world is locked.
	void destroy();

	// The engine body behind a Box2D body (null for the ground body).
	static Body *fromBox2D(const b2Body *b) { return (Body *) const_cast<b2Body *>(b)->GetUserData().pointer; }

private:
	friend class World;
	void destroyNow();

	b2Body *body;
	World *world; // valid while body is
	std::unique_ptr<Reference> userData;
};

} // box2d
} // physics
} // voze
