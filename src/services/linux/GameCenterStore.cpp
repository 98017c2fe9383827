/*
 * Keeps achievements and scores in two SQLite tables, over one connection that lives as long as
 * the object. Writes bind their values to a single statement and step it once; reads step through
 * the rows and copy each into a struct. An achievement has one row per player and id that later
 * reports update, while each reported score adds a row. For reads and resets an empty player name
 * means all players.
 */
#include "services/linux/GameCenterStore.h"

#include "common/Exception.h"
#include "services/Platform.h"
#include "services/linux/SqliteFile.h"

#include <sqlite3.h>

namespace voze
{
namespace services
{
namespace desktop
{

namespace
{

// The first argument is left out of the message, which carries the store's name and the error
// text.
std::string failure(const char *, const char *message)
{
	return std::string("Game Center store: ") + message;
}

// Every statement names the database it runs on.
struct Query : SqliteQuery
{
	Query(sqlite3 *db, const char *sql)
		: SqliteQuery(db, sql, failure)
	{
	}
};

} // anonymous namespace

GameCenterStore::GameCenterStore(const std::string &path)
{
	// The game and the tool may both have it open.
	db = openSqliteFile(path, "the Game Center store", [&](sqlite3 *opened) {
		// exec works on the member, which openSqliteFile's result has not reached yet while this
		// callback runs, so it must be set first.
		db = opened;
		// WAL lets one process read while another writes; FULL syncs the log at each commit.
		exec("PRAGMA journal_mode=WAL");
		exec("PRAGMA synchronous=FULL");
		// The primary key is what the ON CONFLICT clause of reportAchievement relies on.
		exec("CREATE TABLE IF NOT EXISTS achievements (player TEXT NOT NULL, id TEXT NOT NULL, "
		     "percent REAL NOT NULL, banner INTEGER NOT NULL, updated REAL NOT NULL, PRIMARY KEY (player, id))");
		exec("CREATE TABLE IF NOT EXISTS scores (player TEXT NOT NULL, leaderboard TEXT NOT NULL, "
		     "value INTEGER NOT NULL, context INTEGER NOT NULL, submitted REAL NOT NULL)");
	});
}

GameCenterStore::~GameCenterStore()
{
	sqlite3_close(db);
}

void GameCenterStore::exec(const char *sql)
{
	SqliteQuery::exec(db, sql, failure);
}

void GameCenterStore::reportAchievement(const std::string &player, const std::string &id, double percent, bool showsBanner)
{
	// With 60 stored, a report of 40 leaves 60 but still replaces the banner flag and the time.
	// The update keeps the rowid, so the achievement keeps its place in the listing.
	Query(db, "INSERT INTO achievements(player, id, percent, banner, updated) VALUES (?1, ?2, ?3, ?4, ?5) "
	          "ON CONFLICT(player, id) DO UPDATE SET percent = max(percent, excluded.percent), "
	          "banner = excluded.banner, updated = excluded.updated")
		.text(1, player)
		.text(2, id)
		.real(3, percent)
		.integer(4, showsBanner ? 1 : 0)
		.real(5, unixTime())
		.step();
}

void GameCenterStore::resetAchievements(const std::string &player)
{
	if (player.empty())
		exec("DELETE FROM achievements");
	else
		Query(db, "DELETE FROM achievements WHERE player = ?1").text(1, player).step();
}

void GameCenterStore::reportScore(const std::string &player, const std::string &leaderboard, int64_t value, uint64_t context)
{
	// SQLite integers are signed, so a context above the int64_t range is stored as a negative
	// number: 2^64 - 1 becomes -1, and scores() casts it back.
	Query(db, "INSERT INTO scores(player, leaderboard, value, context, submitted) VALUES (?1, ?2, ?3, ?4, ?5)")
		.text(1, player)
		.text(2, leaderboard)
		.integer(3, value)
		.integer(4, (int64_t) context)
		.real(5, unixTime())
		.step();
}

void GameCenterStore::resetScores(const std::string &player)
{
	if (player.empty())
		exec("DELETE FROM scores");
	else
		Query(db, "DELETE FROM scores WHERE player = ?1").text(1, player).step();
}

std::vector<GameCenterStore::Achievement> GameCenterStore::achievements(const std::string &player)
{
	std::vector<Achievement> out;
	// ?1 appears twice but is bound once; when it is empty, the first condition holds for all
	// rows.
	Query q(db, "SELECT player, id, percent, banner, updated FROM achievements "
	            "WHERE ?1 = '' OR player = ?1 ORDER BY rowid");
	q.text(1, player);
	// The columns are selected in the order of the struct's fields, which the brace initialization
	// depends on; change both together.
	while (q.step())
		out.push_back(Achievement{q.columnText(0), q.columnText(1), q.columnReal(2), q.columnInt(3) != 0, q.columnReal(4)});
	return out;
}

std::vector<GameCenterStore::Score> GameCenterStore::scores(const std::string &player)
{
	std::vector<Score> out;
	Query q(db, "SELECT player, leaderboard, value, context, submitted FROM scores "
	            "WHERE ?1 = '' OR player = ?1 ORDER BY rowid");
	q.text(1, player);
	while (q.step())
		out.push_back(Score{q.columnText(0), q.columnText(1), q.columnInt(2), (uint64_t) q.columnInt(3), q.columnReal(4)});
	return out;
}

} // desktop
} // services
} // voze
