/*
 * Keeps cloud save slots behind the exported zcloud_ functions. A create call makes a request,
 * posts its store work to the queue and returns the request's id at once; the game then polls that
 * id and reads text through zcloud_get_cached_file. Queue tasks and the periodic poll share the
 * store, while the slots map, guarded by cacheMutex, passes text from them to the calling threads.
 * A task that succeeds ends with decPending, one that fails with setError.
 */
#include "services/Cloud.h"

#include "common/config.h"

#include <cstdlib>
#include <future>

namespace voze
{
namespace services
{

static const char *const SIG_INITIALIZE = "_Bool zcloud_initialize()";
static const char *const SIG_PUSH_BLOCK = "int zcloud_create_request_push_slot(const char *, int, const char *, _Bool)_block_invoke";
static const char *const SIG_DELETE_BLOCK = "int zcloud_create_request_delete_file(const char *)_block_invoke";
static const char *const SIG_SYNC_BLOCK = "int zcloud_create_request_sync_slots(const char *, const char *)_block_invoke";
static const char *const SIG_CHANGE = "-[ZCloud storeDidChange:]_block_invoke";

static const char *const NO_STORE = "could not get default store";
static const char *const SYNC_FAILED = "error syncrhonizing store";

// The device's "distant past" (0001-01-01 00:00:00 UTC) in seconds since 1970.
static const double DISTANT_PAST = -62135596800.0;

// Made once and left allocated for the life of the process, so no destructor runs at exit while
// queue work may still use the object.
Cloud &Cloud::shared()
{
	static Cloud *instance = new Cloud();
	return *instance;
}

Cloud::Cloud()
	: queue(platform().newSerialQueue("zcloud"))
{
}

// Posts a marker and waits for it. Calling this from a queue task would hang, as the marker could
// not run until that task returned.
void Cloud::drain()
{
	std::promise<void> done;
	queue->post([&] { done.set_value(); });
	done.get_future().wait();
}

void Cloud::stamp()
{
	lastUpdate.store(unixTime());
}

// Blocks until the store's start has run on the queue, so it must not be called from a queue task.
// A repeat call starts the store again, but observing lets the poll be installed only once.
bool Cloud::initialize()
{
	captureGameIdentity();
	CloudService &cloud = platform().cloud();
	if (!cloud.hasIdentity())
	{
		logLine(SIG_INITIALIZE, "could not get iCloud ubiquity token. zcloud could not be initialized.");
		available.store(false);
		return false;
	}

	// Changes from other devices are looked for on the family's queue, so they
	// are ordered with the game's own requests.
	if (!observing.exchange(true))
		queue->setPeriodicTask(cloud.changePollMilliseconds(), [this] {
			// Only a store that is already open is watched: a store that cannot
			// be opened is reported by the requests, not every poll.
			try
			{
				if (watched && watched->changedExternally())
					storeDidChange();
			}
			catch (const std::exception &e)
			{
				logLine(SIG_CHANGE, e.what());
			}
		});

	// The store belongs to the queue's thread: the start runs there too.
	std::promise<bool> result;
	// result is captured by reference, which holds because the caller waits for it below. Each way
	// out must set it exactly once: without a value the wait would not end, and a second one
	// throws.
	queue->post([&] {
		KeyValueStore *store = platform().cloud().defaultStore();
		watched = store;
		try
		{
			if (store == nullptr || !store->synchronize())
			{
				logLine(SIG_INITIALIZE, SYNC_FAILED);
				result.set_value(false);
				return;
			}
			store->setString(format("%ld", random()), "random");
			store->synchronize();
		}
		catch (const std::exception &e)
		{
			// The start's own entry is not worth failing the start for.
			logLine(SIG_INITIALIZE, e.what());
		}
		result.set_value(true);
	});
	bool ok = result.get_future().get();
	available.store(ok);
	// The sync time becomes one long before any refresh, which callers can tell from the 0 they
	// see before a start. A failed start leaves it unchanged.
	if (ok)
		lastUpdate.store(DISTANT_PAST);
	return ok;
}

// Only clears the status flag. The queue, the poll and the cache stay as they are, and requests
// made later still run.
void Cloud::shutdown()
{
	available.store(false);
}

// Called on the queue. After null the request already has its error, so callers return without
// decPending. Once observing is set, the store is also handed to the poll, which covers one that
// could not be opened at the start.
KeyValueStore *Cloud::storeFor(Request &request, const char *signature)
{
	KeyValueStore *store = platform().cloud().defaultStore();
	if (store == nullptr)
	{
		logLine(signature, NO_STORE);
		request.setError(ERROR_CLOUD_STORE, NO_STORE);
	}
	else if (observing.load())
		watched = store;
	return store;
}

void Cloud::fail(Request &request, const char *signature, const std::exception &e)
{
	// A change that did not reach the store must not read as saved.
	std::string message = std::string("store operation failed: ") + e.what();
	logLine(signature, message);
	request.setError(ERROR_CLOUD_STORE, message);
}

// The task holds copies of key and text, since the caller's strings may be gone when it runs. The
// cache is left alone: new text shows in getCachedFile after a sync or a detected outside change.
int Cloud::createPush(const std::string &key, const std::string &text)
{
	captureGameIdentity();
	RequestPtr request = RequestManager::shared().create(REQUEST_CLOUD_WRITE);
	queue->post([this, request, key, text] {
		KeyValueStore *store = storeFor(*request, SIG_PUSH_BLOCK);
		if (store == nullptr)
			return;
		try
		{
			store->setString(key, text);
			if (!store->synchronize())
				logLine(SIG_PUSH_BLOCK, SYNC_FAILED);
		}
		catch (const std::exception &e)
		{
			fail(*request, SIG_PUSH_BLOCK, e);
			return;
		}
		request->decPending();
	});
	return request->getId();
}

int Cloud::createDelete(const std::string &key)
{
	captureGameIdentity();
	RequestPtr request = RequestManager::shared().create(REQUEST_CLOUD_WRITE);
	queue->post([this, request, key] {
		KeyValueStore *store = storeFor(*request, SIG_DELETE_BLOCK);
		if (store == nullptr)
			return;
		try
		{
			store->remove(key);
			if (!store->synchronize())
				logLine(SIG_DELETE_BLOCK, SYNC_FAILED);
		}
		catch (const std::exception &e)
		{
			fail(*request, SIG_DELETE_BLOCK, e);
			return;
		}
		{
			// The cached text goes only after the store calls ran without an exception, and before
			// decPending, so a finished delete no longer leaves the slot readable.
			std::lock_guard<std::mutex> lock(cacheMutex);
			slots.erase(key);
		}
		request->decPending();
	});
	return request->getId();
}

int Cloud::createSync(std::vector<std::string> keys, std::vector<std::string> legacyKeys)
{
	captureGameIdentity();
	RequestPtr request = RequestManager::shared().create(REQUEST_CLOUD_SYNC);
	queue->post([this, request, keys = std::move(keys), legacyKeys = std::move(legacyKeys)] {
		KeyValueStore *store = storeFor(*request, SIG_SYNC_BLOCK);
		if (store == nullptr)
			return;

		// Read everything first, then update the cache in one pass under its
		// lock, so the main thread never waits on the store.
		struct Update
		{
			// Points into the key lists the task owns, which stay unchanged until it ends.
			const std::string *key;
			bool present;
			bool skip;
			std::string text;
		};
		std::vector<Update> updates;
		try
		{
			for (const std::string &key : keys)
			{
				auto text = store->stringForKey(key);
				updates.push_back(Update{&key, (bool) text, false, text ? *text : std::string()});
			}
			// Added behind the plain keys, so for a key in both lists the legacy result is applied
			// last.
			for (const std::string &key : legacyKeys)
			{
				std::optional<std::string> xml = store->objectXmlForKey(key);
				Update u{&key, (bool) xml, false, std::string()};
				if (xml)
				{
					u.text = std::move(*xml);
					// Empty text leaves whatever is cached, whereas a missing object erases the
					// entry.
					if (u.text.empty())
					{
						logLine(SIG_SYNC_BLOCK, "error serializing legacy save to xml. ignoring...");
						u.skip = true;
					}
				}
				updates.push_back(std::move(u));
			}
		}
		catch (const std::exception &e)
		{
			fail(*request, SIG_SYNC_BLOCK, e);
			return;
		}

		{
			std::lock_guard<std::mutex> lock(cacheMutex);
			for (Update &u : updates)
			{
				stamp();
				if (u.skip)
					continue;
				if (u.present)
					slots[*u.key] = std::move(u.text);
				else
					slots.erase(*u.key);
			}
		}
		request->decPending();
	});
	return request->getId();
}

// Runs on the queue from the poll, which catches what it throws. The entries are read before the
// lock is taken, so getCachedFile does not wait on the store.
void Cloud::storeDidChange()
{
	KeyValueStore *store = platform().cloud().defaultStore();
	if (store == nullptr)
		return;
	store->synchronize();
	std::vector<StoreEntry> entries = store->dictionaryRepresentation();
	std::lock_guard<std::mutex> lock(cacheMutex);
	for (StoreEntry &entry : entries)
	{
		stamp();
		if (entry.string)
			slots[entry.key] = std::move(*entry.string);
		else
			slots.erase(entry.key);
	}
}

std::string Cloud::getCachedFile(const std::string &key)
{
	std::lock_guard<std::mutex> lock(cacheMutex);
	auto it = slots.find(key);
	return it == slots.end() ? std::string() : it->second;
}

} // services
} // voze

using namespace voze::services;

VOZE_EXPORT bool zcloud_initialize(void)
{
	return guarded(SIG_INITIALIZE, false, [] { return Cloud::shared().initialize(); });
}

VOZE_EXPORT void zcloud_shutdown(void)
{
	guarded("void zcloud_shutdown()", 0, [] {
		Cloud::shared().shutdown();
		return 0;
	});
}

VOZE_EXPORT bool zcloud_get_status(void)
{
	return guarded("_Bool zcloud_get_status()", false, [] { return Cloud::shared().getStatus(); });
}

// Sign-in is the device's business; these exist for games that call them.
VOZE_EXPORT void zcloud_do_signin(void) {}
VOZE_EXPORT void zcloud_do_signout(void) {}

// The int and bool are accepted but not used. Null is refused up front because building a
// std::string from it is undefined; -1 stands for no request.
VOZE_EXPORT int zcloud_create_request_push_slot(const char *key, int, const char *text, bool)
{
	if (key == nullptr || text == nullptr)
		return -1;
	return guarded("int zcloud_create_request_push_slot(const char *, int, const char *, _Bool)", -1,
	               [&] { return Cloud::shared().createPush(key, text); });
}

VOZE_EXPORT int zcloud_create_request_delete_file(const char *key)
{
	if (key == nullptr)
		return -1;
	return guarded("int zcloud_create_request_delete_file(const char *)", -1,
	               [&] { return Cloud::shared().createDelete(key); });
}

VOZE_EXPORT int zcloud_create_request_sync_slots(const char *keys, const char *legacyKeys)
{
	if (keys == nullptr || legacyKeys == nullptr)
		return -1;
	return guarded("int zcloud_create_request_sync_slots(const char *, const char *)", -1,
	               [&] { return Cloud::shared().createSync(splitList(keys), splitList(legacyKeys)); });
}

VOZE_EXPORT const char *zcloud_get_cached_file(const char *key)
{
	// Returned text stays valid until the next call on this thread.
	static thread_local std::string text;
	text.clear();
	if (key == nullptr)
		return "";
	return guarded("const char *zcloud_get_cached_file(const char *)", "", [&] {
		text = Cloud::shared().getCachedFile(key);
		return text.c_str();
	});
}

VOZE_EXPORT double zcloud_get_last_sync(void)
{
	return guarded("double zcloud_get_last_sync()", 0.0, [] { return Cloud::shared().getLastSync(); });
}

VOZE_EXPORT int zcloud_get_request_status(int id)
{
	return guarded("int zcloud_get_request_status(int)", -1, [&] { return RequestManager::shared().getStatus(id); });
}

// Does not cancel the work: a task already posted holds its own RequestPtr and still carries out
// its store calls.
VOZE_EXPORT void zcloud_delete_request(int id)
{
	guarded("void zcloud_delete_request(int)", 0, [&] {
		RequestManager::shared().remove(id);
		return 0;
	});
}
