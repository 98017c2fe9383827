/*
 * Tracks asynchronous requests and the map that finds them by integer id. A request starts with a
 * pending count of one; once a completion brings it to zero, getStatus reports the stored error
 * code, where zero means success. The manager's mutex guards the map and the counter, and each
 * request guards its message with a mutex of its own, which the error marks take while holding the
 * manager's. Code that already holds a RequestPtr can update the record without going through the
 * map.
 */
#include "services/Request.h"

#include <climits>

namespace voze
{
namespace services
{

Request::Request(int id, int type, std::string extra)
	: id(id)
	, type(type)
	, extra(std::move(extra))
{
}

// Clears only the pending count. An error code stored earlier stays, so a request that failed
// before this call still reports its failure.
void Request::setDone()
{
	pending.store(0, std::memory_order_release);
}

void Request::decPending()
{
	int value = pending.load(std::memory_order_relaxed);
	// A failed exchange reloads value, so each retry tests the current count. The test stops at
	// zero: with a count of 1, the first call leaves 0 and a second changes nothing.
	while (value > 0 && !pending.compare_exchange_weak(value, value - 1, std::memory_order_acq_rel))
	{
	}
}

void Request::setError(int code, const std::string &message)
{
	{
		std::lock_guard<std::mutex> lock(messageMutex);
		errorMessage = message;
	}
	errorCode.store(code, std::memory_order_release);
	// Pairs with the acquire load in getStatus: a thread that reads this zero also sees the error
	// code stored above.
	pending.store(0, std::memory_order_release);
}

int Request::getStatus() const
{
	if (pending.load(std::memory_order_acquire) > 0)
		return STATUS_PENDING;
	return errorCode.load(std::memory_order_acquire);
}

std::string Request::getErrorMessage() const
{
	std::lock_guard<std::mutex> lock(messageMutex);
	return errorMessage;
}

RequestManager &RequestManager::shared()
{
	// Never destroyed: service threads may still complete requests while
	// the process exits.
	static RequestManager *instance = new RequestManager();
	return *instance;
}

RequestPtr RequestManager::create(int type, const std::string &extra)
{
	std::lock_guard<std::mutex> lock(mutex);
	// Wrap instead of overflowing; a process would need two billion
	// requests to get here.
	if (counter == INT_MAX)
		counter = 0;
	int id = ++counter;
	auto request = std::make_shared<Request>(id, type, extra);
	requests[id] = request;
	return request;
}

int RequestManager::getStatus(int id) const
{
	std::lock_guard<std::mutex> lock(mutex);
	auto it = requests.find(id);
	if (it == requests.end())
		return STATUS_UNKNOWN;
	return it->second->getStatus();
}

void RequestManager::remove(int id)
{
	RequestPtr dropped; // released outside the lock
	// Declared after dropped, so it is destroyed first: the mutex is already free when the last
	// reference may delete the request.
	std::lock_guard<std::mutex> lock(mutex);
	auto it = requests.find(id);
	if (it == requests.end())
		return;
	dropped = std::move(it->second);
	requests.erase(it);
}

RequestPtr RequestManager::find(int id) const
{
	std::lock_guard<std::mutex> lock(mutex);
	auto it = requests.find(id);
	return it == requests.end() ? nullptr : it->second;
}

// Runs both callables with the mutex held. They must not call back into the manager, because
// std::mutex is not recursive.
template <typename Pred, typename Fn>
void RequestManager::forEach(Pred pred, Fn fn)
{
	std::lock_guard<std::mutex> lock(mutex);
	for (auto &entry : requests)
	{
		if (pred(*entry.second))
			fn(*entry.second);
	}
}

void RequestManager::markDoneByType(int type)
{
	forEach([type](const Request &r) { return r.getType() == type; }, [](Request &r) { r.setDone(); });
}

void RequestManager::markErrorByType(int type, int code, const std::string &message)
{
	forEach([type](const Request &r) { return r.getType() == type; },
	        [&](Request &r) { r.setError(code, message); });
}

// Leaves finished requests with the outcome they have, whereas markErrorByType overwrites that
// too.
void RequestManager::markPendingErrorByType(int type, int code, const std::string &message)
{
	forEach([type](const Request &r) { return r.getType() == type && r.getPending() > 0; },
	        [&](Request &r) { r.setError(code, message); });
}

void RequestManager::markDoneByExtra(const std::string &extra)
{
	forEach([&](const Request &r) { return r.getExtra() == extra; }, [](Request &r) { r.setDone(); });
}

void RequestManager::markErrorByExtra(const std::string &extra, int code, const std::string &message)
{
	forEach([&](const Request &r) { return r.getExtra() == extra; },
	        [&](Request &r) { r.setError(code, message); });
}

size_t RequestManager::size() const
{
	std::lock_guard<std::mutex> lock(mutex);
	return requests.size();
}

} // services
} // voze
