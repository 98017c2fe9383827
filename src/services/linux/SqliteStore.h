#pragma once

// The desktop stand-in for the cloud key-value store: an SQLite database in
// the game's state directory. Every change is one durable commit (WAL with
// full synchronous commits), and a second process using the same file plays
// a second device on the same account: its commits show up here through
// changedExternally().

#include "services/Platform.h"
#include "services/linux/Plist.h"
#include "services/linux/SqliteFile.h"

#include <string>
#include <vector>

struct sqlite3;

namespace voze
{
namespace services
{
namespace desktop
{

class SqliteStore : public KeyValueStore
{
public:
	enum Kind
	{
		KIND_STRING = 0,
		KIND_PLIST = 1, // a legacy entry: binary property-list bytes
	};

	struct RawEntry
	{
		std::string key;
		int kind;
		std::string value;
	};

	// Opens (creating when missing) the store; throws voze::Exception.
	explicit SqliteStore(const std::string &path);
	~SqliteStore() override;

	SqliteStore(const SqliteStore &) = delete;
	SqliteStore &operator=(const SqliteStore &) = delete;

	bool synchronize() override;
	void setString(const std::string &key, const std::string &value) override;
	void remove(const std::string &key) override;
	std::optional<std::string> stringForKey(const std::string &key) override;
	std::optional<std::string> objectXmlForKey(const std::string &key) override;
	std::vector<StoreEntry> dictionaryRepresentation() override;
	bool changedExternally() override;

	// The entry as a property-list object of any kind (null when missing).
	Plist objectForKey(const std::string &key);
	// Stores a property-list object as a legacy entry.
	void setObject(const std::string &key, plist_t object);
	std::optional<RawEntry> rawEntry(const std::string &key);
	std::vector<RawEntry> rawEntries();

	static std::string fileName() { return "cloud.sqlite"; }

private:
	void exec(const char *sql);
	void put(const std::string &key, int kind, const std::string &value);
	sqlite3 *db = nullptr;
	SqliteChangeWatch changes;
};

} // desktop
} // services
} // voze
