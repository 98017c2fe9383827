// The ads, consent, zfb_, Game Center and deep-link families under load:
// game threads call them while the stand-ins answer from their own threads
// and links arrive through the socket. Bounded, meant for the
// ThreadSanitizer build (scripts/test --tsan -L services).

#include "services/Ads.h"
#include "services/Consent.h"
#include "services/DeepLink.h"
#include "services/Firebase.h"
#include "services/GameCenter.h"
#include "services/linux/Config.h"
#include "services/linux/LinkSocket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace voze::services;

namespace
{

// Polls until the request leaves pending; its final status.
int settle(int id)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	int status;
	while ((status = RequestManager::shared().getStatus(id)) == STATUS_PENDING &&
	       std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	return status;
}

} // namespace

TEST(ServicesStress, MobileFamiliesUnderLoad)
{
	std::string dir = std::string(getenv("VOZE_TEST_TMP") ? getenv("VOZE_TEST_TMP") : "/tmp") + "/mobile-stress";
	setenv("VOZE_SERVICES_DIR", dir.c_str(), 1);
	const int ROUNDS = 40;

	Ads::shared().setParam("admob_unitid", "unit");
	Ads::shared().initService();
	Consent::shared().initService();
	Firebase::shared().initRemoteConfig();
	Firebase::shared().initAnalytics();
	Firebase::shared().initMessaging();
	GameCenter::shared().initialize();
	DeepLink::shared().initialize();

	std::atomic<bool> failed{false};
	std::vector<std::thread> threads;

	// Ads: cache, show, poll, delete; shows overlap the stand-in's answers.
	threads.emplace_back([&] {
		for (int i = 0; i < ROUNDS; i++)
		{
			const char *format = i % 3 == 0 ? "interstitial" : "rewarded";
			Ads::shared().cache(format);
			auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			while (!Ads::shared().hasAd(format) && std::chrono::steady_clock::now() < deadline)
			{
				Ads::shared().cache(format);
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
			int id = Ads::shared().createShow(format);
			if (id < 0)
				continue;
			int s = settle(id);
			if (s != STATUS_DONE && s != ERROR_AD_REWARDED && s != ERROR_AD_INTERSTITIAL)
				failed.store(true);
			RequestManager::shared().remove(id);
		}
	});

	// Consent refreshes and forms.
	threads.emplace_back([&] {
		for (int i = 0; i < ROUNDS; i++)
		{
			Consent::shared().setTestGeography(i % 2 ? "eea" : "not_eea");
			int id = Consent::shared().createSync();
			if (settle(id) != STATUS_DONE)
				failed.store(true);
			Consent::shared().getStatus();
			int form = Consent::shared().createShowForm();
			if (form > 0 && settle(form) != STATUS_DONE)
				failed.store(true);
			RequestManager::shared().remove(id);
		}
	});

	// Remote config, analytics and the messaging token.
	threads.emplace_back([&] {
		for (int i = 0; i < ROUNDS; i++)
		{
			int id = Firebase::shared().createRemoteConfigSync();
			Firebase::shared().logEvent("stress", "round", std::to_string(i).c_str());
			if (settle(id) != STATUS_DONE)
				failed.store(true);
			Firebase::shared().remoteConfigKeys();
			Firebase::shared().getMessagingToken();
		}
	});

	// Game Center: unlocks and lists against the store.
	threads.emplace_back([&] {
		for (int i = 0; i < ROUNDS; i++)
		{
			GameCenter::shared().unlock("ach." + std::to_string(i % 5));
			GameCenter::shared().submitScore("board", i);
			int id = GameCenter::shared().createAchievementSync();
			GameCenter::shared().getCached();
			int s = settle(id);
			if (s != STATUS_DONE && s != ERROR_ACHIEVEMENTS)
				failed.store(true);
		}
	});

	// Links from another process's point of view, while the game reads them.
	threads.emplace_back([&] {
		std::string path = dir + "/" + desktop::LinkSocket::fileName();
		for (int i = 0; i < 3000 && access(path.c_str(), F_OK) != 0; i++)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		for (int i = 0; i < ROUNDS; i++)
		{
			std::string url = "https://example.com/" + std::to_string(i);
			desktop::LinkMessage m{desktop::LinkMessage::ACTIVITY, ACTIVITY_BROWSING_WEB, url};
			if (!desktop::LinkSocket::send(path, m))
				failed.store(true);
			DeepLink::shared().getLink();
			DeepLink::shared().getEpoch();
		}
	});

	for (auto &t : threads)
		t.join();
	EXPECT_FALSE(failed.load());
	EXPECT_EQ(DeepLink::shared().getLink(), "https://example.com/" + std::to_string(ROUNDS - 1));
	Firebase::shared().drain();
}
