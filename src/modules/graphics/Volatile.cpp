/*
 * Keeps the registry of live objects, which add and remove themselves, and walks it to load or
 * unload them all.
 */
#include "modules/graphics/Volatile.h"

#include <cstdio>
#include <exception>

namespace voze
{
namespace graphics
{

std::list<Volatile *> &Volatile::all()
{
	// Built on first use, so an object constructed during static initialisation finds it ready.
	static std::list<Volatile *> list;
	return list;
}

Volatile::Volatile()
{
	self = all().insert(all().end(), this);
}

Volatile::~Volatile()
{
	all().erase(self);
}

bool Volatile::loadAll()
{
	bool success = true;
	for (Volatile *v : all())
	{
		try
		{
			if (!v->loadVolatile())
				success = false;
		}
		catch (const std::exception &e)
		{
			printf("Could not reload a graphics object: %s\n", e.what());
			success = false;
		}
	}
	return success;
}

void Volatile::unloadAll()
{
	for (Volatile *v : all())
		v->unloadVolatile();
}

} // graphics
} // voze
