#include "services/linux/SqliteStore.h"

#include "common/Exception.h"
#include "services/linux/SqliteFile.h"

#include <sqlite3.h>

namespace voze
{
namespace services
{
namespace desktop
{

// The file format this code writes; a newer one is refused, not rewritten.
static const int FORMAT_VERSION = 1;

class SqliteStore::Statement
{
public:
	Statement(SqliteStore &store, const char *sql)
		: store(store)
	{
		if (sqlite3_prepare_v2(store.db, sql, -1, &stmt, nullptr) != SQLITE_OK)
			store.fail("prepare");
	}
	~Statement() { sqlite3_finalize(stmt); }

	void bind(int index, const std::string &text)
	{
		if (sqlite3_bind_text(stmt, index, text.data(), (int) text.size(), SQLITE_TRANSIENT) != SQLITE_OK)
			store.fail("bind");
	}
	void bind(int index, int value)
	{
		if (sqlite3_bind_int(stmt, index, value) != SQLITE_OK)
			store.fail("bind");
	}
	void bindBlob(int index, const std::string &bytes)
	{
		if (sqlite3_bind_blob(stmt, index, bytes.data(), (int) bytes.size(), SQLITE_TRANSIENT) != SQLITE_OK)
			store.fail("bind");
	}
	// True while there is a row.
	bool step()
	{
		// Waits out another process only before the first row: a query
		// started again would give its rows twice.
		int rc = started ? sqlite3_step(stmt) : stepWaiting(stmt);
		started = true;
		if (rc == SQLITE_ROW)
			return true;
		if (rc == SQLITE_DONE)
			return false;
		store.fail("step");
	}
	std::string column(int index)
	{
		const void *bytes = sqlite3_column_blob(stmt, index);
		int size = sqlite3_column_bytes(stmt, index);
		return bytes ? std::string((const char *) bytes, (size_t) size) : std::string();
	}
	int columnInt(int index) { return sqlite3_column_int(stmt, index); }
	long long columnInt64(int index) { return sqlite3_column_int64(stmt, index); }

private:
	SqliteStore &store;
	sqlite3_stmt *stmt = nullptr;
	bool started = false;
};

SqliteStore::SqliteStore(const std::string &path)
{
	db = openSqliteFile(path, "the store", [&](sqlite3 *opened) {
		db = opened;
		{
			Statement wal(*this, "PRAGMA journal_mode=WAL");
			if (!wal.step() || wal.column(0) != "wal")
				throw Exception("the store %s cannot use a write-ahead log", path.c_str());
		}
		exec("PRAGMA synchronous=FULL");
		int version = 0;
		{
			Statement v(*this, "PRAGMA user_version");
			if (v.step())
				version = v.columnInt(0);
		}
		if (version > FORMAT_VERSION)
			throw Exception("the store %s has format %d, newer than this runtime's %d", path.c_str(), version, FORMAT_VERSION);
		exec("CREATE TABLE IF NOT EXISTS entries ("
		     "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value BLOB NOT NULL) WITHOUT ROWID");
		if (version < FORMAT_VERSION)
			exec("PRAGMA user_version=1");
		lastDataVersion = dataVersion();
	});
}

SqliteStore::~SqliteStore()
{
	sqlite3_close(db);
}

void SqliteStore::fail(const char *what)
{
	throw Exception("store %s failed: %s", what, sqlite3_errmsg(db));
}

void SqliteStore::exec(const char *sql)
{
	std::string message;
	if (!execWaiting(db, sql, message))
		throw Exception("store failed: %s", message.c_str());
}

bool SqliteStore::synchronize()
{
	// Every change is already committed durably; the database is the cloud.
	return true;
}

void SqliteStore::put(const std::string &key, int kind, const std::string &value)
{
	Statement s(*this, "INSERT OR REPLACE INTO entries(key, kind, value) VALUES (?1, ?2, ?3)");
	s.bind(1, key);
	s.bind(2, kind);
	if (kind == KIND_STRING)
		s.bind(3, value);
	else
		s.bindBlob(3, value);
	s.step();
}

void SqliteStore::setString(const std::string &key, const std::string &value)
{
	put(key, KIND_STRING, value);
}

void SqliteStore::setObject(const std::string &key, plist_t object)
{
	std::string bytes = plistToBinary(object);
	if (bytes.empty())
		throw Exception("cannot encode the property list for %s", key.c_str());
	put(key, KIND_PLIST, bytes);
}

void SqliteStore::remove(const std::string &key)
{
	Statement s(*this, "DELETE FROM entries WHERE key = ?1");
	s.bind(1, key);
	s.step();
}

std::optional<SqliteStore::RawEntry> SqliteStore::rawEntry(const std::string &key)
{
	Statement s(*this, "SELECT kind, value FROM entries WHERE key = ?1");
	s.bind(1, key);
	if (!s.step())
		return std::nullopt;
	return RawEntry{key, s.columnInt(0), s.column(1)};
}

std::vector<SqliteStore::RawEntry> SqliteStore::rawEntries()
{
	std::vector<RawEntry> out;
	Statement s(*this, "SELECT key, kind, value FROM entries ORDER BY key");
	while (s.step())
		out.push_back(RawEntry{s.column(0), s.columnInt(1), s.column(2)});
	return out;
}

std::optional<std::string> SqliteStore::stringForKey(const std::string &key)
{
	auto entry = rawEntry(key);
	if (!entry || entry->kind != KIND_STRING)
		return std::nullopt;
	return entry->value;
}

Plist SqliteStore::objectForKey(const std::string &key)
{
	auto entry = rawEntry(key);
	if (!entry)
		return nullptr;
	if (entry->kind == KIND_STRING)
		return Plist(plist_new_string(entry->value.c_str()));
	// A damaged entry reads as an empty object would not: report it as data.
	Plist object = plistFromBytes(entry->value);
	if (!object)
		return Plist(plist_new_data(entry->value.data(), entry->value.size()));
	return object;
}

std::optional<std::string> SqliteStore::objectXmlForKey(const std::string &key)
{
	Plist object = objectForKey(key);
	if (!object)
		return std::nullopt;
	return plistToXml(object.get());
}

std::vector<StoreEntry> SqliteStore::dictionaryRepresentation()
{
	std::vector<StoreEntry> out;
	for (auto &e : rawEntries())
	{
		StoreEntry entry{e.key, std::nullopt};
		if (e.kind == KIND_STRING)
			entry.string = std::move(e.value);
		out.push_back(std::move(entry));
	}
	return out;
}

long long SqliteStore::dataVersion()
{
	Statement s(*this, "PRAGMA data_version");
	return s.step() ? s.columnInt64(0) : 0;
}

bool SqliteStore::changedExternally()
{
	// data_version moves only when another connection commits.
	long long now = dataVersion();
	if (now == lastDataVersion)
		return false;
	lastDataVersion = now;
	return true;
}

} // desktop
} // services
} // voze
