#include "services/linux/SqliteFile.h"

#include "common/Exception.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voze
{
namespace services
{
namespace desktop
{

namespace
{

using Clock = std::chrono::steady_clock;

std::string folderOf(const std::string &path)
{
	size_t slash = path.rfind('/');
	if (slash == std::string::npos)
		return ".";
	return slash == 0 ? "/" : path.substr(0, slash);
}

// An exclusive lock on the folder among the processes that set up its
// databases (the games and the tool): a lock on the folder, never on the
// database file, whose closing would drop SQLite's own locks on it.
class FolderLock
{
public:
	FolderLock(const std::string &folder)
	{
		fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (fd < 0)
			return; // nothing to share a folder we cannot open with
		Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(SQLITE_WAIT_MS);
		while (flock(fd, LOCK_EX | LOCK_NB) != 0)
		{
			if ((errno != EWOULDBLOCK && errno != EINTR) || Clock::now() >= deadline)
			{
				close(fd);
				fd = -1;
				throw Exception("another process has held %s for more than five seconds", folder.c_str());
			}
			std::this_thread::sleep_for(std::chrono::milliseconds(5));
		}
	}
	~FolderLock()
	{
		if (fd >= 0)
			close(fd); // releases the lock
	}
	FolderLock(const FolderLock &) = delete;
	FolderLock &operator=(const FolderLock &) = delete;

private:
	int fd = -1;
};

bool isBusy(int rc)
{
	return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

} // anonymous namespace

sqlite3 *openSqliteFile(const std::string &path, const char *what, const std::function<void(sqlite3 *)> &setup)
{
	// SQLite creates files with 0644 and gives the -wal and -shm files the
	// database's mode: a database made here first keeps all three private.
	struct stat st;
	if (stat(path.c_str(), &st) != 0 && errno == ENOENT)
	{
		int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		if (fd >= 0)
			close(fd);
		else if (errno != EEXIST)
			throw Exception("cannot open %s %s: %s", what, path.c_str(), strerror(errno));
	}

	FolderLock lock(folderOf(path));
	sqlite3 *db = nullptr;
	int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
	if (rc != SQLITE_OK)
	{
		std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
		sqlite3_close(db);
		throw Exception("cannot open %s %s: %s", what, path.c_str(), message.c_str());
	}
	try
	{
		sqlite3_busy_timeout(db, SQLITE_WAIT_MS);
		setup(db);
	}
	catch (...)
	{
		sqlite3_close(db);
		throw;
	}
	return db;
}

int stepWaiting(sqlite3_stmt *stmt)
{
	Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(SQLITE_WAIT_MS);
	for (;;)
	{
		int rc = sqlite3_step(stmt);
		if (!isBusy(rc) || Clock::now() >= deadline)
			return rc;
		sqlite3_reset(stmt);
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
}

bool execWaiting(sqlite3 *db, const char *sql, std::string &error)
{
	sqlite3_stmt *stmt = nullptr;
	int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
	if (rc == SQLITE_OK)
	{
		while ((rc = stepWaiting(stmt)) == SQLITE_ROW)
			;
	}
	if (rc != SQLITE_DONE && rc != SQLITE_OK)
		error = sqlite3_errmsg(db);
	sqlite3_finalize(stmt);
	return rc == SQLITE_DONE || rc == SQLITE_OK;
}

SqliteQuery::SqliteQuery(sqlite3 *db, const std::string &sql, SqliteFailure failure)
	: db(db)
	, failureText(failure)
{
	if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
		fail("prepare");
}

SqliteQuery::~SqliteQuery()
{
	sqlite3_finalize(stmt);
}

void SqliteQuery::fail(const char *step)
{
	throw Exception("%s", failureText(step, sqlite3_errmsg(db)).c_str());
}

// The 64-bit binds: a value of 2 GB or more is refused as too big instead
// of its length turning negative, which SQLite would take as "up to the
// first zero byte".
SqliteQuery &SqliteQuery::text(int index, const std::string &value)
{
	if (sqlite3_bind_text64(stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
		fail("bind");
	return *this;
}

SqliteQuery &SqliteQuery::blob(int index, const std::string &bytes)
{
	if (sqlite3_bind_blob64(stmt, index, bytes.data(), bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
		fail("bind");
	return *this;
}

SqliteQuery &SqliteQuery::real(int index, double value)
{
	if (sqlite3_bind_double(stmt, index, value) != SQLITE_OK)
		fail("bind");
	return *this;
}

SqliteQuery &SqliteQuery::integer(int index, int64_t value)
{
	if (sqlite3_bind_int64(stmt, index, value) != SQLITE_OK)
		fail("bind");
	return *this;
}

bool SqliteQuery::step()
{
	int rc = started ? sqlite3_step(stmt) : stepWaiting(stmt);
	started = true;
	if (rc == SQLITE_ROW)
		return true;
	if (rc != SQLITE_DONE)
		fail("step");
	return false;
}

std::string SqliteQuery::columnText(int index)
{
	// The blob accessor gives text columns' bytes too, without a conversion.
	const void *bytes = sqlite3_column_blob(stmt, index);
	int size = sqlite3_column_bytes(stmt, index);
	return bytes ? std::string((const char *) bytes, (size_t) size) : std::string();
}

double SqliteQuery::columnReal(int index)
{
	return sqlite3_column_double(stmt, index);
}

int64_t SqliteQuery::columnInt(int index)
{
	return sqlite3_column_int64(stmt, index);
}

void SqliteQuery::exec(sqlite3 *db, const char *sql, SqliteFailure failure)
{
	std::string message;
	if (!execWaiting(db, sql, message))
		throw Exception("%s", failure(nullptr, message.c_str()).c_str());
}

void SqliteChangeWatch::start(sqlite3 *watched, SqliteFailure failureText)
{
	db = watched;
	failure = failureText;
	seen = version();
}

long long SqliteChangeWatch::version()
{
	SqliteQuery q(db, "PRAGMA data_version", failure);
	return q.step() ? q.columnInt(0) : 0;
}

bool SqliteChangeWatch::changed()
{
	long long now = version();
	if (now == seen)
		return false;
	seen = now;
	return true;
}

} // desktop
} // services
} // voze
