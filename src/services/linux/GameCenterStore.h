#pragma once

// The desktop stand-in's Game Center data: the achievements and scores each
// player reported, in an SQLite database of the state directory, so that they
// persist across runs and `voze-services gamecenter` can read and reset them.

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace voze
{
namespace services
{
namespace desktop
{

class GameCenterStore
{
public:
	struct Achievement
	{
		std::string player;
		std::string id;
		double percent;
		bool showsBanner;
		double updated; // seconds since 1970
	};

	struct Score
	{
		std::string player;
		std::string leaderboard;
		int64_t value;
		uint64_t context;
		double submitted;
	};

	// Opens (creating when missing) the database; throws voze::Exception.
	explicit GameCenterStore(const std::string &path);
	~GameCenterStore();
	GameCenterStore(const GameCenterStore &) = delete;
	GameCenterStore &operator=(const GameCenterStore &) = delete;

	// Progress only grows, as on the service: a lower percentage is ignored.
	void reportAchievement(const std::string &player, const std::string &id, double percent, bool showsBanner);
	void resetAchievements(const std::string &player);
	void reportScore(const std::string &player, const std::string &leaderboard, int64_t value, uint64_t context);
	void resetScores(const std::string &player);

	// Every player's when `player` is empty; in the order they were reported.
	std::vector<Achievement> achievements(const std::string &player);
	std::vector<Score> scores(const std::string &player);

	static std::string fileName() { return "gamecenter.sqlite"; }

private:
	void exec(const char *sql);
	sqlite3 *db = nullptr;
};

} // desktop
} // services
} // voze
