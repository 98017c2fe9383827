#pragma once

// What the stand-ins' SQLite databases (cloud.sqlite, gamecenter.sqlite,
// store.sqlite) share: files only the player can read, a first start that
// another process may be making at the same moment, waits of at most five
// seconds for a process that holds the database, and the prepared
// statements they are read and written with.

#include <cstdint>
#include <functional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace voze
{
namespace services
{
namespace desktop
{

// How long a statement waits for another process before it fails.
const int SQLITE_WAIT_MS = 5000;

// Opens (creating it with mode 0600 when missing, so that its -wal and -shm
// files get that mode too) the database at `path`, then runs `setup` on it
// while no other process sets up a database of the same folder: two games
// starting together on a fresh state would otherwise meet inside the switch
// to a write-ahead log, which SQLite answers with "database is locked"
// without waiting. `setup` may throw; the database is then closed and the
// exception passed on. Throws voze::Exception with `what` in the message.
sqlite3 *openSqliteFile(const std::string &path, const char *what, const std::function<void(sqlite3 *)> &setup);

// sqlite3_step, trying again while another process holds the database (the
// busy states SQLite does not wait for by itself), for at most
// SQLITE_WAIT_MS. Only for statements that have no effect until they succeed.
int stepWaiting(sqlite3_stmt *stmt);

// Runs one statement to its end with stepWaiting; false with the database's
// message in `error` when it fails.
bool execWaiting(sqlite3 *db, const char *sql, std::string &error);

// The text of the exception a database throws when a statement fails: `step`
// is "prepare", "bind" or "step" (null for a whole statement run by
// SqliteQuery::exec), `message` SQLite's. Each database words its own.
using SqliteFailure = std::string (*)(const char *step, const char *message);

// One prepared statement; every failure throws voze::Exception with the text
// of `failure`. The binds return the query, so a statement reads as one line:
// SqliteQuery(db, "DELETE FROM t WHERE id = ?1", failure).integer(1, id).step();
class SqliteQuery
{
public:
	SqliteQuery(sqlite3 *db, const std::string &sql, SqliteFailure failure);
	~SqliteQuery();
	SqliteQuery(const SqliteQuery &) = delete;
	SqliteQuery &operator=(const SqliteQuery &) = delete;

	SqliteQuery &text(int index, const std::string &value);
	SqliteQuery &blob(int index, const std::string &bytes);
	SqliteQuery &real(int index, double value);
	SqliteQuery &integer(int index, int64_t value);

	// True while there is a row. Waits out another process (stepWaiting)
	// only before the first row: a query started again would give its rows
	// twice.
	bool step();

	// A column's bytes (text or blob; "" for null).
	std::string columnText(int index);
	double columnReal(int index);
	int64_t columnInt(int index);

	// Runs one statement to its end, waiting out another process.
	static void exec(sqlite3 *db, const char *sql, SqliteFailure failure);

private:
	[[noreturn]] void fail(const char *step);

	sqlite3 *db;
	sqlite3_stmt *stmt = nullptr;
	SqliteFailure failureText;
	bool started = false;
};

// Tells another connection's commits (another process's: the tool, a second
// game) from this one's, through PRAGMA data_version, which moves only then.
class SqliteChangeWatch
{
public:
	// Takes the database's version now as seen.
	void start(sqlite3 *db, SqliteFailure failure);
	// True once after another connection committed.
	bool changed();

private:
	long long version();

	sqlite3 *db = nullptr;
	SqliteFailure failure = nullptr;
	long long seen = 0;
};

} // desktop
} // services
} // voze
