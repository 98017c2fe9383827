#include "services/linux/PurchaseStore.h"

#include "common/Exception.h"
#include "services/linux/SqliteFile.h"

#include <sqlite3.h>

#include <cmath>

namespace voze
{
namespace services
{
namespace desktop
{

using nlohmann::json;

// The file format this code writes; a newer one is refused, not rewritten.
static const int FORMAT_VERSION = 1;
// "VzST" in the database header: a database of something else is refused.
static const int APPLICATION_ID = 0x567A5354;
// Identifiers look like the device's (sixteen digits) and never repeat.
static const int64_t ID_BASE = 1000000000000000LL;

std::map<std::string, CatalogueProduct> readCatalogue(const json &document, std::string &problems)
{
	std::map<std::string, CatalogueProduct> out;
	if (!document.is_object() || !document.contains("store") || !document["store"].is_object())
		return out;
	const json &store = document["store"];
	if (!store.contains("products"))
		return out;
	const json &products = store["products"];
	if (!products.is_object())
	{
		problems += "\"store.products\" must be an object of product identifier to product; ignored\n";
		return out;
	}
	for (auto it = products.begin(); it != products.end(); ++it)
	{
		const std::string &id = it.key();
		const json &p = it.value();
		std::string where = "\"store.products." + id + "\": ";
		if (id.empty() || id.size() > 255 || id.find(',') != std::string::npos || !p.is_object())
		{
			problems += where + "a product is an object under an identifier of 1 to 255 bytes without commas; skipped\n";
			continue;
		}
		CatalogueProduct c;
		c.id = id;
		c.title = id;
		if (p.contains("type"))
		{
			const json &t = p["type"];
			if (!t.is_string() || (t != "consumable" && t != "non_consumable" && t != "subscription"))
			{
				problems += where + "\"type\" is one of consumable, non_consumable, subscription; skipped\n";
				continue;
			}
			c.type = t.get<std::string>();
		}
		bool ok = true;
		for (const char *key : {"title", "description"})
		{
			if (!p.contains(key))
				continue;
			if (!p[key].is_string())
			{
				problems += where + "\"" + key + "\" must be a string; skipped\n";
				ok = false;
				continue;
			}
			(std::string(key) == "title" ? c.title : c.description) = p[key].get<std::string>();
		}
		if (p.contains("price"))
		{
			const json &v = p["price"];
			if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < 0 || v.get<double>() > 1e9)
			{
				problems += where + "\"price\" must be a number from 0; skipped\n";
				ok = false;
			}
			else
				c.price = v.get<double>();
		}
		if (p.contains("subscription_seconds"))
		{
			const json &v = p["subscription_seconds"];
			if (!v.is_number() || !(v.get<double>() > 0) || v.get<double>() > 100.0 * 365 * 86400)
			{
				problems += where + "\"subscription_seconds\" must be a number above 0; skipped\n";
				ok = false;
			}
			else
				c.subscriptionSeconds = v.get<double>();
		}
		if (ok)
			out[id] = c;
	}
	return out;
}

std::string formatPrice(double price, const std::string &currency, const std::string &locale)
{
	struct Currency
	{
		const char *code;
		const char *symbol;
		int decimals;
	};
	static const Currency currencies[] = {
		{"USD", "$", 2}, {"EUR", "\xE2\x82\xAC", 2}, {"GBP", "\xC2\xA3", 2}, {"JPY", "\xC2\xA5", 0},
		{"CNY", "\xC2\xA5", 2}, {"KRW", "\xE2\x82\xA9", 0}, {"INR", "\xE2\x82\xB9", 2}, {"CHF", "CHF", 2},
		{"CAD", "$", 2}, {"AUD", "$", 2}, {"BRL", "R$", 2}, {"RUB", "\xE2\x82\xBD", 2},
		{"SEK", "kr", 2}, {"NOK", "kr", 2}, {"DKK", "kr.", 2}, {"PLN", "z\xC5\x82", 2},
	};
	std::string symbol = currency;
	int decimals = 2;
	for (const Currency &c : currencies)
		if (currency == c.code)
		{
			symbol = c.symbol;
			decimals = c.decimals;
		}
	// Languages that write "1 234,56 €" rather than "€1,234.56".
	std::string language = locale.substr(0, locale.find_first_of("_-"));
	static const char *const commaLanguages[] = {"fr", "de", "es", "it", "pt", "nl", "ru", "pl", "sv", "da", "nb",
	                                             "nn", "fi", "cs", "sk", "tr", "el", "hu", "ro", "uk", "id"};
	bool european = false;
	for (const char *l : commaLanguages)
		european = european || language == l;

	double rounded = std::round(price * std::pow(10.0, decimals)) / std::pow(10.0, decimals);
	char digits[64];
	snprintf(digits, sizeof digits, "%.*f", decimals, std::fabs(rounded));
	std::string whole = digits, fraction;
	size_t dot = whole.find('.');
	if (dot != std::string::npos)
	{
		fraction = whole.substr(dot + 1);
		whole.erase(dot);
	}
	std::string group = european ? "\xC2\xA0" : ",";
	if (language == "de" || language == "it" || language == "es" || language == "nl" || language == "pt" ||
	    language == "id" || language == "da" || language == "tr" || language == "el" || language == "ro")
		group = ".";
	std::string grouped;
	for (size_t i = 0; i < whole.size(); i++)
	{
		if (i > 0 && (whole.size() - i) % 3 == 0)
			grouped += group;
		grouped += whole[i];
	}
	std::string number = grouped + (fraction.empty() ? "" : (european ? "," : ".") + fraction);
	std::string sign = rounded < 0 ? "-" : "";
	// Symbols of several letters are set apart by a space.
	bool word = symbol.size() > 1 && (unsigned char) symbol[0] < 0x80 && symbol != "R$";
	if (european)
		return sign + number + "\xC2\xA0" + symbol;
	return sign + symbol + (word ? "\xC2\xA0" : "") + number;
}

namespace
{

std::string failure(const char *, const char *message)
{
	return std::string("purchase store: ") + message;
}

} // anonymous namespace

// A statement on the store, reading rows of the transactions table.
class PurchaseStore::Query : public SqliteQuery
{
public:
	Query(sqlite3 *db, const std::string &sql)
		: SqliteQuery(db, sql, failure)
	{
	}

	static const char *const COLUMNS;
	Row row()
	{
		Row r;
		r.id = columnInt(0);
		r.productId = columnText(1);
		r.type = columnText(2);
		r.quantity = (int) columnInt(3);
		r.state = columnText(4);
		r.date = columnReal(5);
		r.expires = columnReal(6);
		r.duration = columnReal(7);
		r.originalId = columnInt(8);
		r.error = columnText(9);
		r.revoked = columnReal(10);
		r.finished = columnInt(11) != 0;
		return r;
	}
	std::vector<Row> rows()
	{
		std::vector<Row> out;
		while (step())
			out.push_back(row());
		return out;
	}
};

const char *const PurchaseStore::Query::COLUMNS =
	"id, product_id, type, quantity, state, date, expires, duration, original_id, error, revoked, finished";

// One write transaction, rolled back unless committed. IMMEDIATE: the write
// lock is taken at the start, so two writers queue instead of failing halfway.
class PurchaseStore::Transaction
{
public:
	explicit Transaction(PurchaseStore &store)
		: store(store)
	{
		store.exec("BEGIN IMMEDIATE");
	}
	~Transaction()
	{
		if (!committed)
			sqlite3_exec(store.db, "ROLLBACK", nullptr, nullptr, nullptr);
	}
	void commit()
	{
		store.exec("COMMIT");
		committed = true;
	}

private:
	PurchaseStore &store;
	bool committed = false;
};

std::string PurchaseStore::textId(int64_t id)
{
	return std::to_string(ID_BASE + id);
}

int64_t PurchaseStore::parseId(const std::string &text)
{
	if (text.size() != 16 || text.find_first_not_of("0123456789") != std::string::npos)
		return 0;
	int64_t value = std::stoll(text) - ID_BASE;
	return value > 0 ? value : 0;
}

PurchaseStore::PurchaseStore(const std::string &path)
{
	// The game and the tool may both have it open.
	db = openSqliteFile(path, "the purchase store", [&](sqlite3 *opened) {
		db = opened;
		// Everything is read before anything is written: a file that is not
		// ours stays as it was.
		int64_t appId = 0, version = 0, tables = 0;
		{
			Query q(db, "PRAGMA application_id");
			if (q.step())
				appId = q.columnInt(0);
		}
		{
			Query q(db, "PRAGMA user_version");
			if (q.step())
				version = q.columnInt(0);
		}
		{
			Query q(db, "SELECT count(*) FROM sqlite_master");
			if (q.step())
				tables = q.columnInt(0);
		}
		if ((appId != 0 && appId != APPLICATION_ID) || (appId == 0 && tables > 0))
			throw Exception("%s is a database of something else; it is left alone", path.c_str());
		if (version > FORMAT_VERSION)
			throw Exception("%s has format %d, newer than this runtime's %d; it is left alone", path.c_str(), (int) version,
			                FORMAT_VERSION);
		{
			Query wal(db, "PRAGMA journal_mode=WAL");
			if (!wal.step() || wal.columnText(0) != "wal")
				throw Exception("the purchase store %s cannot use a write-ahead log", path.c_str());
		}
		exec("PRAGMA synchronous=FULL");
		if (tables == 0)
		{
			Transaction t(*this);
			exec("CREATE TABLE IF NOT EXISTS transactions ("
			     "id INTEGER PRIMARY KEY AUTOINCREMENT, product_id TEXT NOT NULL, type TEXT NOT NULL, "
			     "quantity INTEGER NOT NULL, state TEXT NOT NULL, date REAL NOT NULL, expires REAL NOT NULL DEFAULT 0, "
			     "duration REAL NOT NULL DEFAULT 0, original_id INTEGER NOT NULL DEFAULT 0, error TEXT NOT NULL DEFAULT '', "
			     "revoked REAL NOT NULL DEFAULT 0, finished INTEGER NOT NULL DEFAULT 0)");
			exec("CREATE INDEX IF NOT EXISTS unfinished ON transactions(finished)");
			exec(("PRAGMA application_id=" + std::to_string(APPLICATION_ID)).c_str());
			exec(("PRAGMA user_version=" + std::to_string(FORMAT_VERSION)).c_str());
			t.commit();
		}
		changes.start(db, failure);
	});
}

PurchaseStore::~PurchaseStore()
{
	sqlite3_close(db);
}

void PurchaseStore::exec(const char *sql)
{
	SqliteQuery::exec(db, sql, failure);
}

PurchaseStore::Row PurchaseStore::insert(const Row &r)
{
	Query(db, "INSERT INTO transactions(product_id, type, quantity, state, date, expires, duration, original_id, error) "
	          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)")
		.text(1, r.productId)
		.text(2, r.type)
		.integer(3, r.quantity)
		.text(4, r.state)
		.real(5, r.date)
		.real(6, r.expires)
		.real(7, r.duration)
		.integer(8, r.originalId)
		.text(9, r.error)
		.step();
	Row out = r;
	out.id = sqlite3_last_insert_rowid(db);
	return out;
}

PurchaseStore::Row PurchaseStore::addPurchase(const std::string &productId, const std::string &type, int quantity,
                                              const std::string &state, double now, double duration)
{
	Row r;
	r.productId = productId;
	r.type = type;
	r.quantity = quantity;
	r.state = state;
	r.date = now;
	if (type == "subscription")
	{
		if (state == "purchased")
			r.expires = now + duration;
		else
			r.duration = duration;
	}
	return insert(r);
}

std::vector<PurchaseStore::Row> PurchaseStore::unfinished()
{
	return Query(db, (std::string("SELECT ") + Query::COLUMNS + " FROM transactions WHERE finished = 0 ORDER BY id").c_str())
		.rows();
}

std::vector<PurchaseStore::Row> PurchaseStore::owned()
{
	return Query(db, (std::string("SELECT ") + Query::COLUMNS +
	                  " FROM transactions WHERE state = 'purchased' AND revoked = 0 "
	                  "AND type IN ('non_consumable', 'subscription') ORDER BY id")
	                     .c_str())
		.rows();
}

std::vector<PurchaseStore::Row> PurchaseStore::all()
{
	return Query(db, (std::string("SELECT ") + Query::COLUMNS + " FROM transactions ORDER BY id").c_str()).rows();
}

PurchaseStore::FinishResult PurchaseStore::finish(int64_t id)
{
	Transaction t(*this);
	Query q(db, "SELECT state, finished FROM transactions WHERE id = ?1");
	q.integer(1, id);
	if (!q.step())
		return UNKNOWN;
	if (q.columnInt(1) != 0)
		return ALREADY_FINISHED;
	if (q.columnText(0) == "deferred")
		return STILL_DEFERRED;
	Query(db, "UPDATE transactions SET finished = 1 WHERE id = ?1").integer(1, id).step();
	t.commit();
	return FINISHED;
}

std::optional<PurchaseStore::Row> PurchaseStore::select(const std::string &where, const std::string &selector)
{
	// The selector names a transaction by its identifier or a product by its own.
	int64_t id = parseId(selector);
	std::string sql = std::string("SELECT ") + Query::COLUMNS + " FROM transactions WHERE " + where +
	                  " AND (?1 = '' OR product_id = ?1 OR id = ?2) ORDER BY id " +
	                  (where.find("deferred") != std::string::npos ? "ASC" : "DESC") + " LIMIT 1";
	Query q(db, sql.c_str());
	q.text(1, selector).integer(2, id);
	if (!q.step())
		return std::nullopt;
	return q.row();
}

std::optional<PurchaseStore::Row> PurchaseStore::answerDeferred(const std::string &selector, bool approve, double now)
{
	Transaction t(*this);
	std::optional<Row> deferred = select("state = 'deferred' AND finished = 0", selector);
	if (!deferred)
		return std::nullopt;
	Query(db, "UPDATE transactions SET state = ?2, finished = 1 WHERE id = ?1")
		.integer(1, deferred->id)
		.text(2, approve ? "approved" : "declined")
		.step();
	Row r;
	r.productId = deferred->productId;
	r.type = deferred->type;
	r.quantity = deferred->quantity;
	r.state = approve ? "purchased" : "failed";
	r.date = now;
	r.originalId = deferred->id;
	if (approve && r.type == "subscription")
		r.expires = now + deferred->duration;
	if (!approve)
		r.error = "The purchase was declined.";
	Row added = insert(r);
	t.commit();
	return added;
}

std::optional<PurchaseStore::Row> PurchaseStore::refund(const std::string &selector, double now)
{
	Transaction t(*this);
	std::optional<Row> purchase = select("state = 'purchased' AND revoked = 0", selector);
	if (!purchase)
		return std::nullopt;
	Query(db, "UPDATE transactions SET revoked = ?2 WHERE id = ?1").integer(1, purchase->id).real(2, now).step();
	Row r;
	r.productId = purchase->productId;
	r.type = purchase->type;
	r.quantity = purchase->quantity;
	r.state = "revoked";
	r.date = now;
	r.originalId = purchase->id;
	Row added = insert(r);
	t.commit();
	return added;
}

std::optional<PurchaseStore::Row> PurchaseStore::expire(const std::string &selector, double now)
{
	Transaction t(*this);
	Query q(db, (std::string("SELECT ") + Query::COLUMNS +
	             " FROM transactions WHERE state = 'purchased' AND revoked = 0 AND type = 'subscription' AND expires > ?3"
	             " AND (?1 = '' OR product_id = ?1 OR id = ?2) ORDER BY id DESC LIMIT 1")
	                .c_str());
	q.text(1, selector).integer(2, parseId(selector)).real(3, now);
	if (!q.step())
		return std::nullopt;
	Row purchase = q.row();
	Query(db, "UPDATE transactions SET expires = ?2 WHERE id = ?1").integer(1, purchase.id).real(2, now).step();
	t.commit();
	purchase.expires = now;
	return purchase;
}

std::vector<PurchaseStore::Row> PurchaseStore::restore(double now)
{
	Transaction t(*this);
	std::vector<Row> added;
	for (const Row &p : owned())
	{
		if (p.type == "subscription" && p.expires <= now)
			continue;
		Row r;
		r.productId = p.productId;
		r.type = p.type;
		r.quantity = 1;
		r.state = "restored";
		r.date = now;
		r.expires = p.expires;
		r.originalId = p.id;
		added.push_back(insert(r));
	}
	t.commit();
	return added;
}

bool PurchaseStore::changedExternally()
{
	return changes.changed();
}

} // desktop
} // services
} // voze
