#pragma once

namespace voze
{

// Maps foreign pointers (for example solver objects) back to the engine
// objects that wrap them. Process-wide and locked.
class Memoizer
{
public:
	static void add(void *key, void *val);
	static void remove(void *key);
	static void *find(void *key);
};

} // voze
