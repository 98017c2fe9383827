/*
 * Stores raw pointers in one mutex-guarded table without retaining them, so an entry can outlive
 * its object until remove().
 */
#include "common/Memoizer.h"

#include <mutex>
#include <unordered_map>

namespace voze
{

namespace
{
std::mutex memoMutex;
std::unordered_map<void *, void *> &objectMap()
{
	// Built on first use, so static initialisers elsewhere can already call in.
	static std::unordered_map<void *, void *> map;
	return map;
}
} // anonymous namespace

void Memoizer::add(void *key, void *val)
{
	std::lock_guard<std::mutex> lock(memoMutex);
	// A repeated key replaces its old value.
	objectMap()[key] = val;
}

void Memoizer::remove(void *key)
{
	std::lock_guard<std::mutex> lock(memoMutex);
	objectMap().erase(key);
}

void *Memoizer::find(void *key)
{
	std::lock_guard<std::mutex> lock(memoMutex);
	auto it = objectMap().find(key);
	return it == objectMap().end() ? nullptr : it->second;
}

} // voze
