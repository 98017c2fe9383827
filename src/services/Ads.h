#pragma once

// Rewarded and interstitial ads (zadmob_): load an ad of a format ahead of
// time, then show it through a request whose outcome says whether the player
// earned the reward.

#include "services/Platform.h"
#include "services/Request.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace voze
{
namespace services
{

enum class AdFormat
{
	REWARDED,
	INTERSTITIAL,
};

// A loaded ad; what it holds is the advertising service's.
class LoadedAd
{
public:
	virtual ~LoadedAd() = default;
};

// The advertising service (AdMob) and the tracking-permission prompt.
class AdService
{
public:
	// What a shown ad reports, on whatever thread the service uses.
	struct Events
	{
		std::function<void()> reward;
		std::function<void(const std::string &error)> failedToPresent;
		std::function<void()> dismissed;
	};

	virtual ~AdService() = default;
	// Whether the system has the tracking-permission prompt (iOS 14 and later).
	virtual bool hasTrackingPrompt() = 0;
	// Asks the player; `done` gets the authorization status (0 not
	// determined, 1 restricted, 2 denied, 3 authorized).
	virtual void requestTrackingAuthorization(std::function<void(int status)> done) = 0;
	// Sets the child-directed and under-age-of-consent tags.
	virtual void setUnderAgeTags() = 0;
	virtual void start(std::function<void()> done) = 0;
	// `done` gets the ad, or null and the error's description.
	virtual void load(AdFormat format, const std::string &unitId,
	                  std::function<void(std::shared_ptr<LoadedAd> ad, const std::string &error)> done) = 0;
	virtual void present(AdFormat format, std::shared_ptr<LoadedAd> ad, Events events) = 0;
};

class Ads
{
public:
	static Ads &shared();

	void setParam(const std::string &key, const std::string &value);
	bool initService();
	void cache(const std::string &formatText);
	bool hasAd(const std::string &formatText);
	int createShow(const std::string &formatText);

	// How long a dismissal waits for a reward the service reports after it
	// before the show reads as closed early.
	static const int REWARD_GRACE_MS = 500;

private:
	Ads() = default;

	static AdFormat formatOf(const std::string &text);
	std::string param(const std::string &key, bool *found = nullptr);
	void startService(const char *doneLine);
	void onReward();
	void onFailed(AdFormat format, const std::shared_ptr<LoadedAd> &ad, const std::string &error);
	void onDismissed(AdFormat format, const std::shared_ptr<LoadedAd> &ad);
	// Drops the held ad of the format when it is `ad`.
	void drop(AdFormat format, const std::shared_ptr<LoadedAd> &ad);

	std::atomic<bool> inited{false};
	std::mutex mutex;
	std::map<std::string, std::string> params;
	std::shared_ptr<LoadedAd> interstitial;
	std::shared_ptr<LoadedAd> rewarded;
	// Counts rewards, so a dismissal can tell whether one came after it.
	std::atomic<unsigned> rewards{0};
	// The rewarded shows made so far that may still be pending (guarded by
	// `mutex`): a dismissal closes those open at that moment, not shows the
	// game starts while it waits for a late reward.
	std::vector<std::weak_ptr<Request>> rewardedShows;
};

} // services
} // voze
