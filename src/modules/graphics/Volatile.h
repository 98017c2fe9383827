#pragma once

#include <list>

namespace voze
{
namespace graphics
{

// A GPU-side object that can be destroyed and rebuilt from the data it keeps
// when the GL context goes away and comes back. Every live instance is on
// one list, in creation order.
class Volatile
{
public:
	Volatile();
	virtual ~Volatile();

	// Creates the GL objects from the retained data; false on failure.
	virtual bool loadVolatile() = 0;
	// Deletes the GL objects and keeps the data.
	virtual void unloadVolatile() = 0;

	// Loads every object, going on past failures so that one broken object
	// does not leave the others unusable; false when any failed.
	static bool loadAll();
	static void unloadAll();

private:
	static std::list<Volatile *> &all();
	std::list<Volatile *>::iterator self;
};

} // graphics
} // voze
