// Desktop stand-ins for the advertising service and its consent platform:
// scripted answers ("ads" and "consent" in the configuration), or message
// boxes in interactive mode.

#include "services/Ads.h"
#include "services/Consent.h"
#include "services/linux/Script.h"
#include "services/linux/StandIns.h"

#include <atomic>

namespace voze
{
namespace services
{
namespace desktop
{

namespace
{

// A loaded ad that remembers whether it was presented, so that present can refuse to show it
// twice.
class StandInAd : public LoadedAd
{
public:
	std::atomic<bool> shown{false};
};

class AdStandIn : public AdService
{
public:
	bool hasTrackingPrompt() override
	{
		return !configFlag({"ads", "ios_before_14"}, false);
	}

	void requestTrackingAuthorization(std::function<void(int)> done) override
	{
		if (interactive())
		{
			int b = ask("Tracking", "Allow this game to track your activity across other companies' apps and websites?",
			            {"Ask App Not to Track", "Allow"}, 0);
			// Button 1 is "Allow". The results match the scripted branch below, where 3 is
			// authorized and 2 is denied.
			int status = b == 1 ? 3 : 2;
			Scheduler::shared().after(Delay(), [done, status] { done(status); });
			return;
		}
		Outcome o = tracking.next();
		int status = o.name == "not_determined" ? 0 : o.name == "restricted" ? 1 : o.name == "denied" ? 2 : 3;
		Scheduler::shared().after(o.delay, [done, status] { done(status); });
	}

	void setUnderAgeTags() override { underAge.store(true); }

	void start(std::function<void()> done) override { Scheduler::shared().after(starts.next().delay, std::move(done)); }

	void load(AdFormat format, const std::string &,
	          std::function<void(std::shared_ptr<LoadedAd>, const std::string &)> done) override
	{
		// The two formats have separate scripts, so loading one does not use up outcomes meant for
		// the other.
		Outcome o = (format == AdFormat::INTERSTITIAL ? loadInterstitial : loadRewarded).next();
		// Captures copies, because the callback may run after load has returned. It receives
		// either an ad with an empty message, or null with the reason.
		Scheduler::shared().after(o.delay, [o, done] {
			if (o.name == "fill")
				done(std::make_shared<StandInAd>(), std::string());
			else if (o.name == "no_fill")
				done(nullptr, o.text("message", "Request Error: No ad to show."));
			else if (o.name == "network_error")
				done(nullptr, o.text("message", "The Internet connection appears to be offline."));
			else
				done(nullptr, o.text("message", "Internal error."));
		});
	}

	void present(AdFormat format, std::shared_ptr<LoadedAd> ad, Events events) override
	{
		auto *standIn = dynamic_cast<StandInAd *>(ad.get());
		if (standIn == nullptr || standIn->shown.exchange(true))
		{
			Scheduler::shared().after(Delay(), [events] { events.failedToPresent("The ad has already been shown."); });
			return;
		}
		bool rewarded = format == AdFormat::REWARDED;
		Outcome o;
		if (interactive())
		{
			// The ad covers the game: the box holds the game loop, as the ad does.
			if (rewarded)
				o.name = ask("Rewarded ad", "A rewarded ad plays here. Watch it to the end to earn the reward.",
				             {"Close early", "Watch to the end"}, 0) == 1 ? "rewarded" : "closed_early";
			else
			{
				ask("Interstitial ad", "An interstitial ad plays here.", {"Close"}, 0);
				o.name = "dismissed";
			}
		}
		else
			o = (rewarded ? showRewarded : showInterstitial).next();

		Scheduler::shared().after(o.delay, [o, events] {
			if (o.name == "failed")
				events.failedToPresent(o.text("message", "The ad could not be presented."));
			else if (o.name == "rewarded")
			{
				events.reward();
				events.dismissed();
			}
			else if (o.name == "reward_after_dismiss")
			{
				events.dismissed();
				Delay late;
				late.milliseconds = o.whole("reward_delay_ms", 100);
				auto reward = events.reward;
				Scheduler::shared().after(late, [reward] { reward(); });
			}
			else
				events.dismissed();
		});
	}

private:
	std::atomic<bool> underAge{false};
	// A name added to one of these lists without a test in the methods above takes the last branch
	// there: 3 for tracking, "Internal error." for loading.
	Script tracking = configuredScript({"ads", "tracking"}, {"authorized", "denied", "restricted", "not_determined"},
	                                   "authorized");
	// start reads only the delay of this outcome, so its name has no effect.
	Script starts = configuredScript({"ads", "start"}, {"ready"}, "ready");
	Script loadRewarded = configuredScript({"ads", "load", "rewarded"}, {"fill", "no_fill", "network_error", "error"}, "fill");
	Script loadInterstitial =
		configuredScript({"ads", "load", "interstitial"}, {"fill", "no_fill", "network_error", "error"}, "fill");
	Script showRewarded = configuredScript({"ads", "show", "rewarded"},
	                                       {"rewarded", "reward_after_dismiss", "closed_early", "failed"}, "rewarded");
	Script showInterstitial = configuredScript({"ads", "show", "interstitial"}, {"dismissed", "failed"}, "dismissed");
};

class ConsentStandIn : public ConsentService
{
public:
	int status() override { return current.load(); }

	void update(const DebugSettings *debug, Completion done) override
	{
		int geography = debug ? debug->geography : -1;
		Outcome o = updates.next();
		Scheduler::shared().after(o.delay, [this, o, geography, done] {
			if (o.name == "error")
			{
				done(o.text("message", "The Internet connection appears to be offline."));
				return;
			}
			std::string forced = o.text("status");
			if (!forced.empty() && statusCode(forced) < 0)
			{
				reportConfigProblems("\"consent.update\": \"status\" must be one of unknown, required, not_required, "
				                     "obtained; using the region's\n");
				forced.clear();
			}
			if (!forced.empty())
				current.store(statusCode(forced));
			else if (current.load() != 3)
			{
				bool eea = geography == 1 || (geography != 2 && region() == "eea");
				current.store(eea ? 1 : 2);
			}
			done(std::nullopt);
		});
	}

	void reset() override { current.store(0); }

	void loadAndPresentIfRequired(Completion done) override
	{
		// When no form is required the call succeeds at once and takes no outcome from the forms
		// script.
		if (current.load() != 1)
		{
			Scheduler::shared().after(Delay(), [done] { done(std::nullopt); });
			return;
		}
		Outcome o;
		if (interactive())
		{
			// The result of ask indexes this array, so its order must match the order of the
			// buttons below.
			static const char *const choices[] = {"consent", "do_not_consent", "manage_options"};
			o.name = choices[ask("Consent",
			                     "This game and its partners ask for your consent to use your personal data "
			                     "to show personalised ads.",
			                     {"Consent", "Do not consent", "Manage options"}, -1)];
		}
		else
			o = forms.next();
		// On an error the status stays at 1, so a later call can present the form again.
		Scheduler::shared().after(o.delay, [this, o, done] {
			if (o.name == "error")
			{
				done(o.text("message", "The consent form could not be loaded."));
				return;
			}
			// Whatever the player chose, the choice is made: consent is obtained.
			current.store(3);
			done(std::nullopt);
		});
	}

	void presentPrivacyOptions(Completion done) override
	{
		Outcome o;
		if (interactive())
		{
			ask("Privacy options", "Review the choices you made about your personal data.", {"Confirm choices"}, 0);
			o.name = "ok";
		}
		else
			o = options.next();
		// Reviewing the options does not change the consent status, whatever the outcome.
		Scheduler::shared().after(o.delay, [o, done] {
			if (o.name == "error")
				done(o.text("message", "The privacy options form could not be presented."));
			else
				done(std::nullopt);
		});
	}

private:
	static int statusCode(const std::string &name)
	{
		return name == "unknown" ? 0 : name == "required" ? 1 : name == "not_required" ? 2 : name == "obtained" ? 3 : -1;
	}

	static std::string region()
	{
		return configChoice({"consent", "region"}, {"eea", "not_eea"}, "eea");
	}

	std::atomic<int> current{0};
	Script updates = configuredScript({"consent", "update"}, {"ok", "error"}, "ok");
	Script forms = configuredScript({"consent", "form"}, {"consent", "do_not_consent", "manage_options", "error"}, "consent");
	Script options = configuredScript({"consent", "options"}, {"ok", "error"}, "ok");
};

} // anonymous namespace

std::unique_ptr<AdService> newAdStandIn()
{
	return std::unique_ptr<AdService>(new AdStandIn());
}

std::unique_ptr<ConsentService> newConsentStandIn()
{
	return std::unique_ptr<ConsentService>(new ConsentStandIn());
}

} // desktop
} // services
} // voze
