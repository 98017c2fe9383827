#pragma once

#include "modules/physics/Joint.h"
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
class Body;

// A Box2D joint. While the joint exists in Box2D its world holds one
// reference to this object; b2Joint's user data points back here.
class Joint : public physics::Joint
{
public:
	~Joint() override;

	bool isValid() const { return joint != nullptr; }
	b2Joint *get() const { return joint; }
	World *getWorld() const { return world; }
	Body *getBodyA() const { return bodyA; }
	Body *getBodyB() const { return bodyB; }
	Type getType() const { return type; }

	void setUserData(lua_State *L);
	void pushUserData(lua_State *L);

	// Explicit destruction: now, or after the step when the world is locked.
	void destroy();

	// Springs given as frequency and damping ratio are converted to Box2D's
	// stiffness and damping before every step (see Joints.h).
	virtual void updateSpring() {}

	static Joint *fromBox2D(const b2Joint *j) { return (Joint *) const_cast<b2Joint *>(j)->GetUserData().pointer; }

protected:
	Joint(Type type, Body *a, Body *b);

	// Checks what Box2D would assert, creates the joint and registers it.
	void create(b2JointDef &def);

	// Joints with a spring call this when it turns on or off.
	void setSpringActive(bool active);

	b2Joint *joint;
	World *world; // valid while joint is
	// The engine bodies. A mouse joint's first Box2D body is the world's
	// ground body, which Lua never sees: bodyA is its body, bodyB is null.
	Body *bodyA;
	Body *bodyB;

private:
	friend class World;
	friend class Body;
	void destroyNow(bool implicit);

	Type type;
	std::unique_ptr<Reference> userData;
	bool springActive;
};

} // box2d
} // physics
} // voze
