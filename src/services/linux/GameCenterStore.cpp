#include "services/linux/GameCenterStore.h"

#include "common/Exception.h"
#include "services/linux/SqliteFile.h"

#include <sqlite3.h>
#include <sys/time.h>

namespace voze
{
namespace services
{
namespace desktop
{

namespace
{

double unixNow()
{
	struct timeval tv;
	gettimeofday(&tv, nullptr);
	return (double) tv.tv_sec + tv.tv_usec / 1e6;
}

// One prepared statement; failures throw with the database's message.
class Query
{
public:
	Query(sqlite3 *db, const char *sql)
		: db(db)
	{
		if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
			fail();
	}
	~Query() { sqlite3_finalize(stmt); }

	Query &text(int i, const std::string &v)
	{
		sqlite3_bind_text(stmt, i, v.data(), (int) v.size(), SQLITE_TRANSIENT);
		return *this;
	}
	Query &real(int i, double v)
	{
		sqlite3_bind_double(stmt, i, v);
		return *this;
	}
	Query &integer(int i, int64_t v)
	{
		sqlite3_bind_int64(stmt, i, v);
		return *this;
	}
	bool step()
	{
		// Waits out another process only before the first row.
		int rc = started ? sqlite3_step(stmt) : stepWaiting(stmt);
		started = true;
		if (rc == SQLITE_ROW)
			return true;
		if (rc != SQLITE_DONE)
			fail();
		return false;
	}
	std::string columnText(int i)
	{
		const unsigned char *t = sqlite3_column_text(stmt, i);
		return t ? std::string((const char *) t, (size_t) sqlite3_column_bytes(stmt, i)) : std::string();
	}
	double columnReal(int i) { return sqlite3_column_double(stmt, i); }
	int64_t columnInt(int i) { return sqlite3_column_int64(stmt, i); }

private:
	[[noreturn]] void fail() { throw Exception("Game Center store: %s", sqlite3_errmsg(db)); }
	sqlite3 *db;
	sqlite3_stmt *stmt = nullptr;
	bool started = false;
};

} // anonymous namespace

GameCenterStore::GameCenterStore(const std::string &path)
{
	// The game and the tool may both have it open.
	db = openSqliteFile(path, "the Game Center store", [&](sqlite3 *opened) {
		db = opened;
		exec("PRAGMA journal_mode=WAL");
		exec("PRAGMA synchronous=FULL");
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
	std::string message;
	if (!execWaiting(db, sql, message))
		throw Exception("Game Center store: %s", message.c_str());
}

void GameCenterStore::reportAchievement(const std::string &player, const std::string &id, double percent, bool showsBanner)
{
	Query(db, "INSERT INTO achievements(player, id, percent, banner, updated) VALUES (?1, ?2, ?3, ?4, ?5) "
	          "ON CONFLICT(player, id) DO UPDATE SET percent = max(percent, excluded.percent), "
	          "banner = excluded.banner, updated = excluded.updated")
		.text(1, player)
		.text(2, id)
		.real(3, percent)
		.integer(4, showsBanner ? 1 : 0)
		.real(5, unixNow())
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
	Query(db, "INSERT INTO scores(player, leaderboard, value, context, submitted) VALUES (?1, ?2, ?3, ?4, ?5)")
		.text(1, player)
		.text(2, leaderboard)
		.integer(3, value)
		.integer(4, (int64_t) context)
		.real(5, unixNow())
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
	Query q(db, "SELECT player, id, percent, banner, updated FROM achievements "
	            "WHERE ?1 = '' OR player = ?1 ORDER BY rowid");
	q.text(1, player);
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
