#pragma once

// Asynchronous requests of the services bridge. A family creates a request,
// hands its identifier to the game at once, and completes it later from
// whatever thread its service answers on; the game polls the status once per
// frame and deletes the request when it has read the outcome.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace voze
{
namespace services
{

// Status codes the game reads.
enum : int
{
	STATUS_DONE = 0,
	STATUS_PENDING = 1,
	STATUS_UNKNOWN = -1,
};

// Request type codes, one per family operation.
enum RequestType : int
{
	REQUEST_GAMECENTER_ACH_SYNC = 101,
	REQUEST_HTTPS = 201,
	REQUEST_CLOUD_SYNC = 301,
	REQUEST_CLOUD_WRITE = 302,
	REQUEST_REMOTE_CONFIG_SYNC = 401,
	REQUEST_AD_REWARDED = 701,
	REQUEST_AD_INTERSTITIAL = 702,
	REQUEST_CONSENT_SYNC = 801,
	REQUEST_CONSENT_FORM = 802,
	REQUEST_CONSENT_OPTIONS = 803,
	REQUEST_STORE_PRODUCTS = 901,
	REQUEST_STORE_PURCHASE = 902,
	REQUEST_STORE_RESTORE = 903,
};

// Error codes stored in failed requests.
enum ErrorCode : int
{
	ERROR_ACHIEVEMENTS = 9101,
	ERROR_HTTPS = 9201,
	ERROR_CLOUD_STORE = 9301,
	ERROR_REMOTE_CONFIG = 9401,
	ERROR_AD_REWARDED = 9501,
	ERROR_AD_INTERSTITIAL = 9503,
	ERROR_AD_EARLY_CLOSE = 9702,
	ERROR_CONSENT_SYNC = 9801,
	ERROR_CONSENT_FORM = 9802,
	ERROR_CONSENT_OPTIONS = 9803,
	ERROR_STORE_PRODUCTS = 9901,
	ERROR_STORE_PURCHASE = 9902,
	ERROR_STORE_CANCELLED = 9903,
	ERROR_STORE_RESTORE = 9904,
	ERROR_STORE_NOT_INITIALISED = 9905,
	ERROR_STORE_INVALID_ARGUMENT = 9906,
	ERROR_STORE_UNKNOWN_PRODUCT = 9907,
};

// One request. The outcome fields are written by completions on service
// threads while the main thread polls, so each is atomic, and a failure
// stores its code and message before it clears the pending count: a poll
// that sees the request finished also sees why.
class Request
{
public:
	Request(int id, int type, std::string extra);

	int getId() const { return id; }
	int getType() const { return type; }
	const std::string &getExtra() const { return extra; }

	// Completions.
	void setDone();
	void decPending();
	void setError(int code, const std::string &message);

	// 1 while pending, else the error code (0 when it succeeded).
	int getStatus() const;
	int getPending() const { return pending.load(std::memory_order_acquire); }
	int getErrorCode() const { return errorCode.load(std::memory_order_acquire); }
	std::string getErrorMessage() const;

private:
	const int id;
	const int type;
	// Correlation text of the creating family; fixed at creation.
	const std::string extra;

	std::atomic<int> pending{1};
	std::atomic<int> errorCode{0};
	mutable std::mutex messageMutex;
	std::string errorMessage;
};

using RequestPtr = std::shared_ptr<Request>;

// The one registry of every family's requests. Records are shared with the
// completions that hold them, so a completion arriving after the game deleted
// its request updates a record nobody can see any more instead of freed memory.
class RequestManager
{
public:
	static RequestManager &shared();

	RequestPtr create(int type, const std::string &extra = std::string());
	int getStatus(int id) const;
	void remove(int id);
	// The record itself (null when not registered); for families and tests.
	RequestPtr find(int id) const;

	void markDoneByType(int type);
	void markErrorByType(int type, int code, const std::string &message);
	void markPendingErrorByType(int type, int code, const std::string &message);
	void markDoneByExtra(const std::string &extra);
	void markErrorByExtra(const std::string &extra, int code, const std::string &message);

	size_t size() const;

	// A fresh registry (counter at 0) for tests; families use shared().
	RequestManager() = default;

private:
	template <typename Pred, typename Fn>
	void forEach(Pred pred, Fn fn);

	mutable std::mutex mutex;
	int counter = 0;
	std::unordered_map<int, RequestPtr> requests;
};

} // services
} // voze
