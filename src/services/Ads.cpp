/*
 * Loads and shows ads through the platform's ad service and reports each show as a Request the
 * game follows by id. The exported C functions turn null strings away and forward to one shared
 * Ads object. The game sets parameters, starts the service, caches an ad and then shows it; until
 * the start callback sets inited, caching does nothing and showing gives -1. Service callbacks may
 * come on other threads, so mutex guards the parameters, held ads and list of rewarded shows,
 * while inited and rewards are atomic.
 */
#include "services/Ads.h"

#include "common/config.h"
#include "services/Forward.h"

namespace voze
{
namespace services
{

// Labels given to logLine and guarded as the source of a message; those with _block_invoke mark
// lines written from a callback.
static const char *const SIG_PARAM = "void zadmob_set_service_param(const char *, const char *)";
static const char *const SIG_INIT = "_Bool zadmob_init_service()";
static const char *const SIG_INIT_BLOCK = "_Bool zadmob_init_service()_block_invoke";
static const char *const SIG_INIT_BLOCK_2 = "_Bool zadmob_init_service()_block_invoke_2";
static const char *const SIG_CACHE = "void zadmob_cache_video_ad(const char *)";
static const char *const SIG_CACHE_BLOCK = "void zadmob_cache_video_ad(const char *)_block_invoke";
static const char *const SIG_SHOW = "int zadmob_create_request_show_video_ad(const char *)";
static const char *const SIG_REWARD = "-[ZAdMob showRewarded]_block_invoke";
static const char *const SIG_FAILED = "-[ZAdMob ad:didFailToPresentFullScreenContentWithError:]";
static const char *const SIG_DISMISSED = "-[ZAdMob adDidDismissFullScreenContent:]";

Ads &Ads::shared()
{
	// Never deleted, so callbacks that captured this stay valid until the process ends.
	static Ads *instance = new Ads();
	return *instance;
}

AdFormat Ads::formatOf(const std::string &text)
{
	// Only the exact text "interstitial" selects that format; anything else, the empty string
	// included, means rewarded.
	return text == "interstitial" ? AdFormat::INTERSTITIAL : AdFormat::REWARDED;
}

// Returns a copy, so no reference into the map outlives the lock. found tells a missing key from
// one stored with an empty value.
std::string Ads::param(const std::string &key, bool *found)
{
	std::lock_guard<std::mutex> lock(mutex);
	auto it = params.find(key);
	if (found)
		*found = it != params.end();
	return it == params.end() ? std::string() : it->second;
}

void Ads::setParam(const std::string &key, const std::string &value)
{
	logLine(SIG_PARAM, format("zadmob_set_service_param:%s with value:%s", key.c_str(), value.c_str()));
	std::lock_guard<std::mutex> lock(mutex);
	params[key] = value;
}

void Ads::startService(const char *doneLine)
{
	// Copied into a string because the callback may run after this method has returned.
	std::string line = doneLine;
	platform().ads().start([this, line] {
		logLine(SIG_INIT_BLOCK_2, line);
		inited.store(true);
	});
}

static const char *trackingLine(int status)
{
	switch (status)
	{
	case 0: return "zadmob_init_service ATT: NotDetermined";
	case 1: return "zadmob_init_service ATT: Restricted";
	case 2: return "zadmob_init_service ATT: Denied";
	case 3: return "zadmob_init_service ATT: Authorized";
	default: return "zadmob_init_service ATT: Unknown";
	}
}

// True means the start was requested, or had already finished; ads become usable only once the
// callback in startService has run.
bool Ads::initService()
{
	if (inited.load())
	{
		logLine(SIG_INIT, "zadmob_init_service, service AdMob already initted. skipping");
		return true;
	}
	AdService &service = platform().ads();
	// Read at this moment, so the parameter has to be set before the service starts. The tags go
	// in ahead of the start, and this path skips the tracking prompt.
	if (param("underage") == "true")
	{
		logLine(SIG_INIT, "zadmob_init_service, setting underage request configuration");
		service.setUnderAgeTags();
		startService("zadmob_init_service, AdMob initialization without ATT complete, underage.");
	}
	else if (service.hasTrackingPrompt())
	{
		// The service starts whatever the player answers.
		service.requestTrackingAuthorization([this](int status) {
			logLine(SIG_INIT_BLOCK, trackingLine(status));
			startService("zadmob_init_service, AdMob initialization with ATT complete");
		});
	}
	else
		startService("zadmob_init_service, AdMob initialization without ATT for ios<14");
	return true;
}

void Ads::cache(const std::string &formatText)
{
	if (!inited.load())
		return;
	bool found = false;
	std::string unitId = param("admob_unitid", &found);
	if (!found)
	{
		logLine(SIG_CACHE, "zadmob_cache_video_ad, missing unitid, cannot cache video");
		return;
	}
	logLine(SIG_CACHE, format("creating ad request of type:%s", formatText.c_str()));
	AdFormat f = formatOf(formatText);
	logLine(SIG_CACHE, f == AdFormat::INTERSTITIAL ? "ZAdMob: cache interstitial Ad" : "ZAdMob: cache rewarded Ad");
	// A failed load leaves an ad already held for the format in place, while a successful one
	// replaces it.
	platform().ads().load(f, unitId, [this, f](std::shared_ptr<LoadedAd> ad, const std::string &error) {
		if (!ad)
		{
			logLine(SIG_CACHE_BLOCK, format(f == AdFormat::INTERSTITIAL ? "Failed to load interstitial ad with error: %s"
			                                                             : "Rewarded ad failed to load with error: %s",
			                                error.c_str()));
			return;
		}
		std::lock_guard<std::mutex> lock(mutex);
		(f == AdFormat::INTERSTITIAL ? interstitial : rewarded) = std::move(ad);
	});
}

bool Ads::hasAd(const std::string &formatText)
{
	if (!inited.load())
		return false;
	std::lock_guard<std::mutex> lock(mutex);
	// An ad stays held while it is on screen, so this remains true until drop releases it.
	return (formatOf(formatText) == AdFormat::INTERSTITIAL ? interstitial : rewarded) != nullptr;
}

int Ads::createShow(const std::string &formatText)
{
	if (!inited.load())
		return -1;
	logLine(SIG_SHOW, format("creating ad request of type:%s", formatText.c_str()));
	AdFormat f = formatOf(formatText);
	// The pointer is copied under the lock and the lock released before presenting: the event
	// handlers take the same non-recursive mutex and would deadlock if the service called them at
	// once.
	std::shared_ptr<LoadedAd> ad;
	{
		std::lock_guard<std::mutex> lock(mutex);
		ad = f == AdFormat::INTERSTITIAL ? interstitial : rewarded;
	}
	if (!ad)
		return -1;
	bool isInterstitial = f == AdFormat::INTERSTITIAL;
	logLine(SIG_SHOW, isInterstitial ? "ZAdMob: show interstitial Ad" : "ZAdMob: show rewared Ad");
	// Created and listed before present, so that even an immediate event finds the request.
	RequestPtr request = RequestManager::shared().create(isInterstitial ? REQUEST_AD_INTERSTITIAL : REQUEST_AD_REWARDED);
	if (!isInterstitial)
	{
		std::lock_guard<std::mutex> lock(mutex);
		rewardedShows.push_back(request);
	}
	AdService::Events events;
	if (!isInterstitial)
		events.reward = [this] { onReward(); };
	// Capturing the ad keeps it alive during the show and lets drop recognise it later.
	events.failedToPresent = [this, f, ad](const std::string &error) { onFailed(f, ad, error); };
	events.dismissed = [this, f, ad] { onDismissed(f, ad); };
	platform().ads().present(f, ad, std::move(events));
	return request->getId();
}

void Ads::drop(AdFormat format, const std::shared_ptr<LoadedAd> &ad)
{
	// Only the ad that was shown: one the game cached while it played stays.
	std::lock_guard<std::mutex> lock(mutex);
	// If ad A was shown and B was cached meanwhile, held is B and stays; if held is still A, it is
	// cleared.
	std::shared_ptr<LoadedAd> &held = format == AdFormat::INTERSTITIAL ? interstitial : rewarded;
	if (held == ad)
		held.reset();
}

void Ads::onReward()
{
	logLine(SIG_REWARD, "ZAdMob: userDidEarnReward");
	// Counted as well as marked done, because the timer in onDismissed detects a late reward by
	// the change in this number.
	rewards.fetch_add(1);
	RequestManager::shared().markDoneByType(REQUEST_AD_REWARDED);
}

void Ads::onFailed(AdFormat f, const std::shared_ptr<LoadedAd> &ad, const std::string &error)
{
	logLine(SIG_FAILED, format("ZAdMob didFailToPresentFullScreenContentWithError: %s", error.c_str()));
	drop(f, ad);
	// Only shows still running fail: a reward already earned and not yet
	// read by the game stays earned.
	if (f == AdFormat::INTERSTITIAL)
		RequestManager::shared().markPendingErrorByType(REQUEST_AD_INTERSTITIAL, ERROR_AD_INTERSTITIAL, error);
	else
		RequestManager::shared().markPendingErrorByType(REQUEST_AD_REWARDED, ERROR_AD_REWARDED, error);
}

void Ads::onDismissed(AdFormat f, const std::shared_ptr<LoadedAd> &ad)
{
	logLine(SIG_DISMISSED, "ZAdMob adDidDismissFullScreenContent");
	drop(f, ad);
	if (f == AdFormat::INTERSTITIAL)
	{
		// The show is over: the request ends here instead of staying pending.
		RequestManager::shared().markDoneByType(REQUEST_AD_INTERSTITIAL);
		return;
	}
	// The shows still pending now are the ones this dismissal ends.
	std::vector<RequestPtr> open;
	{
		// Finished or released requests are left out of keep, so the list does not grow with each
		// show. The strong pointers in open keep the rest alive during the wait.
		std::lock_guard<std::mutex> lock(mutex);
		std::vector<std::weak_ptr<Request>> keep;
		for (auto &weak : rewardedShows)
		{
			RequestPtr r = weak.lock();
			if (r && r->getPending() > 0)
			{
				open.push_back(r);
				keep.push_back(weak);
			}
		}
		rewardedShows.swap(keep);
	}
	if (open.empty())
		return;
	// The service may report the reward just after the dismissal: wait a
	// little for it before calling the show closed early.
	unsigned seen = rewards.load();
	// If seen is 4 and a reward arrives within the 500 ms, the count is 5 and nothing is failed;
	// if it is still 4, the shows in open end as closed early.
	platform().after(REWARD_GRACE_MS, [this, seen, open] {
		if (rewards.load() != seen)
			return;
		for (const RequestPtr &r : open)
		{
			// Checked again because a request may have ended during the wait, and its outcome must
			// not be overwritten.
			if (r->getPending() > 0)
				r->setError(ERROR_AD_EARLY_CLOSE, "Ad early close");
		}
	});
}

} // services
} // voze

using namespace voze::services;

VOZE_EXPORT void zadmob_set_service_param(const char *key, const char *value)
{
	if (key == nullptr || value == nullptr)
		return;
	// The lambda returns a dummy 0 because guarded passes a value through even for functions
	// without a result.
	guarded(SIG_PARAM, 0, [&] {
		Ads::shared().setParam(key, value);
		return 0;
	});
}

VOZE_EXPORT bool zadmob_init_service(void)
{
	return guarded(SIG_INIT, true, [] { return Ads::shared().initService(); });
}

VOZE_EXPORT void zadmob_cache_video_ad(const char *format)
{
	if (format == nullptr)
		return;
	guarded(SIG_CACHE, 0, [&] {
		Ads::shared().cache(format);
		return 0;
	});
}

VOZE_EXPORT bool zadmob_has_video_ad(const char *format)
{
	if (format == nullptr)
		return false;
	return guarded("_Bool zadmob_has_video_ad(const char *)", false, [&] { return Ads::shared().hasAd(format); });
}

// Gives -1 for a null format, a service not yet started or no held ad, so the caller cannot tell
// these apart by the result.
VOZE_EXPORT int zadmob_create_request_show_video_ad(const char *format)
{
	if (format == nullptr)
		return -1;
	return guarded(SIG_SHOW, -1, [&] { return Ads::shared().createShow(format); });
}

// Status and deletion need only the request id, so they go to the shared forwarding helpers
// without touching Ads.
VOZE_EXPORT int zadmob_get_request_status(int id)
{
	return forwardStatus("int zadmob_get_request_status(int)", id);
}

VOZE_EXPORT void zadmob_delete_request(int id)
{
	forwardDelete("void zadmob_delete_request(int)", id);
}
