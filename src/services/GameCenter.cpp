/*
 * Turns the game's flat gkw_ calls into GameKit calls through one shared object, which also caches
 * the ids of the last achievement load. Exported functions with work to do run it inside guarded,
 * so an exception ends there as a fixed return value. Loading achievements is the one call with a
 * tracked request: the game creates it, polls its status, and reads the cached list once it is
 * done. Unlocks, resets and scores are handed to GameKit, and their completions only write a log
 * line on failure. The mutex guards the cache, which a completion may fill while the game reads
 * it.
 */
#include "services/GameCenter.h"

#include "common/config.h"
#include "services/Forward.h"

namespace voze
{
namespace services
{

static const char *const SIG_UNLOCK = "-[GameCenterW submitAchievement:percentComplete:completionBanner:]";
static const char *const SIG_UNLOCK_BLOCK = "-[GameCenterW submitAchievement:percentComplete:completionBanner:]_block_invoke";
static const char *const SIG_RESET_BLOCK = "-[GameCenterW resetAchievements]_block_invoke";
static const char *const SIG_LOAD_BLOCK = "-[GameCenterW asyncLoadAchievements]_block_invoke";
static const char *const SIG_SCORE_BLOCK = "-[GameCenterW submitScore:forLeaderboard:]_block_invoke";

GameCenter &GameCenter::shared()
{
	// Held by pointer and never deleted, so the object pointer captured by a load completion stays
	// valid even while the process exits.
	static GameCenter *instance = new GameCenter();
	return *instance;
}

bool GameCenter::initialize()
{
	platform().log().write("@gkw_initialize");
	authenticateLocalUser();
	return true;
}

void GameCenter::authenticateLocalUser()
{
	GameKitService &gameKit = platform().gameKit();
	// A player already signed in needs no handler, so a repeated initialization sets one only
	// while sign-in is missing.
	if (gameKit.isAuthenticated())
		return;
	gameKit.setAuthenticateHandler([](GameKitService::Screen screen, const std::optional<std::string> &) {
		// Only the sign-in screen matters here; an error is not reported.
		if (screen)
			screen();
	});
}

bool GameCenter::getStatus()
{
	return platform().gameKit().isAuthenticated();
}

bool GameCenter::unlock(const std::string &id)
{
	GameKitService &gameKit = platform().gameKit();
	if (!gameKit.isValidAchievement(id))
	{
		// A rejected id is only logged. The result is true here too: it says the call was taken,
		// not that the achievement was unlocked.
		logLine(SIG_UNLOCK, format("invalid achievement id %s", id.c_str()));
		return true;
	}
	gameKit.reportAchievement(id, 100.0, false, [](const std::optional<std::string> &error) {
		if (error)
			logLine(SIG_UNLOCK_BLOCK, "Error submitting achievements: " + *error);
	});
	return true;
}

bool GameCenter::resetAll()
{
	platform().gameKit().resetAchievements([](const std::optional<std::string> &error) {
		if (error)
			logLine(SIG_RESET_BLOCK, "Error resetting achievements: " + *error);
	});
	return true;
}

int GameCenter::createAchievementSync()
{
	{
		std::lock_guard<std::mutex> lock(mutex);
		// Emptied before the load starts, so a failed load leaves an empty list and not the ids of
		// an earlier one.
		cachedAchievements = std::string();
	}
	RequestPtr request = RequestManager::shared().create(REQUEST_GAMECENTER_ACH_SYNC);
	platform().gameKit().loadAchievements(
		[this, request](const std::vector<std::string> &ids, const std::optional<std::string> &error) {
			if (error)
			{
				std::string message = "Error loading achievements: " + *error;
				logLine(SIG_LOAD_BLOCK, message);
				request->setError(ERROR_ACHIEVEMENTS, message);
				return;
			}
			// A comma follows each id, the last one too: ids a and b give "a,b,", and no ids give
			// an empty text.
			std::string text;
			for (const std::string &id : ids)
				text += id + ",";
			{
				std::lock_guard<std::mutex> lock(mutex);
				cachedAchievements = text;
			}
			// Stored before done: a poll that reads 0 finds the list.
			request->setDone();
		});
	return request->getId();
}

std::string GameCenter::getCached()
{
	std::lock_guard<std::mutex> lock(mutex);
	// Empty text can mean no sync yet, a load still running, a failed load or no achievements; the
	// request's status tells the last three apart.
	return cachedAchievements.value_or("");
}

void GameCenter::showAchievements()
{
	platform().gameKit().showGameCenter(1, std::string());
}

void GameCenter::submitScore(const std::string &leaderboard, int score)
{
	platform().gameKit().reportScore(leaderboard, (int64_t) score, 0,
	                                 [score, leaderboard](const std::optional<std::string> &error) {
		                                 if (error)
			                                 logLine(SIG_SCORE_BLOCK, format("Error submitting score of %i to %s", score,
			                                                                 leaderboard.c_str()));
	                                 });
}

void GameCenter::showLeaderboard(const std::string &leaderboard)
{
	platform().gameKit().showGameCenter(0, leaderboard);
}

} // services
} // voze

using namespace voze::services;

VOZE_EXPORT bool gkw_initialize(void)
{
	return guarded("_Bool gkw_initialize()", true, [] { return GameCenter::shared().initialize(); });
}

// Nothing to stop: sign-in belongs to the system.
VOZE_EXPORT void gkw_shutdown(void) {}

VOZE_EXPORT bool gkw_get_status(void)
{
	return guarded("_Bool gkw_get_status()", false, [] { return GameCenter::shared().getStatus(); });
}

VOZE_EXPORT bool gkw_ach_unlock(const char *id)
{
	// Null must be caught before the conversion to std::string, which does not accept it. It gives
	// true, as does the guarded fallback, so the game never gets false from this function.
	if (id == nullptr)
		return true;
	return guarded("_Bool gkw_ach_unlock(const char *)", true, [&] { return GameCenter::shared().unlock(id); });
}

VOZE_EXPORT bool gkw_ach_reset_all(void)
{
	return guarded("_Bool gkw_ach_reset_all()", true, [] { return GameCenter::shared().resetAll(); });
}

VOZE_EXPORT int gkw_create_request_ach_sync(void)
{
	return guarded("int gkw_create_request_ach_sync()", -1, [] { return GameCenter::shared().createAchievementSync(); });
}

VOZE_EXPORT const char *gkw_ach_get_cached(void)
{
	// Returned text stays valid until the next call on this thread.
	static thread_local std::string text;
	return guarded("const char *gkw_ach_get_cached()", (const char *) "", [&] {
		text = GameCenter::shared().getCached();
		return text.c_str();
	});
}

VOZE_EXPORT void gkw_ach_show(void)
{
	// guarded has to return a value, so void functions pass it a 0 that nobody reads.
	guarded("void gkw_ach_show()", 0, [] {
		GameCenter::shared().showAchievements();
		return 0;
	});
}

VOZE_EXPORT void gkw_lb_submit_score(const char *leaderboard, int score)
{
	if (leaderboard == nullptr)
		return;
	guarded("void gkw_lb_submit_score(const char *, int)", 0, [&] {
		GameCenter::shared().submitScore(leaderboard, score);
		return 0;
	});
}

VOZE_EXPORT void gkw_lb_show_board(const char *leaderboard)
{
	if (leaderboard == nullptr)
		return;
	guarded("void gkw_lb_show_board(const char *)", 0, [&] {
		GameCenter::shared().showLeaderboard(leaderboard);
		return 0;
	});
}

VOZE_EXPORT int gkw_get_request_status(int id)
{
	return forwardStatus("int gkw_get_request_status(int)", id);
}

VOZE_EXPORT void gkw_delete_request(int id)
{
	forwardDelete("void gkw_delete_request(int)", id);
}
