#pragma once

// Universal links (zdeeplink_): web links the system hands to the game
// instead of a browser. The family takes the application's delegate to hear
// of them, keeps the last one that passes the game's filter and the time it
// came, and passes every other delegate call on to the delegate it replaced.

#include "services/Platform.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace voze
{
namespace services
{

// The activity type of a web link handed to the app.
extern const char *const ACTIVITY_BROWSING_WEB;

struct UserActivity
{
	std::string type;
	std::string webpageUrl;
};

// The application-delegate calls the runtime deals with.
class AppDelegate
{
public:
	virtual ~AppDelegate() = default;
	// A link (or another activity) continued in the app; true when taken.
	virtual bool continueUserActivity(const UserActivity &activity) = 0;
	// A URL opened with the app (a custom scheme or a file).
	virtual bool openUrl(const std::string &url) = 0;
};

// The application object: who its delegate is.
class Application
{
public:
	virtual ~Application() = default;
	virtual AppDelegate *delegate() = 0;
	virtual void setDelegate(AppDelegate *delegate) = 0;
};

class DeepLink : public AppDelegate
{
public:
	static DeepLink &shared();

	bool initialize();
	void shutdown() { available.store(false); }
	bool getStatus() const { return available.load(); }
	void setFilter(const std::string &text);
	std::string getLink();
	// Whole seconds since 1970, one more than the last when two links come
	// within a second, so that every taken link changes it; 64 bits wide.
	int64_t getEpoch();
	// Seconds since 1970 with microseconds.
	double getTime();

	bool continueUserActivity(const UserActivity &activity) override;
	bool openUrl(const std::string &url) override;

private:
	DeepLink() = default;

	std::atomic<AppDelegate *> previous{nullptr};
	std::atomic<bool> available{false};
	std::atomic<bool> installed{false};
	std::mutex mutex;
	std::string filter;
	std::string lastLink;
	int64_t lastEpoch = 0;
	double lastTime = 0;
};

} // services
} // voze
