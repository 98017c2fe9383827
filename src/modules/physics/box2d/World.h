#pragma once

#include "Physics.h"
#include "common/Reference.h"
#include "common/runtime.h"

#include <string>
#include <vector>

namespace voze
{
namespace physics
{
namespace box2d
{

class Body;
class Fixture;
class Joint;
class Contact;

// A Box2D world and the bridge from its listeners to Lua callbacks.
//
// Lua is only ever called with lua_pcall: an error in a callback cannot jump
// through Box2D's frames (which would leave the world locked half-way through
// a step). The first error is kept, the step finishes, and the wrapper raises
// it afterwards (raiseCallbackError).
//
// Callbacks run in the Lua state of the wrapper call that caused them (a
// Scope): World:update, a query, or a call such as Body:destroy after which
// Box2D reports contacts that end. Outside any Scope (the world collected
// while the state closes) no Lua is called at all, so Box2D never reaches a
// dead state or coroutine.
class World : public Object, public b2ContactListener, public b2ContactFilter, public b2DestructionListener
{
public:
	// The Lua state callbacks run in, for the duration of a wrapper call.
	class Scope
	{
	public:
		Scope(World *world, lua_State *L);
		~Scope();
		Scope(const Scope &) = delete;
		Scope &operator=(const Scope &) = delete;

	private:
		World *world;
		lua_State *previous;
	};

	World(b2Vec2 gravity, bool sleep);
	~World() override;

	// Box2D listener entry points.
	void BeginContact(b2Contact *contact) override;
	void EndContact(b2Contact *contact) override;
	void PreSolve(b2Contact *contact, const b2Manifold *oldManifold) override;
	void PostSolve(b2Contact *contact, const b2ContactImpulse *impulse) override;
	bool ShouldCollide(b2Fixture *fixtureA, b2Fixture *fixtureB) override;
	void SayGoodbye(b2Fixture *fixture) override;
	void SayGoodbye(b2Joint *joint) override;

	bool isValid() const { return world != nullptr; }
	b2World *getBox2DWorld() const { return world; }
	b2Body *getGroundBody() const { return groundBody; }

	// Box2D is stepping.
	bool isBox2DLocked() const { return world != nullptr && world->IsLocked(); }
	// Box2D is stepping, or is inside one of its own destruction routines
	// (whose reports of ending contacts may run Lua). Creating objects or
	// changing mass then would meet lists Box2D is walking.
	bool isChangeLocked() const { return isBox2DLocked() || busy > 0; }

	// Marks a call into one of Box2D's destruction routines.
	class Busy
	{
	public:
		explicit Busy(World *world) : world(world) { world->busy++; }
		~Busy() { world->busy--; }
		Busy(const Busy &) = delete;
		Busy &operator=(const Busy &) = delete;

	private:
		World *world;
	};
	// Box2D is stepping or Lua is inside one of this world's callbacks (contact
	// callbacks, the filter, a query or a ray cast). Destruction waits then.
	bool isLocked() const { return isBox2DLocked() || callbackDepth > 0; }

	// Steps the world by dt seconds. Throws for a step that is not a number
	// or that would let gravity add more than MAX_SPEED_GAIN m/s.
	void update(float dt);

	// Steps shorter than this find contacts only.
	static constexpr float MIN_STEP = 1e-9f;
	// A step longer than this many times the previous one starts cold.
	static constexpr float MAX_STEP_RATIO = 1e6f;
	static constexpr float MAX_SPEED_GAIN = 1e18f;
	void destroy();

	// Callbacks (the functions are on the Lua stack of L at the given indices).
	void setCallbacks(lua_State *L, int first, int count);
	int getCallbacks(lua_State *L);
	void setContactFilter(lua_State *L, int idx);
	int getContactFilter(lua_State *L);

	void queryBoundingBox(lua_State *L, const b2AABB &box, int callback);
	void rayCast(lua_State *L, b2Vec2 p1, b2Vec2 p2, int callback);

	// Raises the first error of a Lua callback since the last call, if any.
	// Wrappers call it after the Box2D work that ran the callbacks.
	int raiseCallbackError(lua_State *L);

	void translateOrigin(b2Vec2 origin);

	// Keeps the first of the engine's own failures inside a callback (an
	// exception must not unwind through Box2D); raised like a Lua error.
	void keepMessage(const std::string &message);

	// Deferred destruction while locked.
	void queueDestroy(Body *body);
	void queueDestroy(Fixture *fixture);
	void queueDestroy(Joint *joint);

	// Gear joints keep pointers to the joints they couple; they go first.
	void destroyGearsOf(b2Joint *joint);
	void destroyGearsOf(b2Body *body);

	// Joints whose spring is converted from frequency and ratio every step.
	void addSpring() { springJoints++; }
	void removeSpring() { springJoints--; }

	// Pushes the Lua object of a Box2D contact. The world keeps the proxy
	// until the contact ends, so callbacks step after step get the same
	// object without making a new one each time.
	void pushContact(lua_State *L, b2Contact *contact);
	void releaseContact(Contact *contact);

	// Destroys what was queued while locked, when nothing is locked any more.
	void flushIfIdle();

private:
	friend struct QueryBridge;
	friend struct RayCastBridge;

	struct Callback
	{
		Reference ref;
		bool set = false;
	};

	friend class Scope;

	// Calls the function on the stack with nargs arguments in protected mode,
	// keeping the first error. Returns false when it failed.
	bool protectedCall(lua_State *L, int nargs, int nresults);
	bool canCallLua() const { return callL != nullptr && !hasError; }
	void runContactCallback(Callback &cb, b2Contact *contact, const b2ContactImpulse *impulse);
	void flushPending();
	void destroyNow();
	void updateSprings();

	b2World *world;
	b2Body *groundBody;

	std::vector<StrongRef<Body>> pendingBodies;
	std::vector<StrongRef<Fixture>> pendingFixtures;
	std::vector<StrongRef<Joint>> pendingJoints;
	bool pendingWorldDestroy;

	Callback begin, end, preSolve, postSolve, filter;

	lua_State *callL;
	int callbackDepth;
	int busy;
	float checkedStep(float dt) const;

	int springJoints;
	// The last positive step handed to Box2D (0 before the first).
	float lastStep = 0.0f;

	Reference errorRef;
	bool hasError;
	Reference contactProxies; // table: Contact address -> proxy
	bool hasContactProxies;
	std::string pendingMessage;
};

} // box2d
} // physics
} // voze
