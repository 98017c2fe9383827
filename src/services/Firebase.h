#pragma once

// Analytics, crash reports, remote configuration, push messaging and dynamic
// links (zfb_): five services of one platform behind one shared start. Only
// the remote-config refresh is a request; analytics and crash-log writes run
// on the family's queue so the game's frame never waits for them.

#include "services/Platform.h"
#include "services/Request.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace voze
{
namespace services
{

// The crash reporter (Crashlytics).
class CrashReporter
{
public:
	virtual ~CrashReporter() = default;
	virtual bool collectionEnabled() = 0;
	virtual void setCollectionEnabled(bool enabled) = 0;
	virtual void sendUnsentReports() = 0;
	// A line of the crash log.
	virtual void log(const std::string &line) = 0;
	// Records the crash that ends the process (name and reason of the
	// exception); returns once it is stored.
	virtual void recordCrash(const std::string &name, const std::string &reason) = 0;
};

using EventParameters = std::vector<std::pair<std::string, std::string>>;

class AnalyticsService
{
public:
	virtual ~AnalyticsService() = default;
	virtual void logEvent(const std::string &name, const EventParameters &parameters) = 0;
};

class RemoteConfigService
{
public:
	virtual ~RemoteConfigService() = default;
	virtual void setMinimumFetchInterval(double seconds) = 0;
	// `done` gets the status (0 no fetch yet, 1 success, 2 failure, 3
	// throttled) and, unless it succeeded, the error's description.
	virtual void fetch(std::function<void(int status, const std::string &error)> done) = 0;
	// Makes the fetched values the active ones; `done` runs once they are.
	virtual void activate(std::function<void(const std::optional<std::string> &error)> done) = 0;
	virtual std::vector<std::string> keys() = 0;
	// The active value of the key as text ("" when it has none).
	virtual std::string stringValue(const std::string &key) = 0;
};

// Push messaging and the system's notification registration.
class MessagingService
{
public:
	virtual ~MessagingService() = default;
	// Auto-init on, notification authorization asked, registration for
	// remote notifications; tokens and registration failures arrive later.
	virtual void start(std::function<void(const std::string &token)> onToken,
	                   std::function<void(const std::string &error)> onRegistrationFailed) = 0;
};

class DynamicLinksService
{
public:
	virtual ~DynamicLinksService() = default;
	// The target of the dynamic link a custom-scheme URL carries, if any.
	virtual std::optional<std::string> targetOf(const std::string &url) = 0;
};

class Firebase
{
public:
	static Firebase &shared();

	bool initialize();
	void setParam(const std::string &key, const std::string &value);
	void setCrashCollection(bool enabled);
	bool initAnalytics();
	void logEvent(const std::string &name, const char *parameterName, const char *parameterValue);
	[[noreturn]] void logAndCrash(const std::string &message);
	bool initDynamicLinks();
	bool checkLink(const std::string &url);
	std::string getDeepLink();
	bool initMessaging();
	std::string getMessagingToken();
	bool initRemoteConfig();
	int createRemoteConfigSync();
	// None before initRemoteConfig.
	std::optional<std::string> remoteConfigKeys();
	std::optional<std::string> remoteConfigString(const std::string &key);

	// Waits until the queue has written everything logged before.
	void drain();

	// The minimum fetch interval the debug parameter's value selects:
	// 0 seconds unless it is "false" or "0".
	static bool debugFetchSelected(const std::string &value);
	static const int DEFAULT_FETCH_INTERVAL = 43200;

private:
	Firebase();

	std::unique_ptr<TaskQueue> queue;
	std::mutex initMutex;
	std::atomic<bool> inited{false};
	std::mutex mutex;
	std::map<std::string, std::string> params;
	std::string fcmToken;
	std::optional<std::string> lastDynamicLink;
	std::atomic<RemoteConfigService *> remoteConfig{nullptr};
};

// The token for log lines: a token lets anyone push to the player's device,
// so only its length is shown.
std::string maskSecret(const std::string &secret);

} // services
} // voze
