#pragma once

// What the stand-ins' SQLite databases (cloud.sqlite, gamecenter.sqlite)
// share: files only the player can read, a first start that another process
// may be making at the same moment, and waits of at most five seconds for a
// process that holds the database.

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

} // desktop
} // services
} // voze
