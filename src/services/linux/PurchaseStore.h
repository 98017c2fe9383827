#pragma once

// The desktop stand-in's record of in-app purchases: every transaction the
// store reported, whether the game has finished it, and what the player owns,
// in an SQLite database of the state directory (store.sqlite, mode 0600).
// Every change is one durable commit, so a purchase committed here survives a
// crash before the game finishes it. The game and `voze-services store`
// (a parent approving, a refund) both write it; each sees the other's
// commits through changedExternally(). A file that is not such a database,
// or one of a newer format, is refused and never written.

#include "services/linux/SqliteFile.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace voze
{
namespace services
{
namespace desktop
{

// A product of the configuration's catalogue ("store": {"products": ...}).
struct CatalogueProduct
{
	std::string id;
	std::string type = "consumable";
	std::string title;
	std::string description;
	double price = 0.99;
	// Subscriptions: the length of one period.
	double subscriptionSeconds = 30 * 24 * 3600.0;
};

// Reads the catalogue from a configuration document; malformed entries are
// reported in `problems` and left out.
std::map<std::string, CatalogueProduct> readCatalogue(const nlohmann::json &document, std::string &problems);

// The price as the device shows it for a locale ("en_US") and a currency
// code ("EUR"): "€0.99" in en_US, "0,99 €" in fr_FR, "¥120" for yen.
std::string formatPrice(double price, const std::string &currency, const std::string &locale);

class PurchaseStore
{
public:
	struct Row
	{
		int64_t id = 0;
		std::string productId;
		std::string type;
		int quantity = 1;
		// "purchased", "restored", "deferred", "failed", "revoked"; a deferred
		// purchase that was answered becomes "approved" or "declined".
		std::string state;
		double date = 0.0;
		double expires = 0.0;   // 0: none
		double duration = 0.0;  // deferred subscriptions: the period once approved
		int64_t originalId = 0; // 0: none
		std::string error;
		double revoked = 0.0;   // purchases: when refunded (0: not)
		bool finished = false;
	};

	// The transaction identifier the game sees for a row, and back (0 when
	// the text is not one).
	static std::string textId(int64_t id);
	static int64_t parseId(const std::string &text);

	// Opens (creating when missing) the store; throws voze::Exception.
	explicit PurchaseStore(const std::string &path);
	~PurchaseStore();
	PurchaseStore(const PurchaseStore &) = delete;
	PurchaseStore &operator=(const PurchaseStore &) = delete;

	// A purchase ("purchased" or "deferred"); subscriptions that are bought
	// run from `now` for `duration` seconds.
	Row addPurchase(const std::string &productId, const std::string &type, int quantity, const std::string &state,
	                double now, double duration);
	std::vector<Row> unfinished();
	// Purchases of non-consumables and subscriptions that were not refunded
	// (expired subscriptions too: the caller compares with the time).
	std::vector<Row> owned();
	std::vector<Row> all();

	enum FinishResult
	{
		FINISHED,
		ALREADY_FINISHED,
		UNKNOWN,
		STILL_DEFERRED,
	};
	FinishResult finish(int64_t id);

	// A selector is "" (the oldest match), a transaction identifier or a
	// product identifier. Each returns the transaction it added (none when
	// nothing matched).
	std::optional<Row> answerDeferred(const std::string &selector, bool approve, double now);
	std::optional<Row> refund(const std::string &selector, double now);
	// Ends an active subscription now; returns the purchase.
	std::optional<Row> expire(const std::string &selector, double now);
	// One "restored" transaction per owned non-consumable and active subscription.
	std::vector<Row> restore(double now);

	// True once after another process committed.
	bool changedExternally();

	static std::string fileName() { return "store.sqlite"; }

private:
	class Query;
	class Transaction;

	void exec(const char *sql);
	Row insert(const Row &row);
	std::optional<Row> select(const std::string &where, const std::string &selector);
	sqlite3 *db = nullptr;
	SqliteChangeWatch changes;
};

} // desktop
} // services
} // voze
