/*
 * Keeps string and property-list entries in a single SQLite table, with a kind column telling the
 * two apart. Both setters go through put(), while the readers build on rawEntry() or rawEntries()
 * and then filter or convert by kind. The constructor settles journal mode, durability and format
 * version before it creates the table, and starts the change watch last. Queries and plain
 * statements alike report their errors through failure().
 */
#include "services/linux/SqliteStore.h"

#include "common/Exception.h"
#include "services/Text.h"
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

namespace
{

// A null step gives the shorter message: "open" with "disk full" reads "store open failed: disk
// full", without a step "store failed: disk full".
std::string failure(const char *step, const char *message)
{
	return step ? format("store %s failed: %s", step, message) : format("store failed: %s", message);
}

} // anonymous namespace

SqliteStore::SqliteStore(const std::string &path)
{
	db = openSqliteFile(path, "the store", [&](sqlite3 *opened) {
		// The member is set here already because exec() works on it before openSqliteFile() has
		// returned.
		db = opened;
		{
			SqliteQuery wal(db, "PRAGMA journal_mode=WAL", failure);
			if (!wal.step() || wal.columnText(0) != "wal")
				throw Exception("the store %s cannot use a write-ahead log", path.c_str());
		}
		exec("PRAGMA synchronous=FULL");
		int version = 0;
		{
			SqliteQuery v(db, "PRAGMA user_version", failure);
			if (v.step())
				version = (int) v.columnInt(0);
		}
		if (version > FORMAT_VERSION)
			throw Exception("the store %s has format %d, newer than this runtime's %d", path.c_str(), version, FORMAT_VERSION);
		exec("CREATE TABLE IF NOT EXISTS entries ("
		     "key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value BLOB NOT NULL) WITHOUT ROWID");
		if (version < FORMAT_VERSION)
			exec("PRAGMA user_version=1");
		changes.start(db, failure);
	});
}

SqliteStore::~SqliteStore()
{
	sqlite3_close(db);
}

void SqliteStore::exec(const char *sql)
{
	SqliteQuery::exec(db, sql, failure);
}

bool SqliteStore::synchronize()
{
	// Every change is already committed durably; the database is the cloud.
	return true;
}

void SqliteStore::put(const std::string &key, int kind, const std::string &value)
{
	// A second write to a key replaces its kind too, so a string can take the place of a legacy
	// entry.
	SqliteQuery s(db, "INSERT OR REPLACE INTO entries(key, kind, value) VALUES (?1, ?2, ?3)", failure);
	s.text(1, key).integer(2, kind);
	if (kind == KIND_STRING)
		s.text(3, value);
	else
		s.blob(3, value);
	s.step();
}

void SqliteStore::setString(const std::string &key, const std::string &value)
{
	put(key, KIND_STRING, value);
}

void SqliteStore::setObject(const std::string &key, plist_t object)
{
	// An empty encoding counts as failure and throws before put(), so the previous entry stays.
	std::string bytes = plistToBinary(object);
	if (bytes.empty())
		throw Exception("cannot encode the property list for %s", key.c_str());
	put(key, KIND_PLIST, bytes);
}

void SqliteStore::remove(const std::string &key)
{
	SqliteQuery(db, "DELETE FROM entries WHERE key = ?1", failure).text(1, key).step();
}

std::optional<SqliteStore::RawEntry> SqliteStore::rawEntry(const std::string &key)
{
	SqliteQuery s(db, "SELECT kind, value FROM entries WHERE key = ?1", failure);
	s.text(1, key);
	if (!s.step())
		return std::nullopt;
	return RawEntry{key, (int) s.columnInt(0), s.columnText(1)};
}

std::vector<SqliteStore::RawEntry> SqliteStore::rawEntries()
{
	std::vector<RawEntry> out;
	SqliteQuery s(db, "SELECT key, kind, value FROM entries ORDER BY key", failure);
	while (s.step())
		out.push_back(RawEntry{s.columnText(0), (int) s.columnInt(1), s.columnText(2)});
	return out;
}

std::optional<std::string> SqliteStore::stringForKey(const std::string &key)
{
	// A legacy entry gives the same empty result as a missing key, even if its property list is
	// itself a string; objectForKey() reads both kinds.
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
		// A legacy entry is still listed by key; its unset string is what tells it from a string
		// entry.
		StoreEntry entry{e.key, std::nullopt};
		if (e.kind == KIND_STRING)
			entry.string = std::move(e.value);
		out.push_back(std::move(entry));
	}
	return out;
}

bool SqliteStore::changedExternally()
{
	return changes.changed();
}

} // desktop
} // services
} // voze
