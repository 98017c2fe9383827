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
// Contact object per Box2D contact, found again through the object map.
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
	// The existing wrapper, or a new one (returned with one reference the
	// caller owns).
	static Contact *findOrCreate(b2Contact *contact, bool &created);

	// Called for every Box2D contact being freed.
	static void onDestroyed(b2Contact *contact);

private:
	b2Contact *contact;
};

} // box2d
} // physics
} // voze
