#pragma once

// Cloud save slots (zcloud_): slots in the player's cloud key-value store.
// Store work runs on the family's serial queue in call order; reads go
// through a cache that sync requests and changes from other devices fill.

#include "services/Platform.h"
#include "services/Request.h"

#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace voze
{
namespace services
{

class Cloud
{
public:
	static Cloud &shared();

	bool initialize();
	void shutdown();
	bool getStatus() const { return available.load(); }

	int createPush(const std::string &key, const std::string &text);
	int createDelete(const std::string &key);
	int createSync(std::vector<std::string> keys, std::vector<std::string> legacyKeys);

	// "" when the key is not cached.
	std::string getCachedFile(const std::string &key);
	// Seconds since 1970 of the last cache refresh; 0 before a start.
	double getLastSync() const { return lastUpdate.load(); }

	// Waits until the queue has run everything posted before (tests, tools).
	void drain();

private:
	Cloud();

	// The store, or null after failing `request` with 9301.
	KeyValueStore *storeFor(Request &request, const char *signature);
	void fail(Request &request, const char *signature, const std::exception &e);
	void storeDidChange();
	void stamp();

	std::unique_ptr<TaskQueue> queue;
	// The store whose external changes are watched; used on the queue only.
	KeyValueStore *watched = nullptr;
	std::atomic<bool> available{false};
	std::atomic<bool> observing{false};
	std::atomic<double> lastUpdate{0.0};

	std::mutex cacheMutex;
	std::unordered_map<std::string, std::string> slots;
};

} // services
} // voze
