#include "Contact.h"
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

Contact::Contact(b2Contact *contact)
	: contact(contact)
{
	Memoizer::add(contact, this);
	liveContacts++;
}

Contact::~Contact()
{
	invalidate();
}

void Contact::invalidate()
{
	if (contact != nullptr)
	{
		Memoizer::remove(contact);
		contact = nullptr;
		liveContacts--;
	}
}

Contact *Contact::find(b2Contact *contact)
{
	if (liveContacts.load() == 0)
		return nullptr;
	return (Contact *) Memoizer::find(contact);
}

Contact *Contact::findOrCreate(b2Contact *contact, bool &created)
{
	Contact *c = find(contact);
	created = c == nullptr;
	if (created)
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
