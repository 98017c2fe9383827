// SQLite is loaded when the first store (cloud slots, Game Center, purchases)
// opens its file, not when the program starts: the library binds some 1,600
// symbols at load, a few per cent of the start-up of a game that may never
// touch a store. These definitions stand for the functions the stand-ins
// call; each looks its counterpart up in the library on first use. Without
// the library a store cannot be opened ("SQLite is unavailable"), which the
// stores report as they report any file they cannot open.

#include "common/LazyLibrary.h"

#include <sqlite3.h>

namespace
{

VOZE_LAZY_LIBRARY(sqlite, "libsqlite3.so.0", "The desktop stores (SQLite)")

#define VOZE_SQLITE_REAL(name) VOZE_LAZY_REAL(sqlite(), name)

const char unavailable[] = "SQLite is unavailable";

} // anonymous namespace

extern "C" {

int sqlite3_open_v2(const char *filename, sqlite3 **db, int flags, const char *vfs)
{
	VOZE_SQLITE_REAL(sqlite3_open_v2);
	if (real != nullptr)
		return real(filename, db, flags, vfs);
	*db = nullptr;
	return SQLITE_CANTOPEN;
}

int sqlite3_close(sqlite3 *db)
{
	VOZE_SQLITE_REAL(sqlite3_close);
	return real != nullptr ? real(db) : SQLITE_OK;
}

const char *sqlite3_errmsg(sqlite3 *db)
{
	VOZE_SQLITE_REAL(sqlite3_errmsg);
	return real != nullptr ? real(db) : unavailable;
}

const char *sqlite3_errstr(int code)
{
	VOZE_SQLITE_REAL(sqlite3_errstr);
	return real != nullptr ? real(code) : unavailable;
}

int sqlite3_busy_timeout(sqlite3 *db, int ms)
{
	VOZE_SQLITE_REAL(sqlite3_busy_timeout);
	return real != nullptr ? real(db, ms) : SQLITE_MISUSE;
}

int sqlite3_exec(sqlite3 *db, const char *sql, int (*callback)(void *, int, char **, char **), void *arg,
                 char **errmsg)
{
	VOZE_SQLITE_REAL(sqlite3_exec);
	if (real != nullptr)
		return real(db, sql, callback, arg, errmsg);
	if (errmsg != nullptr)
		*errmsg = nullptr;
	return SQLITE_MISUSE;
}

int sqlite3_prepare_v2(sqlite3 *db, const char *sql, int bytes, sqlite3_stmt **stmt, const char **tail)
{
	VOZE_SQLITE_REAL(sqlite3_prepare_v2);
	if (real != nullptr)
		return real(db, sql, bytes, stmt, tail);
	*stmt = nullptr;
	return SQLITE_MISUSE;
}

int sqlite3_step(sqlite3_stmt *stmt)
{
	VOZE_SQLITE_REAL(sqlite3_step);
	return real != nullptr ? real(stmt) : SQLITE_MISUSE;
}

int sqlite3_reset(sqlite3_stmt *stmt)
{
	VOZE_SQLITE_REAL(sqlite3_reset);
	return real != nullptr ? real(stmt) : SQLITE_OK;
}

int sqlite3_finalize(sqlite3_stmt *stmt)
{
	VOZE_SQLITE_REAL(sqlite3_finalize);
	return real != nullptr ? real(stmt) : SQLITE_OK;
}

int sqlite3_bind_blob64(sqlite3_stmt *stmt, int index, const void *value, sqlite3_uint64 bytes, void (*destructor)(void *))
{
	VOZE_SQLITE_REAL(sqlite3_bind_blob64);
	return real != nullptr ? real(stmt, index, value, bytes, destructor) : SQLITE_MISUSE;
}

int sqlite3_bind_text64(sqlite3_stmt *stmt, int index, const char *value, sqlite3_uint64 bytes,
                        void (*destructor)(void *), unsigned char encoding)
{
	VOZE_SQLITE_REAL(sqlite3_bind_text64);
	return real != nullptr ? real(stmt, index, value, bytes, destructor, encoding) : SQLITE_MISUSE;
}

int sqlite3_bind_double(sqlite3_stmt *stmt, int index, double value)
{
	VOZE_SQLITE_REAL(sqlite3_bind_double);
	return real != nullptr ? real(stmt, index, value) : SQLITE_MISUSE;
}

int sqlite3_bind_int64(sqlite3_stmt *stmt, int index, sqlite3_int64 value)
{
	VOZE_SQLITE_REAL(sqlite3_bind_int64);
	return real != nullptr ? real(stmt, index, value) : SQLITE_MISUSE;
}

const void *sqlite3_column_blob(sqlite3_stmt *stmt, int column)
{
	VOZE_SQLITE_REAL(sqlite3_column_blob);
	return real != nullptr ? real(stmt, column) : nullptr;
}

int sqlite3_column_bytes(sqlite3_stmt *stmt, int column)
{
	VOZE_SQLITE_REAL(sqlite3_column_bytes);
	return real != nullptr ? real(stmt, column) : 0;
}

double sqlite3_column_double(sqlite3_stmt *stmt, int column)
{
	VOZE_SQLITE_REAL(sqlite3_column_double);
	return real != nullptr ? real(stmt, column) : 0.0;
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt *stmt, int column)
{
	VOZE_SQLITE_REAL(sqlite3_column_int64);
	return real != nullptr ? real(stmt, column) : 0;
}

sqlite3_int64 sqlite3_last_insert_rowid(sqlite3 *db)
{
	VOZE_SQLITE_REAL(sqlite3_last_insert_rowid);
	return real != nullptr ? real(db) : 0;
}

} // extern "C"
