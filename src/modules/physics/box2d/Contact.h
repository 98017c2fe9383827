#pragma once

#include "Physics.h"

namespace voze
{
namespace physics
{
namespace box2d
{

class World;

// A touching (or merely overlapping) pair of fixtures, as Lua sees it. One
// Contact object per Box2D contact, found again through the object map. The
// object keeps a reference to itself until Box2D ends the contact, so the
// callbacks of one contact, step after step, find the same object even when
// Lua keeps none of them.
class Contact : public Object
{
public:
	explicit Contact(b2Contact *contact);
	~Contact() override;

	bool isValid() const { return contact != nullptr; }
	b2Contact *get() const { return contact; }
	void invalidate();

	// The existing wrapper of a Box2D contact, or null.
	static Contact *find(b2Contact *contact);
	// The existing wrapper, or a new one.
	static Contact *findOrCreate(b2Contact *contact);

	// Called for every Box2D contact being freed.
	static void onDestroyed(b2Contact *contact);

	// The world whose Lua state keeps this contact's proxy (see
	// World::pushContact), or null.
	World *anchor;

private:
	b2Contact *contact;
};

} // box2d
} // physics
} // voze
