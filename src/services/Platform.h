#pragma once

// What the service families ask of the platform: one small interface per
// outside service. The family logic is written once against these; each
// platform supplies its implementations (linux/ holds the desktop stand-ins,
// an iOS build fills the same interfaces with the system frameworks).

#include "services/Text.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace voze
{
namespace services
{

// Where diagnostic lines go (the system log on a device).
class LogSink
{
public:
	virtual ~LogSink() = default;
	virtual void write(const std::string &line) = 0;
};

// Facts about the device and its user.
class DeviceInfo
{
public:
	virtual ~DeviceInfo() = default;
	// The current locale identifier, e.g. "en_US".
	virtual std::string locale() = 0;
	// The hardware model, e.g. "iPhone14,2".
	virtual std::string model() = 0;
	virtual void hideStatusBar() = 0;
};

// The app's stored user defaults.
class UserDefaults
{
public:
	virtual ~UserDefaults() = default;
	// The XML property list (version 1.0) of a dictionary holding, under each
	// of the keys, the dictionary stored there; keys whose value is missing or
	// not a dictionary are left out.
	virtual std::string dictionariesAsXml(const std::vector<std::string> &keys) = 0;
};

// One entry of the whole store: its string, or none when it is not a string.
struct StoreEntry
{
	std::string key;
	std::optional<std::string> string;
};

// The cloud key-value store. Used only on the cloud family's queue. Failures
// of the store itself are thrown as voze::Exception.
class KeyValueStore
{
public:
	virtual ~KeyValueStore() = default;
	// Exchanges changes with the cloud; false when that failed.
	virtual bool synchronize() = 0;
	// Both return once the change is durable.
	virtual void setString(const std::string &key, const std::string &value) = 0;
	virtual void remove(const std::string &key) = 0;
	// The entry when it is a string.
	virtual std::optional<std::string> stringForKey(const std::string &key) = 0;
	// The entry, of any kind, as an XML property list (version 1.0); none when
	// missing, "" when it cannot be written as one.
	virtual std::optional<std::string> objectXmlForKey(const std::string &key) = 0;
	virtual std::vector<StoreEntry> dictionaryRepresentation() = 0;
	// True once after another device changed the store. A platform that
	// delivers a notification instead reports it through the same call.
	virtual bool changedExternally() = 0;
};

// The cloud service: the account and its store.
class CloudService
{
public:
	virtual ~CloudService() = default;
	// Whether the player has a cloud identity (is signed in).
	virtual bool hasIdentity() = 0;
	// The default store, or null when it cannot be had. Called on the cloud
	// family's queue only; the store stays owned by the service.
	virtual KeyValueStore *defaultStore() = 0;
	// How often the family's queue asks the store for external changes.
	virtual int changePollMilliseconds() = 0;
};

struct TransferRequest
{
	std::string url;
	HeaderList headers;
};

struct TransferResult
{
	// 0 when a response arrived, else the device's URL error number
	// (-1001 timed out, -1003 host not found, -1202 untrusted certificate...).
	int error = 0;
	long status = 0;
	HeaderList headers;
	std::string body;
};

// HTTPS GET transfers. The completion runs once, on the transfer's own thread.
class UrlTransfer
{
public:
	virtual ~UrlTransfer() = default;
	virtual void start(TransferRequest request, std::function<void(TransferResult &&)> done) = 0;
};

// A serial background queue: tasks run one after the other, in the order
// they were posted, on one thread that is not the caller's.
class TaskQueue
{
public:
	virtual ~TaskQueue() = default;
	virtual void post(std::function<void()> task) = 0;
	// Runs `task` on the queue every `intervalMs`, between the posted tasks
	// (<= 0 turns it off).
	virtual void setPeriodicTask(int intervalMs, std::function<void()> task) = 0;
};


// In-app purchases (StoreKit on the device): the product catalogue, the
// payment queue and what the player owns. Completions run once, on a service
// thread; the lists are snapshots safe to read from any thread. On the
// device: start adds the transaction observer, requestProducts is a products
// request, purchase adds a payment (its completion comes with the
// transaction's first update), transactions() are the observer's unfinished
// transactions and finish finishes one; the store keeps them, not the game.
struct StoreProduct
{
	std::string id;
	// "consumable", "non_consumable" or "subscription".
	std::string type;
	std::string title;
	std::string description;
	double price = 0.0;
	// The price formatted for the store's locale and currency ("$0.99", "0,99 €").
	std::string priceText;
	// ISO 4217 code ("USD").
	std::string currency;
};

struct StoreTransaction
{
	std::string id;
	std::string productId;
	int quantity = 1;
	// "purchased", "restored", "deferred", "failed" or "revoked".
	std::string state;
	// Seconds since 1970.
	double date = 0.0;
	// Subscriptions: when the period ends (seconds since 1970); 0 for none.
	double expires = 0.0;
	// Restored and revoked transactions: the purchase they stand for.
	std::string originalId;
	// Failed transactions: why.
	std::string error;
	// What the game sends to its own server to check the purchase.
	std::string receipt;
};

struct StoreEntitlement
{
	std::string productId;
	std::string type;
	std::string transactionId;
	double date = 0.0;
	double expires = 0.0;
};

struct PurchaseResult
{
	enum Outcome
	{
		PURCHASED,
		DEFERRED, // waiting for a parent (ask to buy); the answer arrives later as a new transaction
		CANCELLED,
		FAILED,
	};
	Outcome outcome = FAILED;
	// Purchased and deferred: the transaction, already in transactions().
	StoreTransaction transaction;
	// Failed: the store's error number and description.
	int errorCode = 0;
	std::string error;
};

class StoreService
{
public:
	enum FinishResult
	{
		FINISHED,
		ALREADY_FINISHED,
		UNKNOWN,
		STILL_DEFERRED, // a deferred purchase waits for its answer and cannot be finished
	};

	virtual ~StoreService() = default;
	// Starts observing the payment queue, so transactions left unfinished by an
	// earlier run and those arriving without a request are listed. False (with
	// the reason in `why`) when purchases cannot be made here; may be retried.
	virtual bool start(std::string &why) = 0;
	// False when the player may not pay (parental controls and the like).
	virtual bool canMakePayments() = 0;
	virtual void requestProducts(std::vector<std::string> ids,
	                             std::function<void(std::vector<StoreProduct> products, std::vector<std::string> unknown,
	                                                std::optional<std::string> error)> done) = 0;
	virtual void purchase(StoreProduct product, int quantity, std::function<void(PurchaseResult)> done) = 0;
	// Delivers every owned non-consumable and active subscription again as a
	// "restored" transaction; `done` gets an error when the restore failed.
	virtual void restore(std::function<void(std::optional<std::string> error)> done) = 0;
	// The unfinished transactions, oldest first (empty before start).
	virtual std::vector<StoreTransaction> transactions() = 0;
	// Durable when it returns.
	virtual FinishResult finish(const std::string &transactionId) = 0;
	// Owned non-consumables and subscriptions active now.
	virtual std::vector<StoreEntitlement> entitlements() = 0;
};

class AdService;
class ConsentService;
class CrashReporter;
class AnalyticsService;
class RemoteConfigService;
class MessagingService;
class DynamicLinksService;
class GameKitService;
class Application;

// The platform's services, created on first use and alive for the process.
// The interfaces of the later families are declared beside them (Ads.h,
// Consent.h, Firebase.h, GameCenter.h, DeepLink.h).
class Platform
{
public:
	virtual ~Platform() = default;
	virtual LogSink &log() = 0;
	virtual DeviceInfo &device() = 0;
	virtual UserDefaults &defaults() = 0;
	virtual CloudService &cloud() = 0;
	virtual UrlTransfer &transfer() = 0;
	virtual std::unique_ptr<TaskQueue> newSerialQueue(const std::string &name) = 0;

	virtual AdService &ads() = 0;
	virtual ConsentService &consent() = 0;
	virtual CrashReporter &crashReporter() = 0;
	virtual AnalyticsService &analytics() = 0;
	virtual RemoteConfigService &remoteConfig() = 0;
	virtual MessagingService &messaging() = 0;
	virtual DynamicLinksService &dynamicLinks() = 0;
	virtual GameKitService &gameKit() = 0;
	virtual Application &application() = 0;
	virtual StoreService &store() = 0;

	// Runs `task` once, `milliseconds` from now, on a service thread (a
	// dispatch_after on the device).
	virtual void after(int milliseconds, std::function<void()> task) = 0;

	// The game identity the runtime chose (its save identity). A device
	// keeps each app's state apart by itself; the desktop stand-ins keep
	// their state per identity.
	virtual void setGameIdentity(const std::string &identity) {}
};

// The platform's services (made by newPlatform on first use).
Platform &platform();

// Provided by each platform's implementation: its services.
std::unique_ptr<Platform> newPlatform();

// Writes "(time) signature - message" to the platform log, time in seconds
// since 2001-01-01 00:00:00 UTC. The message is escaped (escapeLogText):
// it often carries the game's text.
void logLine(const char *signature, const std::string &message);

// The system clock in seconds since 1970-01-01 00:00:00 UTC, with
// microseconds: the dates of saves, purchases, scores and log lines.
double unixTime();

} // services
} // voze

namespace voze
{
namespace services
{

// The game identity the runtime chose (its save identity); call before the
// first service call that touches stored state.
void setGameIdentity(const std::string &identity);

// Where the runtime's save identity comes from: registered by the program,
// which knows the module that keeps it; returns "" when there is none yet.
typedef std::string (*GameIdentitySource)();
void setGameIdentitySource(GameIdentitySource source);

// Takes the runtime's save identity when it has one (main thread only).
void captureGameIdentity();

} // services
} // voze

namespace voze
{
namespace services
{

// Runs the body of an exported function: nothing thrown inside may cross
// into the game, so a failure is logged under the function's signature and
// the function returns its failure value.
template <typename T, typename Fn>
T guarded(const char *signature, T failure, Fn fn) noexcept
{
	try
	{
		return fn();
	}
	catch (const std::exception &e)
	{
		try { logLine(signature, e.what()); } catch (...) {}
	}
	catch (...)
	{
	}
	return failure;
}

} // services
} // voze
