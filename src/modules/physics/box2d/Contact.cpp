#include "Contact.h"
#include "World.h"
#include "common/Memoizer.h"

#include <atomic>

namespace voze
{
namespace physics
{
namespace box2d
{

namespace
{
// Box2D frees contacts all the time; while Lua holds no Contact at all there
// is nothing to look up.
std::atomic<int> liveContacts(0);
} // anonymous namespace

// The creator's reference is the contact's own, dropped by invalidate().
Contact::Contact(b2Contact *contact)
	: anchor(nullptr)
	, contact(contact)
{
	Memoizer::add(contact, this);
	liveContacts++;
}

Contact::~Contact()
{
	// Only reached once invalidate() dropped the contact's own reference.
}

void Contact::invalidate()
{
	if (contact != nullptr)
	{
		Memoizer::remove(contact);
		contact = nullptr;
		liveContacts--;
		if (anchor != nullptr)
			anchor->releaseContact(this);
		anchor = nullptr;
		release(); // may be the last reference
	}
}

Contact *Contact::find(b2Contact *contact)
{
	if (liveContacts.load() == 0)
		return nullptr;
	return (Contact *) Memoizer::find(contact);
}

Contact *Contact::findOrCreate(b2Contact *contact)
{
	Contact *c = find(contact);
	if (c == nullptr)
		c = new Contact(contact);
	return c;
}

void Contact::onDestroyed(b2Contact *contact)
{
	Contact *c = find(contact);
	if (c != nullptr)
		c->invalidate();
}

} // box2d
} // physics
} // voze
