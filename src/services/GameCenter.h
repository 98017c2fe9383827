#pragma once

// Game Center (gkw_): the local player's sign-in, achievements and
// leaderboard scores. Only the achievement list is a request; the other calls
// end at once and report failures in the log.

#include "services/Platform.h"
#include "services/Request.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace voze
{
namespace services
{

// GameKit.
class GameKitService
{
public:
	using Completion = std::function<void(const std::optional<std::string> &error)>;
	// A screen the platform asks the game to present (the sign-in screen).
	using Screen = std::function<void()>;

	virtual ~GameKitService() = default;
	virtual bool isAuthenticated() = 0;
	// `handler` gets a screen to present (null for none) and an error.
	virtual void setAuthenticateHandler(std::function<void(Screen screen, const std::optional<std::string> &error)> handler) = 0;
	// False when GameKit makes no achievement of the identifier.
	virtual bool isValidAchievement(const std::string &id) = 0;
	virtual void reportAchievement(const std::string &id, double percent, bool showsBanner, Completion done) = 0;
	virtual void loadAchievements(std::function<void(const std::vector<std::string> &ids, const std::optional<std::string> &error)> done) = 0;
	virtual void resetAchievements(Completion done) = 0;
	virtual void reportScore(const std::string &leaderboard, int64_t value, uint64_t context, Completion done) = 0;
	// The Game Center screens: view state 1 achievements, 0 leaderboards
	// (with the board's identifier and time scope 0, today).
	virtual void showGameCenter(int viewState, const std::string &leaderboard) = 0;
};

class GameCenter
{
public:
	static GameCenter &shared();

	bool initialize();
	bool getStatus();
	bool unlock(const std::string &id);
	bool resetAll();
	int createAchievementSync();
	std::string getCached();
	void showAchievements();
	void submitScore(const std::string &leaderboard, int score);
	void showLeaderboard(const std::string &leaderboard);

private:
	GameCenter() = default;
	void authenticateLocalUser();

	std::mutex mutex;
	std::optional<std::string> cachedAchievements;
};

} // services
} // voze
